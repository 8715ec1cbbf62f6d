// The engine, signed in, against a service that turns hostile: it keeps
// running, shows the trouble in its state, and shuts down within seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ovc.h"
#include "service/tunedeck_client.h"
#include "support/engine_harness.h"
#include "support/signed_in.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::FormFields;
using testkit::SignedInEngine;
using testkit::Standin;
using testkit::take;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The last state event of the log, or "" when none came.
std::string last_state(testkit::EventLog& log) {
  // Type 1 is the state event; the other types in the log are passed over.
  std::vector<std::string> states = log.of(1);
  return states.empty() ? "" : states.back();
}

struct Trouble {
  const char* name;
  const char* match;
  FormFields fault;
  std::string shown;  // how the state's conn_error begins
};

class HostileEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips before `s` is made; TearDown's reset then has nothing to do.
    if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
    s = std::make_unique<SignedInEngine>();
    ASSERT_TRUE(s->ready()) << s->login_answer();
    ASSERT_TRUE(connected_again());
  }
  void TearDown() override { s.reset(); }

  // Waits for a state event that shows the DJ connected with no trouble.
  bool connected_again() {
    // Goes backwards and judges only the newest state event. An older one that showed a good
    // connection doesn't count, and with no state event yet the wait goes on.
    return s->events().wait_for([](const std::vector<std::pair<int, std::string>>& all) {
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->first == 1)
          return it->second.find("\"connected\":true") != std::string::npos &&
                 it->second.find("\"conn_error\":\"\"") != std::string::npos;
      return false;
    });
  }

  // One hostile answer after another: each shows in the state, and each
  // passes once the service answers properly again.
  void expect_trouble_then_mend(const std::vector<Trouble>& cases) {
    s->service().point_transport(50);  // a call's 30 s become 1.5 s
    for (const Trouble& c : cases) {
      SCOPED_TRACE(c.name);
      // Cleared before the fault is set, so an event left from the case before can't satisfy the
      // waits below.
      s->events().clear();
      s->service().fault(c.match, c.fault, 0);
      EXPECT_TRUE(s->events().wait_for_text(1, "\"connected\":false", std::chrono::seconds(10)));
      EXPECT_TRUE(s->events().wait_for_text(1, "\"conn_error\":\"" + c.shown, std::chrono::seconds(10)))
          << last_state(s->events()).substr(0, 300);
      const std::string state = s->state();
      // Holds for the answers of many megabytes too: whatever the service sends, the state stays
      // small.
      EXPECT_LT(state.size(), 2000u);
      // Trouble with the connection must not sign the DJ out or show up as an account problem.
      EXPECT_EQ(testkit::py_json(state, "(d['signed_in'], d['problem'])"), "(True, '')");
      s->service().command("clear_faults");
      EXPECT_TRUE(connected_again()) << last_state(s->events()).substr(0, 300);
    }
  }

  std::unique_ptr<SignedInEngine> s;
};

}  // namespace

// The first two answers arrive as HTTP but make no sense, while the third isn't HTTP at all and so
// counts as not reaching the service.
TEST_F(HostileEngine, UnreadableAnswersAreShownAsSuch) {
  expect_trouble_then_mend({
      {"random bytes", "getrequests", {{"random", "3000"}},
       "Ovalis's server sent an answer the app doesn't understand ("},
      {"no requests line", "getrequests", {{"body", "DAYSLEFT:1\n"}, {"random", "100"}},
       "Ovalis's server sent an answer the app doesn't understand (no REQUESTS line)"},
      {"no HTTP at all, at every call", "*", {{"raw", "1"}, {"random", "2000"}}, "Can't reach Ovalis ("},
  });
}

