// The stand-in web service (tests/standin/standin.py) run for one test: HTTPS
// on a free loopback port with the test CA's certificate, commanded through its
// plain-HTTP control port. While it runs, the transport of the test build
// trusts only the test CA and reaches every host name through it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One request as the stand-in received it.
struct Recorded {
  std::string method;
  std::string host;  // the Host header, lower-cased
  std::string path;  // with the query
  FormFields headers;
  FormFields fields;  // decoded form fields in their order (form posts only)
  std::string body;   // raw body (up to 64 KiB)
  std::string check;  // the stand-in's verdict on an upload: "ok" or why not
  // A fault took it: its answer is the fault's (a stall is under way or over).
  bool faulted = false;

  // Value of a header (name compared without case); empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  std::vector<std::string> field_names() const;
  std::string field(std::string_view name) const;
};

// What the stand-in holds for one account.
struct AccountState {
  bool flag = false;
  int status = 0;
  int resets = 0;
  std::string token;
  std::string songlist_id;
  std::vector<std::string> open_requests;  // ids, in order
  std::vector<std::pair<std::string, std::string>> replies;  // (guest id, text)
  std::vector<std::string> singer_texts;   // every singer list received, as sent
  std::vector<std::array<std::string, 4>> singers;  // the last list, by position
  std::vector<std::string> uploads;        // verdict of every upload
};

class Standin {
 public:
  // cert: the fixture prefix of the server certificate ("server", or
  // "foreign-server" for one from another CA). With point_transport the
  // transport is pointed at this stand-in until destruction.
  explicit Standin(const std::string& cert = "server", bool point_transport = true);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // Whether this build can point the transport at a stand-in at all
  // (OVC_TEST_HOOKS); tests that need one skip without it.
  static bool transport_hook();

  bool running() const { return pid_ > 0 && port_ > 0; }
  int port() const { return port_; }
  int control_port() const { return control_port_; }

  // Points the transport at this stand-in: trust the test CA only, map every
  // host to the loopback port; `second_ms` shortens every time-out.
  void point_transport(int64_t second_ms = 1000) const;

  // Sends one control command; the answer text, or "" when it failed.
  std::string command(const std::string& name, const FormFields& fields = {});

  void add_account(const std::string& user, const std::string& password, const std::string& name);
  // A guest's request for `user` (fields as standin.py's add_request); its id.
  int64_t add_request(const std::string& user, const FormFields& fields);
  // The next `times` matching requests (0: every one) get this answer instead.
  void fault(const std::string& match, const FormFields& fields, int times = 1);
  // Serves bytes at a path (any host unless "host" is among `extra`).
  void serve(const std::string& path, const std::string& bytes, const FormFields& extra = {});
  // Serves the bytes of a local file at a path.
  void serve_file(const std::string& path, const std::string& local_file, const FormFields& extra = {});
  void refuse_token(const std::string& times);  // a count or "always"

  std::vector<Recorded> records();
  void clear_records();
  AccountState state(const std::string& user);

  // Service page address of an account name, e.g. "https://mydj.tunedeck.test".
  static std::string base_of(const std::string& name);

 private:
  // A GET of a control path, or a POST of `form` when given; the body of a
  // 200 answer, else "".
  std::string control(const std::string& path, const std::string* form = nullptr);
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  int control_port_ = 0;
  bool pointed_ = false;
};

// A suite whose tests share one stand-in, reset before each test with the
// transport pointed at it and, unless told otherwise, the account "dj"
// (password "pw", page "mydj") made afresh.
class StandinSuite : public ::testing::Test {
 protected:
  explicit StandinSuite(bool dj_account = true) : dj_account_(dj_account) {}
  static void SetUpTestSuite() { standin = new Standin(); }
  static void TearDownTestSuite() {
    delete standin;
    standin = nullptr;
  }
  void SetUp() override {
    if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
    ASSERT_TRUE(standin->running());
    standin->command("reset");
    standin->point_transport(1000);
    if (dj_account_) standin->add_account("dj", "pw", "mydj");
  }

  static inline Standin* standin = nullptr;

 private:
  bool dj_account_;
};

}  // namespace testkit
