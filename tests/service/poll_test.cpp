// The poll loop: when it fetches, and what the service sees of a session
// (first poll, request status, singer list, refusals, karaoke reset), through
// the real engine and the stand-in over TLS.
#include "service/poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app.h"
#include "ovc.h"
#include "support/signed_in.h"

using namespace std::chrono_literals;
using testkit::actions_of;
using testkit::calls_of;
using testkit::count_of;
using testkit::eventually;
using testkit::SignedInEngine;
using testkit::take;

namespace {

constexpr int64_t kMs = 1'000'000;

TEST(PollTiming, NormalBuildsUseTheFullFigures) {
  const ovc::PollTiming t = ovc::poll_timing();
  EXPECT_EQ(t.tick, 200 * kMs);
  EXPECT_EQ(t.check_every, 3000 * kMs);
  EXPECT_EQ(t.fetch_every, 45000 * kMs);
  EXPECT_EQ(t.fetch_unsure, 10000 * kMs);
  EXPECT_EQ(t.after_no_answer, 10000 * kMs);
  EXPECT_EQ(t.after_failure, 15000 * kMs);
  EXPECT_EQ(t.refetch, 500 * kMs);
  EXPECT_EQ(t.retry, 5000 * kMs);
}

TEST(PollTiming, FetchDecision) {
  const ovc::PollTiming t = ovc::poll_timing();
  const int64_t s = 1000 * kMs;
  // Right after start-up the last fetch is the clock's zero.
  const int64_t since_boot = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
  struct Case {
    int32_t flag;
    bool connected;
    int64_t since_fetch;
    bool fetch;
  };
  const Case cases[] = {
      // Raised flag: at once, whatever else.
      {1, true, 0, true},
      {1, false, 0, true},
      // Nothing new while connected: every 45 s.
      {0, true, 45 * s - 1, false},
      {0, true, 45 * s, true},
      {0, true, 10 * s, false},
      // Offline: every 10 s.
      {0, false, 10 * s - 1, false},
      {0, false, 10 * s, true},
      // Flag unreadable (its request failed): every 10 s, online or not.
      {2, true, 10 * s - 1, false},
      {2, true, 10 * s, true},
      {2, false, 10 * s, true},
      {2, false, 3 * s, false},
      // A flag answer the loop doesn't know counts as no news.
      {7, true, 10 * s, false},
      {7, true, 45 * s, true},
      // First poll of a session.
      {0, true, since_boot, since_boot >= 45 * s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ovc::fetch_due(c.flag, c.connected, c.since_fetch, t), c.fetch)
        << "flag " << c.flag << (c.connected ? " connected " : " offline ") << c.since_fetch / kMs << " ms";
  }

  // After a failed fetch: 10 s without an answer, 15 s after any other failure.
  const std::pair<int32_t, int64_t> waits[] = {{1, 10 * s}, {5, 15 * s}, {6, 15 * s}, {7, 15 * s}};
  for (const auto& [code, wait] : waits) EXPECT_EQ(ovc::wait_after_failed_fetch(code, t), wait) << code;
}

#ifdef OVC_TEST_HOOKS
TEST(PollTiming, TestBuildShortensEveryFigureInProportion) {
  testkit::FastLoop fast(20);
  const ovc::PollTiming t = ovc::poll_timing();
  EXPECT_EQ(t.tick, 4 * kMs);
  EXPECT_EQ(t.check_every, 60 * kMs);
  EXPECT_EQ(t.fetch_every, 900 * kMs);
  EXPECT_EQ(t.retry, 100 * kMs);
}
#endif

class Poll : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
    ASSERT_TRUE(s.ready()) << s.login_answer();
  }

  std::vector<std::string> actions() { return actions_of(s.service().records()); }

  // Waits until the stand-in has received `n` calls of a kind.
  bool received(const std::string& call, size_t n, std::chrono::milliseconds timeout = 10s) {
    return eventually([&] { return count_of(s.service().records(), call) >= n; }, timeout);
  }

  // Waits until a fault of the stand-in holds a call of a kind: the engine
  // has sent it and waits for its answer. A loaded machine may take long to
  // get there, hence the generous deadline.
  bool held(const std::string& call, std::chrono::milliseconds timeout = 30s) {
    return eventually(
        [&] {
          for (const testkit::Recorded& r : s.service().records())
            if (r.faulted && testkit::call_of(r) == call) return true;
          return false;
        },
        timeout);
  }

  std::string setting(const char* key) { return take(ovc_setting(key)); }

  // The DJ's request status as a setting, written while signed out so that
  // no fetch of the running session copies the service's over it; then a new
  // session.
  void sign_in_with_status(const char* status) {
    ovc_logout();
    std::this_thread::sleep_for(100ms);
    ovc_set_setting("request_status", status);
    ASSERT_EQ(take(ovc_login(testkit::kUser, testkit::kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  }

  SignedInEngine s;
};

TEST_F(Poll, FirstPollFetchesResetsTheKaraokeListThenPushesTheSingers) {
  ASSERT_TRUE(received("singerlist", 1));
  const std::vector<std::string> got = actions();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
            (std::vector<std::string>{"login", "getrequests", "resetkupdate", "singerlist"}));
  EXPECT_EQ(s.account().resets, 1);
  EXPECT_TRUE(eventually([&] { return s.state().find("\"connected\":true,\"app_status\":2") != std::string::npos; }))
      << s.state();
  // The stand-in's status equals the default setting: nothing to send.
  EXPECT_EQ(count_of(s.service().records(), "setstatus"), 0u);
}

TEST_F(Poll, FlagChecksAreFrequentAndFetchesFollowTheFortyFiveSecondRule) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().clear_records();
  // 3 s of the loop's clock: one fetch at most every 15 flag checks.
  std::this_thread::sleep_for(3000ms);
  const std::vector<std::string> calls = calls_of(s.service().records());
  const size_t flags = size_t(std::count(calls.begin(), calls.end(), "flag"));
  const size_t fetches = size_t(std::count(calls.begin(), calls.end(), "getrequests"));
  EXPECT_GE(flags, 10u);
  EXPECT_LE(flags, 3000u / 60u + 1);
  EXPECT_GE(fetches, 1u);
  EXPECT_LE(fetches, 3000u / 900u + 1);
  // Every fetch directly follows a flag check.
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "getrequests") {
      EXPECT_TRUE(i > 0 && calls[i - 1] == "flag") << i;
    }
  }
}