// Each line of a refusal is cut to 400 characters and the lines are joined by a space: \"ERROR: \"
// is 7, so 393 m's follow, then a space and 400 more. `shown` only checks how the text begins; the
// state's size limit proves that it ends.
TEST_F(HostileEngine, HugeTextsOfTheServiceAreShownCut) {
  const std::string lots(10 << 20, 'm');
  expect_trouble_then_mend({
      {"a server error of 10 MB", "getrequests", {{"status", "503"}, {"repeat", "e"}, {"count", "10000000"}},
       "Ovalis's server isn't answering properly (HTTP 503)"},
      {"a refusal of 10 MB", "getrequests", {{"status", "404"}, {"body", "msg=" + lots}}, std::string(400, 'm')},
      {"a refusal in two lines of 6 MB", "getrequests",
       {{"body", "ERROR: " + lots.substr(0, 6 << 20) + "\n" + lots.substr(0, 6 << 20)}},
       "ERROR: " + std::string(393, 'm') + " " + std::string(400, 'm')},
  });
  // Every state logged above carries the cut texts, never the megabytes.
  uintmax_t logged = 0;
  // With an error code a missing log folder gives an empty loop instead of an exception, and the
  // check for more than 0 bytes then fails.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(s->engine().data_dir() + "/logs", ec))
    logged += e.file_size(ec);
  EXPECT_GT(logged, 0u);
  EXPECT_LT(logged, uintmax_t{100000});
}

// The drip needs the shortened call time set in expect_trouble_then_mend: at the full 30 s its
// timeout would come after the 10 s waits had given up.
TEST_F(HostileEngine, BrokenTransfersAreShownAsUnreachable) {
  expect_trouble_then_mend({
      {"an endless answer to every call", "*", {{"endless", "1"}, {"repeat", "DAYSLEFT:1\n"}},
       "Can't reach Ovalis (answer too large)"},
      {"a reset in the middle", "getrequests",
       {{"repeat", "DAYSLEFT:1\n"}, {"count", "100000"}, {"partial", "5000"}, {"reset", "1"}}, "Can't reach Ovalis ("},
      {"a drip", "getrequests", {{"body", "DAYSLEFT:1\nREQUESTS:0|2\n"}, {"drip", "0.4"}},
       "Can't reach Ovalis (Timeout was reached)"},
      {"a redirect loop", "getrequests", {{"status", "307"}, {"redirect", "/rudezovave"}}, "Can't reach Ovalis ("},
  });
}

// Rows are split by tabs and carry their texts in hex. Only the row with id 77 may get through;
// the line of tabs, the stray bytes and the row with id -5 must neither be stored nor stop it.
TEST_F(HostileEngine, GoodRequestsAmongGarbageLinesAreStoredAndTakenOff) {
  std::string body = "DAYSLEFT:365\nREQUESTS:3|2\n";
  body += std::string(200000, '\t') + "\n";
  body += "garbage\x01\x02\xff\n";
  body += "-5\t0\tg0\t\t1\t4a6f\t\t\t\t0\t6869\n";
  // This row is odd but usable: it has numbers too big for 32 bits and a \"zz\" that isn't hex.
  // Its message is 500000 pairs of digits, which decode to the 500000 characters checked at the
  // end.
  body += "77\t1700000000\tg77\tip\t99999999999\tzz\t\t\t416e6e\t-99999999999\t";
  for (int i = 0; i < 500000; ++i) body += "41";
  body += "\n";
  s->service().fault("getrequests", {{"body", body}});
  ASSERT_TRUE(s->events().wait_for_text(4, "{\"id\":77,", std::chrono::seconds(10)));
  // The engine takes a request off the service with a call of its own, which may come after the
  // event, so the test waits for it.
  EXPECT_TRUE(testkit::eventually([&] {
    for (const auto& r : s->service().records())
      if (r.field("action") == "deleterequest" && r.field("rid") == "77") return true;
    return false;
  }));
  const std::string list = take(ovc_requests());
  EXPECT_EQ(testkit::py_json(list, "[(r['id'], len(r['message'])) for r in d]"), "[(77, 500000)]");
}

TEST_F(HostileEngine, ShutdownIsPromptWhileEveryCallDrips) {
  // Real time: each call would take its full 30 s.
  s->service().clear_records();
  s->service().fault("*", {{"repeat", "DAYSLEFT:1\n"}, {"count", "1000"}, {"drip", "1"}}, 0);
  // Waits until a call has reached the service, so that shutdown has one to interrupt.
  ASSERT_TRUE(testkit::eventually([&] { return !s->service().records().empty(); }));
  // By now every call in flight began after the fault: the loop checks often.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto t0 = Clock::now();
  s->shutdown_engine();
  // Far below the 30 s a call may take, so shutdown has to break calls off rather than wait for
  // them.
  EXPECT_LT(seconds_since(t0), 5.0);
}
