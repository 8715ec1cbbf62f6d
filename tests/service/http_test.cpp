// The transport against the stand-in service over real TLS.
#include "service/http.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include "support/standin.h"
#include "support/testkit.h"

using namespace ovc;
using testkit::Standin;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Has neither a port nor a trailing slash, so the tests append a path to it directly, and one of
// them a port.
const std::string kBase = Standin::base_of("mydj");

// Repeatable noise: the fixed seed gives the same bytes on each run, so a failure can be
// reproduced. The multiplication wraps at 32 bits by design of the generator.
std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after a few steps. The
    // first x is 0xD3DC167E, which makes the first byte 0xD3.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class HttpTest : public testkit::StandinSuite {
 protected:
  HttpTest() : StandinSuite(false) {}
};

TEST_F(HttpTest, AddressesThatAreNotHttpsSendNothing) {
  Http http;
  for (const char* url : {"http://mydj.tunedeck.test/a", "not an address", "https://", "ftp://mydj.tunedeck.test/",
                          "", "invalid:", "HTTP://mydj.tunedeck.test/"}) {
    HttpResult r = http.get(url, true);
    EXPECT_EQ(r.status, 0) << url;
    EXPECT_EQ(r.error, "Unsupported protocol") << url;
    r = http.post_form(url, {{"a", "b"}}, 30);
    EXPECT_EQ(r.error, "Unsupported protocol") << url;
  }
  EXPECT_TRUE(standin->records().empty());
}

TEST_F(HttpTest, GetSendsTheAgentAndTheTokenAndNothingElseOfOurs) {
  standin->serve("/a.txt", "hello");
  Http http;
  // Scheme and host are written in mixed case on purpose: the host must reach the service in lower
  // case, while path and query stay as they are.
  HttpResult r = http.get("HTTPS://MyDJ.tunedeck.test/a.txt?x=1", true);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(r.error, "");
  http.token = "tok123";
  // The second argument decides on Cache-Control: no-cache, which the first request carries and
  // this one must not. The token set just before takes effect on the same Http object.
  r = http.get(kBase + "/a.txt", false);
  EXPECT_EQ(r.status, 200);

  auto recs = standin->records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].method, "GET");
  EXPECT_EQ(recs[0].host, "mydj.tunedeck.test");
  EXPECT_EQ(recs[0].path, "/a.txt?x=1");
  EXPECT_EQ(recs[0].header("User-Agent"), "Ovl/0.1");
  EXPECT_EQ(recs[0].header("Cache-Control"), "no-cache");
  EXPECT_FALSE(recs[0].has_header("Authorization"));
  EXPECT_FALSE(recs[1].has_header("Cache-Control"));
  EXPECT_EQ(recs[1].header("Authorization"), "Bearer tok123");
  for (const auto& rec : recs) {
    EXPECT_FALSE(rec.has_header("Cookie"));
    EXPECT_FALSE(rec.has_header("Accept-Encoding"));
  }
}

// An HTTP error is still an answer: status and body are filled in and error stays empty. Status 0
// with an error text is kept for transfers that brought no complete answer.
TEST_F(HttpTest, ErrorStatusesAreAnswersWithTheirBody) {
  standin->fault("path:/boom", {{"status", "500"}, {"body", "it broke"}});
  Http http;
  HttpResult r = http.get(kBase + "/boom", true);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "it broke");
  EXPECT_EQ(r.error, "");
  r = http.get(kBase + "/missing", true);
  EXPECT_EQ(r.status, 404);
}