TEST_F(Poll, RaisedFlagIsFetchedOnTheSameTick) {
  ASSERT_TRUE(received("singerlist", 1));
  // Wait out the fetch that might come from the 45 s rule anyway.
  std::this_thread::sleep_for(100ms);
  s.service().clear_records();
  const auto asked = std::chrono::steady_clock::now();
  s.service().add_request(testkit::kUser, {{"guest_id", "g1"}, {"name", "Ann"}, {"message", "hi"}});
  ASSERT_TRUE(received("getrequests", 1));
  // Well before the 900 ms of the 45 s rule at this speed.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 600ms);
  const std::vector<std::string> calls = calls_of(s.service().records());
  const auto fetch = std::find(calls.begin(), calls.end(), "getrequests");
  ASSERT_NE(fetch, calls.begin());
  EXPECT_EQ(*(fetch - 1), "flag");
}

TEST_F(Poll, UnreachableServiceIsAskedAgainEveryTenSeconds) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().fault("*", {{"close", "1"}}, 0);
  ASSERT_TRUE(eventually([&] { return s.state().find("\"connected\":false") != std::string::npos; }));
  EXPECT_NE(s.state().find("\"conn_error\":\"Can't reach Ovalis"), std::string::npos) << s.state();
  s.service().clear_records();
  std::this_thread::sleep_for(1500ms);
  const std::vector<std::string> calls = calls_of(s.service().records());
  // Each failed fetch puts the next flag check 10 s later; that check fails
  // too, and as 10 s have passed it is followed by a fetch at once.
  size_t fetches = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "flag") {
      EXPECT_TRUE(i + 1 == calls.size() || calls[i + 1] == "getrequests") << i;
    }
    if (calls[i] == "getrequests") ++fetches;
  }
  EXPECT_GE(fetches, 2u);
  EXPECT_LE(fetches, 1500u / 200u + 1);
}

