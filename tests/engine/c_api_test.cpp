// The C layer: small contracts of single functions, every JSON answer
// decoding strictly, and start and shutdown over and over while other
// threads call in and events arrive from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "ovc.h"
#include "support/engine_kit.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

// Calls the C functions the way a host program would and checks returned texts, callbacks and
// behaviour under threads. Returned strings go through take(), which copies the text and gives the
// memory back with ovc_free(). json_answers() collects the JSON ones and all_decode() hands them
// to Python. Events come in through on_event(), which finds its Sink by the context pointer given
// to ovc_start() and may run on several threads. The engine's App outlives ovc_shutdown(), so the
// test that alters the session resets it at the end.
std::string take(char* p) {
  EXPECT_NE(p, nullptr);
  std::string s = p ? p : "";
  ovc_free(p);
  return s;
}

// Every JSON answer of the C API, in a fixed order.
std::vector<std::string> json_answers() {
  // A braced list is evaluated from left to right, so positions are fixed: index 4 is the answer
  // of ovc_requests(), which a test below relies on.
  return {
      take(ovc_state()),          take(ovc_formats()),
      take(ovc_search("a", 0, 0)), take(ovc_library()),
      take(ovc_requests()),       take(ovc_queue()),
      take(ovc_update_state()),   take(ovc_login("dj", "pw", 1, 0)),
      take(ovc_take_over()),      take(ovc_set_status(2)),
      take(ovc_reply("g", "hi")),
  };
}

// True when Python's json module decodes every text strictly.
::testing::AssertionResult all_decode(const std::vector<std::string>& texts) {
  const std::vector<std::string> decoded = testkit::strict_decode(texts);
  // A different count means the helper itself failed, and the positions reported below would then
  // mean nothing.
  if (decoded.size() != texts.size()) return ::testing::AssertionFailure() << "python failed";
  // Collects the positions of all bad texts, so one run names every answer concerned: " 0 4"
  // stands for ovc_state() and ovc_requests().
  std::string bad;
  for (size_t i = 0; i < decoded.size(); ++i)
    if (decoded[i] == "ERROR") bad += " " + std::to_string(i);
  if (!bad.empty()) return ::testing::AssertionFailure() << "undecodable:" << bad;
  return ::testing::AssertionSuccess();
}

// Must outlive the engine run it is passed to, because the engine holds only a plain pointer to
// it. The mutex guards events.
struct Sink {
  std::mutex m;
  std::vector<std::pair<int, std::string>> events;
  std::atomic<int> wrong_ctx{0};
};

void on_event(void* ctx, int code, const char* json) {
  auto* sink = static_cast<Sink*>(ctx);
  // With no context there is nowhere to record, so the event is dropped.
  if (!sink) return;
  std::lock_guard<std::mutex> g(sink->m);
  sink->events.emplace_back(code, json ? json : "");
}

}  // namespace

TEST(CApi, VersionAndLog) {
  char* v = ovc_version();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::strlen(v), 5u);
  EXPECT_STREQ(v, "0.1.0");
  ovc_free(v);
  // Freeing null must be harmless, as with free().
  ovc_free(nullptr);

  testkit::TempDir tmp;
  ASSERT_EQ(ovc_start(tmp.path().c_str(), nullptr, nullptr), 1);
  // A missing tag is logged as ui, and a missing text in the next call as an empty one. Neither
  // null may crash or lose the line.
  ovc_log(nullptr, "from the app");
  ovc_log("prefs", nullptr);
  // The log files are read only after shutdown, when the engine has finished with them.
  ovc_shutdown();
  std::string all;
  for (const auto& e : fs::directory_iterator(tmp.file("logs"))) all += testkit::slurp(e.path());
  EXPECT_NE(all.find(" [ui] from the app\r\n"), std::string::npos);
  EXPECT_NE(all.find(" [prefs] \r\n"), std::string::npos);
}

TEST(CApi, AnswersBeforeStartDuringAndAfterShutdownAllDecode) {
  auto before = json_answers();
  EXPECT_TRUE(all_decode(before));
  EXPECT_EQ(before[4], "[]");
  // take() also checks that the pointer isn't null, so an unknown setting before the start must
  // give an empty string of its own.
  EXPECT_EQ(take(ovc_setting("anything")), "");
  EXPECT_EQ(ovc_request_add_song("", "", 0), 0);
  EXPECT_EQ(ovc_index_start(0), 0);
  EXPECT_EQ(ovc_upload(), 0);

  testkit::TempDir tmp;
  Sink sink;
  ASSERT_EQ(ovc_start(tmp.file("data").c_str(), on_event, &sink), 1);
  // Texts from outside that are not valid UTF-8 must not spoil an answer.
  ovc_set_setting("formats", "mp3,\xff\xfe,flac");
  ovc::app().with_session_state([&] {
    ovc::app().session.user = "Jos\xe9";
    // The length is given because the text holds a NUL: 3 + 1 + 3 + 1 = 8 bytes. Without it the
    // string would end after "nul".
    ovc::app().session.name = std::string("nul\0and\x1f", 8);
    ovc::app().conn_error = "\xc3";
  });
  auto during = json_answers();
  EXPECT_TRUE(all_decode(during));
  EXPECT_EQ(ovc_request_add_song("", "", 0), 0);  // an empty file adds nothing
  ovc_shutdown();
  {
    std::lock_guard<std::mutex> g(sink.m);
    // The refused empty file must not have sent the request list again. On failure the payload is
    // printed.
    for (auto& e : sink.events) EXPECT_NE(e.first, 4) << e.second;
  }
  EXPECT_TRUE(all_decode(json_answers()));
  // The App lives on into the next test, so the invalid texts are taken out again.
  ovc::app().with_session_state([&] {
    ovc::app().session = ovc::App::Session{};
    ovc::app().conn_error.clear();
  });
}