TEST_F(HttpTest, RetryAfterAndSonglistIdComeFromTheHeaders) {
  standin->fault("path:/busy", {{"status", "429"}, {"retry_after", "120"}, {"songlist_id", "sl-9"}});
  Http http;
  HttpResult r = http.get(kBase + "/busy", true);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.retry_after, 120);
  EXPECT_EQ(r.songlist_id, "sl-9");

  std::time_t later = std::time(nullptr) + 10;
  char date[64];
  // The header may also hold a date, which HTTP writes in GMT, hence gmtime. It has whole seconds
  // only, so a date 10 s ahead can read as 9 s once a second has ticked over.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&later));
  standin->fault("path:/busy", {{"status", "503"}, {"retry_after", date}});
  r = http.get(kBase + "/busy", true);
  EXPECT_GE(r.retry_after, 9);
  EXPECT_LE(r.retry_after, 10);

  // A value that is neither a number nor a date counts as 0, not as a failure. The song list id
  // must be empty here, not the sl-9 of the first answer.
  standin->fault("path:/busy", {{"status", "200"}, {"retry_after", "whenever"}});
  r = http.get(kBase + "/busy", true);
  EXPECT_EQ(r.retry_after, 0);
  EXPECT_EQ(r.songlist_id, "");
}

TEST_F(HttpTest, FormPostsGoOutEscapedInTheirOrder) {
  Http http;
  Http::Fields fields = {{"a b", "x&y"}, {"name", "\xc3\xa9t\xc3\xa9"}, {"empty", ""}, {"keep", "-._~"}, {"plus", "1+1=2"}};
  HttpResult r = http.post_form(kBase + "/form", fields, 30);
  EXPECT_EQ(r.status, 404);
  auto recs = standin->records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].method, "POST");
  EXPECT_EQ(recs[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // A space becomes %20, and a real plus sign %2B, since a bare plus would be read as a space.
  // Text is escaped byte by byte, so the two UTF-8 bytes of é give %C3%A9. An empty value keeps
  // its name and equals sign.
  EXPECT_EQ(recs[0].body, "a%20b=x%26y&name=%C3%A9t%C3%A9&empty=&keep=-._~&plus=1%2B1%3D2");
  EXPECT_EQ(recs[0].fields, fields);
  // With an Expect header the client would hold the body back until the server tells it to
  // continue.
  EXPECT_FALSE(recs[0].has_header("Expect"));
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyToHttpsAndKeepTheTokenAtHome) {
  standin->serve("/target", "arrived");
  // The token follows only to the same host and port: another port on the same host already counts
  // as elsewhere. In all four cases the redirect itself is followed.
  struct Case {
    std::string location;
    bool token_follows;
  } cases[] = {
      {kBase + "/target", true},
      {"/target", true},
      {"https://elsewhere.tunedeck.test/target", false},
      {kBase + ":8443/target", false},
  };
  for (const Case& c : cases) {
    standin->clear_records();
    standin->fault("path:/go", {{"status", "302"}, {"redirect", c.location}});
    Http http;
    http.token = "secret-token";
    HttpResult r = http.get(kBase + "/go", true);
    EXPECT_EQ(r.status, 200) << c.location;
    EXPECT_EQ(r.body, "arrived") << c.location;
    auto recs = standin->records();
    ASSERT_EQ(recs.size(), 2u) << c.location;
    EXPECT_EQ(recs[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(recs[1].path, "/target");
    EXPECT_EQ(recs[1].has_header("Authorization"), c.token_follows) << c.location;
  }

  // An http target is not followed: the redirect itself is the answer.
  standin->clear_records();
  standin->fault("path:/go", {{"status", "301"}, {"redirect", "http://mydj.tunedeck.test/target"}, {"body", "moved"}});
  Http http;
  HttpResult r = http.get(kBase + "/go", true);
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.body, "moved");
  EXPECT_EQ(standin->records().size(), 1u);
}

TEST_F(HttpTest, RedirectedPostsKeepTheirBodyOnlyFor307And308) {
  Http http;
  for (const char* status : {"303", "307"}) {
    standin->clear_records();
    standin->fault("path:/post", {{"status", status}, {"redirect", kBase + "/next"}});
    HttpResult r = http.post_form(kBase + "/post", {{"a", "1"}}, 30);
    // The 404 comes from /next, where nothing is served, and so shows that the redirect was
    // followed.
    EXPECT_EQ(r.status, 404);
    auto recs = standin->records();
    ASSERT_EQ(recs.size(), 2u);
    // After a 303 the request turns into a GET without a body; a 307 repeats the POST with a=1.
    bool keeps = std::string(status) == "307";
    EXPECT_EQ(recs[1].method, keeps ? "POST" : "GET") << status;
    EXPECT_EQ(recs[1].body, keeps ? "a=1" : "") << status;
  }
}

TEST_F(HttpTest, RedirectLoopsEnd) {
  // The count of 0 makes the address redirect to itself for as long as it is asked, so only the
  // client's own limit can end the loop.
  standin->fault("path:/loop", {{"status", "302"}, {"redirect", kBase + "/loop"}}, 0);
  Http http;
  HttpResult r = http.get(kBase + "/loop", true);
  // Giving up on a loop is no answer, unlike the refused http target, where the 301 itself is
  // returned.
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
  EXPECT_LE(standin->records().size(), 16u);
}

TEST_F(HttpTest, AStalledServerTimesOutEvenAfterPartOfTheBody) {
  // The factor is in thousandths: 30 s * 20 / 1000 = 0.6 s. The stalls of 10 s below outlast that
  // by far.
  standin->point_transport(20);  // 30 s become 0.6 s
  standin->fault("path:/slow", {{"stall", "10"}});
  standin->fault("path:/half", {{"status", "200"}, {"body", "abcdefgh"}, {"partial", "3"}, {"stall", "10"}});
  Http http;
  for (const char* path : {"/slow", "/half"}) {
    auto t0 = Clock::now();
    HttpResult r = http.get(kBase + path, true);
    EXPECT_EQ(r.status, 0) << path;
    EXPECT_EQ(r.error, "Timeout was reached") << path;
    // The three bytes that did arrive from /half are dropped, so a caller can't mistake a fragment
    // for a body.
    EXPECT_EQ(r.body, "") << path;
    EXPECT_LT(seconds_since(t0), 3.0) << path;
    // The lower bound rules out a request that failed at once instead of waiting for its timeout.
    EXPECT_GE(seconds_since(t0), 0.5) << path;
  }
}

TEST_F(HttpTest, AClosedConnectionIsNoAnswer) {
  standin->fault("path:/hangup", {{"close", "1"}}, 0);
  Http http;
  HttpResult r = http.get(kBase + "/hangup", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(r.body, "");
}

TEST_F(HttpTest, DownloadsStreamToTheSinkWithProgress) {
  const std::string data = pattern_bytes(300000);
  for (bool length : {true, false}) {
    standin->serve("/pkg.tar.gz", data, {{"no_length", length ? "0" : "1"}});
    Http http;
    std::string got;
    // Starts at 99 so that the 0 expected for an unknown length can only have come from the
    // callback.
    uint64_t last_done = 0, last_expected = 99;
    int calls = 0;
    HttpResult r = http.download(
        kBase + "/pkg.tar.gz",
        [&](const char* b, size_t n) {
          got.append(b, n);
          return true;
        },
        [&](uint64_t done, uint64_t expected) {
          EXPECT_GE(done, last_done);
          last_done = done;
          last_expected = expected;
          ++calls;
        });
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
    // Compared inside EXPECT_TRUE so that a failure doesn't print 300000 binary bytes.
    EXPECT_TRUE(got == data) << "with length " << length;
    EXPECT_GT(calls, 0);
    // The last progress call has to report the full size; a caller may rely on it to show
    // completion.
    EXPECT_EQ(last_done, data.size());
    EXPECT_EQ(last_expected, length ? data.size() : 0u);
  }
}

TEST_F(HttpTest, DownloadFailures) {
  const std::string data = pattern_bytes(100000);
  Http http;
  auto keep = [](const char*, size_t) { return true; };

  // Sends 5000 of the 100000 bytes: a body that breaks off is a failure, even though an answer had
  // begun.
  standin->serve("/cut", data, {{"truncate", "5000"}});
  HttpResult r = http.download(kBase + "/cut", keep, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());

  standin->serve("/pkg", data);
  int chunks = 0;
  // The first call makes chunks 1 and returns false, which must end the transfer. A count still at
  // 1 afterwards shows that the sink isn't called again once it has refused.
  r = http.download(kBase + "/pkg", [&](const char*, size_t) { return ++chunks > 1 ? true : false; }, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "stopped");
  EXPECT_EQ(chunks, 1);

  r = http.download(kBase + "/nothing-here", keep, {});
  EXPECT_EQ(r.status, 404);

  // No limit on the whole download, but a minute without progress ends it.
  standin->point_transport(20);
  // At this speed the minute shrinks to 60 s * 20 / 1000 = 1.2 s, well inside the 5 s checked
  // below.
  standin->serve("/stuck", data, {{"stall_after", "4000"}});
  auto t0 = Clock::now();
  r = http.download(kBase + "/stuck", keep, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "Timeout was reached");
  EXPECT_LT(seconds_since(t0), 5.0);
}

TEST_F(HttpTest, TheStopFlagEndsATransferPromptly) {
  standin->fault("path:/slow", {{"stall", "20"}});
  Http http;
  std::atomic<bool> stop{false};
  // Http holds a pointer to the flag, not a copy, so the flag must outlive the requests made with
  // it. It is atomic because another thread sets it while get is blocked.
  http.stop = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  auto t0 = Clock::now();
  HttpResult r = http.get(kBase + "/slow", true);
  stopper.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "stopped");
  // The flag goes up after 0.3 s, which leaves the transfer 0.6 s to notice it; the stall would
  // last 20 s.
  EXPECT_LT(seconds_since(t0), 0.9);

  standin->clear_records();
  // The flag is still raised, so this request has to be refused before anything is sent.
  r = http.post_form(kBase + "/x", {}, 30);
  EXPECT_EQ(r.error, "stopped");
  EXPECT_TRUE(standin->records().empty());
}

// Points TMPDIR at a directory for the length of a scope. The environment belongs to the whole
// process, so the destructor restores the old value, or removes the variable if there was none.
class TmpDirScope {
 public:
  explicit TmpDirScope(const std::string& dir) {
    // The value is copied because setenv may invalidate the pointer getenv returned.
    if (const char* old = getenv("TMPDIR")) old_ = old, had_ = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirScope() {
    if (had_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Hidden files count too. A directory that can't be opened gives 0, just like an empty one.
int entries_in(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(d);
  }
  return n;
}

TEST_F(HttpTest, FileUploadsAreOneMultipartPartStreamedFromAPrivateCopy) {
  testkit::TempDir files, tmp;
  // Declared after the directories and so destroyed before them: TMPDIR is put back while tmp
  // still exists.
  TmpDirScope scope(tmp.path());
  const std::string data = pattern_bytes(50000);
  std::string path = files.file("songs.zip");
  ASSERT_TRUE(testkit::write_file(path, data));

  Http http;
  uint64_t last_sent = 0, last_expected = 0;
  // Starts at -1 so that the check for 0 also fails if the progress callback was never called.
  int leftovers = -1;
  HttpResult r = http.post_file(kBase + "/echo", "File1", path,
                                [&](uint64_t sent, uint64_t expected) {
                                  EXPECT_GT(sent, last_sent);
                                  last_sent = sent;
                                  last_expected = expected;
                                  // Counted in the middle of sending, when the private copy is in
                                  // use but must no longer have a name in the directory.
                                  leftovers = entries_in(tmp.path());
                                },
                                30);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(leftovers, 0) << "the temporary copy is visible while it is sent";
  EXPECT_EQ(entries_in(tmp.path()), 0);

  auto recs = standin->records();
  ASSERT_EQ(recs.size(), 1u);
  std::smatch m;
  std::string ctype = recs[0].header("Content-Type");
  // The boundary is random, so only its form can be checked: a version 4 UUID in upper case, with
  // its fixed 4 and a variant digit of 8, 9, A or B.
  ASSERT_TRUE(std::regex_match(ctype, m,
      std::regex("multipart/form-data; boundary=(----Ovl[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})")))
      << ctype;
  std::string boundary = m[1];
  std::string expected = "--" + boundary + "\r\n" +
                         "Content-Disposition: form-data; name=\"File1\"; filename=\"songs.zip\"\r\n" +
                         "Content-Type: application/zip\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
  EXPECT_TRUE(recs[0].body == expected);
  // Progress counts the whole request body, with the boundaries and part headers, not just the
  // 50000 bytes of the file.
  EXPECT_EQ(last_sent, expected.size());
  EXPECT_EQ(last_expected, expected.size());
}

TEST_F(HttpTest, FileUploadRefusals) {
  testkit::TempDir files, tmp;
  TmpDirScope scope(tmp.path());
  Http http;

  std::string empty = files.file("empty.zip");
  ASSERT_TRUE(testkit::write_file(empty, ""));
  HttpResult r = http.post_file(kBase + "/echo", "File1", empty, {}, 30);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "can't write the upload");

  std::string missing = files.file("missing.zip");
  r = http.post_file(kBase + "/echo", "File1", missing, {}, 30);
  EXPECT_EQ(r.error, "can't open " + missing);
  EXPECT_TRUE(standin->records().empty());
  EXPECT_EQ(entries_in(tmp.path()), 0);

  // A backslash ends the part's file name as a slash does.
  std::string odd = files.file("dir\\list.zip");
  ASSERT_TRUE(testkit::write_file(odd, "PK"));
  r = http.post_file(kBase + "/echo", "File1", odd, {}, 30);
  auto recs = standin->records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_NE(recs[0].body.find("filename=\"list.zip\"\r\n"), std::string::npos);
}

TEST_F(HttpTest, CertificatesOfAnotherCaAreRefused) {
  Standin foreign("foreign-server", false);
  ASSERT_TRUE(foreign.running());
  foreign.point_transport();
  foreign.serve("/a", "should not be read");
  Http http;
  HttpResult r = http.get(kBase + "/a", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.error, "");
  // The handshake fails before any request is sent, so the path and a token would not reach the
  // foreign server either.
  EXPECT_TRUE(foreign.records().empty());
  // The transport would otherwise go on leading to the foreign server, which ends with this test.
  standin->point_transport();
}

TEST_F(HttpTest, HostNamesTheCertificateDoesNotCoverAreRefused) {
  standin->serve("/a", "should not be read");
  Http http;
  // The second name has one label too many: a wildcard in a certificate stands for a single label.
  for (const char* url : {"https://elsewhere.example.test/a", "https://two.labels.tunedeck.test/a",
                          "https://ovalis.test/a"}) {
    HttpResult r = http.get(url, true);
    EXPECT_EQ(r.status, 0) << url;
    EXPECT_NE(r.error, "") << url;
  }
  EXPECT_TRUE(standin->records().empty());
  // The same path under a covered name succeeds, so the refusals above were due to the names and
  // not to the service.
  EXPECT_EQ(http.get(kBase + "/a", true).status, 200);
}

TEST_F(HttpTest, CurlTrustsTheStandInOnlyThroughTheTestCa) {
  std::string ca = testkit::fixture("tls", "test-ca.pem");
  std::string map = "::127.0.0.1:" + std::to_string(standin->port());
  standin->serve("/hello", "hi from the stand-in");
  auto ok = testkit::run("curl -sS --noproxy '*' --cacert " + testkit::shell_quote(ca) + " --connect-to " +
                         map + " " + kBase + "/hello");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "hi from the stand-in");
  auto refused = testkit::run("curl -sS --noproxy '*' --connect-to " + map + " " + kBase + "/hello 2>/dev/null");
  EXPECT_EQ(refused.status, 60);  // the system's store does not know the test CA
}

}  // namespace