TEST_F(Poll, RefusedTokenSignsInAgainAndStartsANewSession) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().refuse_token("1");
  ASSERT_TRUE(received("login", 2));
  // The new token begins a first poll: the karaoke list is cleared again.
  ASSERT_TRUE(eventually([&] { return s.account().resets == 2; }));
  const std::string state = s.state();
  EXPECT_NE(state.find("\"signed_in\":true"), std::string::npos) << state;
  EXPECT_NE(state.find("\"problem\":\"\""), std::string::npos) << state;
}

TEST_F(Poll, RefusedVersionStopsThePolling) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().fault("getrequests", {{"status", "426"}, {"body", "msg=Please update Ovalis\n"}}, 0);
  s.service().add_request(testkit::kUser, {{"guest_id", "g1"}, {"name", "Ann"}, {"message", "hi"}});
  ASSERT_TRUE(eventually([&] { return s.state().find("\"problem\":\"too_old\"") != std::string::npos; }))
      << s.state();
  EXPECT_NE(s.state().find("\"problem_message\":\"Please update Ovalis\""), std::string::npos);
  std::this_thread::sleep_for(50ms);
  s.service().clear_records();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(actions_of(s.service().records()).size(), 0u);
  EXPECT_EQ(count_of(s.service().records(), "flag"), 0u);
}

TEST_F(Poll, RefusalOnTheFirstPollsResetIsNotClearedByTheFetchBeforeIt) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().fault("resetkupdate", {{"status", "409"}, {"body", "msg=Your account is in use on another computer\n"}});
  ASSERT_EQ(take(ovc_login(testkit::kUser, testkit::kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  ASSERT_TRUE(received("resetkupdate", 2));
  std::this_thread::sleep_for(200ms);
  const std::string state = s.state();
  EXPECT_NE(state.find("\"connected\":false"), std::string::npos) << state;
  EXPECT_NE(state.find("\"problem\":\"taken_over\""), std::string::npos) << state;
  // The loop waits for the DJ to take the account back.
  s.service().clear_records();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(count_of(s.service().records(), "flag"), 0u);
}

TEST_F(Poll, DjsRequestStatusWinsAtTheStartOfASessionThenTheServiceIsCopied) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().clear_records();
  sign_in_with_status("3");
  ASSERT_TRUE(eventually([&] { return s.account().status == 3; }));
  const std::vector<std::string> got = actions();
  const auto set = std::find(got.begin(), got.end(), "setstatus");
  ASSERT_NE(set, got.end());
  EXPECT_EQ(*(set - 1), "resetkupdate");
  // Fetched again shortly after, with the new status, and the setting kept.
  EXPECT_TRUE(eventually([&] { return s.state().find("\"app_status\":3") != std::string::npos; })) << s.state();
  EXPECT_EQ(setting("request_status"), "3");

  // Later in the session the service's status is copied into the setting.
  s.service().fault("getrequests", {{"body", "DAYSLEFT:365\nREQUESTS:0|1\n"}}, 0);
  EXPECT_TRUE(eventually([&] { return setting("request_status") == "1"; }, 5s));
  EXPECT_NE(s.state().find("\"app_status\":1"), std::string::npos) << s.state();
}

TEST_F(Poll, FailedStatusPushIsRetriedAndKeepsTheDjsChoice) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().clear_records();
  s.service().fault("setstatus", {{"status", "500"}}, 2);
  sign_in_with_status("1");
  // Until it gets through, the service's 2 never replaces the DJ's 1.
  ASSERT_TRUE(eventually(
      [&] {
        EXPECT_EQ(setting("request_status"), "1");
        return s.account().status == 1;
      },
      10s));
  EXPECT_EQ(count_of(s.service().records(), "setstatus"), 3u);
  EXPECT_TRUE(eventually([&] { return s.state().find("\"app_status\":1") != std::string::npos; })) << s.state();
  EXPECT_EQ(setting("request_status"), "1");
}