TEST(CApi, CallbackGetsItsContextAndNullCallbackIsFine) {
  testkit::TempDir tmp;
  ASSERT_EQ(ovc_start(tmp.file("a").c_str(), nullptr, nullptr), 1);
  // Without a callback the message has no receiver, and the call must simply return.
  ovc::app().emit_message("into nothing");
  ovc_shutdown();

  Sink sink;
  ASSERT_EQ(ovc_start(tmp.file("b").c_str(), on_event, &sink), 1);
  ovc::app().emit_message("hello");
  ovc::app().server_trouble("Can't reach Ovalis");
  ovc_shutdown();
  std::lock_guard<std::mutex> g(sink.m);
  // Exactly two also means that starting and stopping add no events of their own here.
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0], (std::pair<int, std::string>(6, R"({"message":"hello"})")));
  EXPECT_EQ(sink.events[1].first, 1);
  EXPECT_NE(sink.events[1].second.find(R"("conn_error":"Can't reach Ovalis")"), std::string::npos);
}

TEST(CApi, StartAndShutdownOverAndOverWhileOtherThreadsCallIn) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  Sink sink;
  std::atomic<bool> done{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> callers;
  // The offset t puts the threads on different calls at the same count: at i = 1, thread 0 takes
  // case 1 and thread 3 takes case 4. As i grows, each thread goes through all six.
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      int i = 0;
      while (!done) {
        ++i;
        switch ((t + i) % 6) {
          case 0: ovc_free(ovc_state()); break;
          case 1: ovc_set_setting("mini_x", std::to_string(i).c_str()); break;
          case 2: ovc_free(ovc_setting("mini_x")); break;
          case 3: ovc_log("ui", "busy"); break;
          case 4: ovc::app().emit_message("from thread " + std::to_string(t)); break;
          case 5: ovc::app().server_trouble("trouble " + std::to_string(i)); break;
        }
        ++calls;
      }
    });
  // All rounds use the same folder, so a start succeeds only if the shutdown before it has let go
  // of the lock and the database. The callers keep running across both, and so hit the starting,
  // running and stopped states.
  for (int round = 0; round < 12; ++round) {
    ASSERT_EQ(ovc_start(dir.c_str(), on_event, &sink), 1) << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ovc_shutdown();
  }
  done = true;
  for (auto& th : callers) th.join();
  EXPECT_GT(calls.load(), 0);
  // The folder is free and sound afterwards.
  EXPECT_EQ(testkit::run("flock -n " + testkit::shell_quote(dir + "/in-use.lock") + " true").status, 0);
  EXPECT_EQ(testkit::run("sqlite3 " + testkit::shell_quote(dir + "/ovc.db") + " 'PRAGMA integrity_check'").out,
            "ok\n");
  std::lock_guard<std::mutex> g(sink.m);
  // Guards against an empty success: some of the calls must really have reached the callback.
  EXPECT_FALSE(sink.events.empty());
}

TEST(CApi, NoCallbackRunsAfterShutdownReturns) {
  testkit::TempDir tmp;
  struct Slow {
    std::atomic<bool> returned{false};
    std::atomic<int> calls{0}, late{0};
  } slow;
  // A lambda without captures converts to the plain function pointer that C expects, so its state
  // has to come through ctx.
  auto cb = [](void* ctx, int, const char*) {
    auto* s = static_cast<Slow*>(ctx);
    ++s->calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a receiver in no hurry
    // Tested after the sleep, so a callback that began before the shutdown but is still running
    // when it returns counts as late too.
    if (s->returned) ++s->late;
  };
  ASSERT_EQ(ovc_start(tmp.path().c_str(), cb, &slow), 1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> emitters;
  for (int t = 0; t < 3; ++t)
    emitters.emplace_back([&] {
      while (!stop) ovc::app().emit_message("tick");
    });
  while (slow.calls < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ovc_shutdown();
  slow.returned = true;
  // Three times the callback's 20 ms, while the emitters are still sending. A callback wrongly
  // started in this time can finish and be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  stop = true;
  for (auto& th : emitters) th.join();
  EXPECT_EQ(slow.late.load(), 0);
}