TEST_F(Poll, SingerListChangesReachTheServiceAndFailedPushesAreRetried) {
  ASSERT_TRUE(received("singerlist", 1));
  ASSERT_EQ(ovc_queue_add_song("Ann", "/music/Song.mp3", -1), 1);
  ASSERT_TRUE(eventually([&] {
    const auto texts = s.account().singer_texts;
    return !texts.empty() && texts.back().find("Ann") != std::string::npos;
  }));
  EXPECT_EQ(s.account().singers.size(), 1u);
  EXPECT_EQ(take(ovc_queue_singers()), s.account().singer_texts.back());

  // Two quick changes, the first push refused: the list gets through later.
  s.service().fault("singerlist", {{"status", "500"}}, 1);
  const size_t before = count_of(s.service().records(), "singerlist");
  ASSERT_EQ(ovc_queue_add_song("Bob", "/music/Other.mp3", -1), 1);
  ASSERT_EQ(ovc_queue_add_song("Cy", "/music/Third.mp3", -1), 1);
  ASSERT_TRUE(eventually([&] { return s.account().singers.size() == 3; }));
  EXPECT_EQ(take(ovc_queue_singers()), s.account().singer_texts.back());
  std::this_thread::sleep_for(300ms);
  // One refused, one that went through; no repeats once it was sent.
  EXPECT_EQ(count_of(s.service().records(), "singerlist") - before, 2u);
}

TEST_F(Poll, StartedSingerIsPushedAtTheHeadBeforeTheCurrentList) {
  ASSERT_TRUE(received("singerlist", 1));
  for (const char* singer : {"Ann", "Bob", "Cy"}) ASSERT_EQ(ovc_queue_add_song(singer, "/music/Song.mp3", -1), 1);
  ASSERT_TRUE(eventually([&] { return s.account().singers.size() == 3; }));
  const std::string queue = take(ovc_queue());
  const std::int64_t cy = std::atoll(
      testkit::py_json(queue, "[e['id'] for e in d['waiting'] if e['singer'] == 'Cy'][0]").c_str());
  ASSERT_GT(cy, 0) << queue;
  const size_t before = s.account().singer_texts.size();
  ASSERT_EQ(ovc_queue_start(cy), 1);
  ASSERT_TRUE(eventually([&] { return s.account().singer_texts.size() >= before + 2; }));
  const auto texts = s.account().singer_texts;
  // Four fields an item, items joined by "||": read by position, since an
  // empty field also makes "||".
  auto singers = [](const std::string& text) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t bar; (bar = text.find('|', at)) != std::string::npos; at = bar + 1)
      fields.push_back(text.substr(at, bar - at));
    fields.push_back(text.substr(at));
    std::string names;
    for (size_t i = 0; i < fields.size(); i += 5) names += fields[i] + " ";
    return names;
  };
  EXPECT_EQ(singers(texts[before]), "Cy Ann Bob ");
  EXPECT_EQ(singers(texts[before + 1]), "Ann Bob ");
}

TEST_F(Poll, AnotherSongListOnTheServiceAsksForAnUpload) {
  ASSERT_TRUE(received("singerlist", 1));
  ovc::App& a = ovc::app();
  a.server_list_differs = false;
  a.upload_check_requested = false;
  s.service().command("set_songlist", {{"user", testkit::kUser}, {"id", "sl-other"}});
  ASSERT_TRUE(eventually([&] { return a.server_list_differs.load(); }, 5s));
  EXPECT_TRUE(a.upload_check_requested.load());
  const std::string logs =
      testkit::run("cat " + testkit::shell_quote(s.engine().data_dir()) + "/logs/*.log").out;
  EXPECT_NE(logs.find("[upload] the server has another song list (sl-other): this computer's goes up"),
            std::string::npos)
      << logs;
}

TEST_F(Poll, SongListIdIsComparedOnlyOnceNoUploadIsUnderWay) {
  ASSERT_TRUE(received("singerlist", 1));
  ovc::App& a = ovc::app();
  a.server_list_differs = false;
  // An upload in flight: the id the service names may be the one going up.
  a.uploading = true;
  s.service().command("set_songlist", {{"user", testkit::kUser}, {"id", "sl-new"}});
  s.service().add_request(testkit::kUser, {{"guest_id", "g1"}, {"name", "Ann"}, {"message", "hi"}});
  ASSERT_TRUE(received("deleterequest", 1));
  EXPECT_FALSE(a.server_list_differs.load());
  // It went up: the service's id is this computer's.
  ovc_set_setting("upload_list_id", "sl-new");
  a.uploading = false;
  s.service().add_request(testkit::kUser, {{"guest_id", "g2"}, {"name", "Bob"}, {"message", "hi"}});
  ASSERT_TRUE(received("deleterequest", 2));
  EXPECT_FALSE(a.server_list_differs.load());
  // Another computer's list replaces it.
  s.service().command("set_songlist", {{"user", testkit::kUser}, {"id", "sl-elsewhere"}});
  s.service().add_request(testkit::kUser, {{"guest_id", "g3"}, {"name", "Cy"}, {"message", "hi"}});
  EXPECT_TRUE(eventually([&] { return a.server_list_differs.load(); }));
}

TEST_F(Poll, AnotherSongListIsOnlyRememberedWithoutAutomaticUploads) {
  ovc_set_setting("auto_upload", "0");
  ASSERT_TRUE(received("singerlist", 1));
  ovc::App& a = ovc::app();
  a.server_list_differs = false;
  s.service().command("set_songlist", {{"user", testkit::kUser}, {"id", "sl-other"}});
  ASSERT_TRUE(received("getrequests", count_of(s.service().records(), "getrequests") + 2));
  EXPECT_FALSE(a.server_list_differs.load());
  const std::string logs =
      testkit::run("cat " + testkit::shell_quote(s.engine().data_dir()) + "/logs/*.log").out;
  EXPECT_EQ(logs.find("another song list"), std::string::npos);
}

TEST_F(Poll, ShutdownClearsTheKaraokeListWhileConnected) {
  ASSERT_TRUE(eventually([&] { return s.account().resets == 1; }));
  ASSERT_TRUE(eventually([&] { return s.state().find("\"connected\":true") != std::string::npos; }));
  s.shutdown_engine();
  EXPECT_EQ(s.account().resets, 2);
}

TEST_F(Poll, ShutdownWhileOfflineSendsNoReset) {
  ASSERT_TRUE(eventually([&] { return s.account().resets == 1; }));
  s.service().fault("getrequests", {{"status", "503"}}, 0);
  s.service().add_request(testkit::kUser, {{"guest_id", "g1"}, {"name", "Ann"}, {"message", "hi"}});
  ASSERT_TRUE(eventually([&] { return s.state().find("\"connected\":false") != std::string::npos; }));
  EXPECT_NE(s.state().find("(HTTP 503)"), std::string::npos) << s.state();
  s.service().clear_records();
  s.shutdown_engine();
  EXPECT_EQ(s.account().resets, 1);
  EXPECT_EQ(count_of(s.service().records(), "resetkupdate"), 0u);
}

// Calls time out after 30 s here; the stall outlasts any of them. The
// shutdown's own reset call may take up to 3 s, more on a loaded machine: the
// bound leaves room for that and still fails a shutdown that waits out the
// stalled call.
TEST_F(Poll, ShutdownDoesNotWaitForAFlagCheckInFlight) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().point_transport(1000);
  s.service().fault("flag", {{"stall", "60"}}, 0);
  ASSERT_TRUE(held("flag")) << "no flag check reached the stall";
  const auto begun = std::chrono::steady_clock::now();
  s.shutdown_engine();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
}

TEST_F(Poll, ShutdownDoesNotWaitForAFetchInFlightAndStillClearsTheKaraokeList) {
  ASSERT_TRUE(received("singerlist", 1));
  s.service().point_transport(1000);
  s.service().fault("getrequests", {{"stall", "60"}}, 0);
  s.service().add_request(testkit::kUser, {{"guest_id", "g1"}, {"name", "Ann"}, {"message", "hi"}});
  ASSERT_TRUE(held("getrequests")) << "no fetch reached the stall";
  const auto begun = std::chrono::steady_clock::now();
  s.shutdown_engine();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
  // A fetch cut short by the shutdown says nothing about the service: the
  // DJ still counts as connected, so the karaoke list is cleared.
  EXPECT_EQ(s.account().resets, 2);
}

}  // namespace
