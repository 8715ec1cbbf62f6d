// Events: the JSON string rule, which events reach the log, the state object,
// problems and connection trouble, and the order in which payloads arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "support/engine_kit.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

// Drives an App of the fixture's own, without starting the engine, and looks at both outlets of an
// event: the log file and the callback. SetUp opens the log in a temporary folder and points the
// callback at Received, so a test emits, then compares logged() with what was delivered. Changes
// to the session go through with_session_state(), and state_json() serves as the reference for
// state events. The tests of jstr() and ok_result() need none of this and call the functions
// directly.
struct Received {
  std::mutex m;
  std::vector<std::pair<int, std::string>> events;
  void add(int code, const std::string& json) {
    std::lock_guard<std::mutex> g(m);
    events.emplace_back(code, json);
  }
  size_t count(int code) {
    std::lock_guard<std::mutex> g(m);
    size_t n = 0;
    for (auto& e : events) n += e.first == code;
    return n;
  }
};

class Events : public ::testing::Test {
 protected:
  // The log has to be open before the first emit, as logged() reads the files that it writes.
  void SetUp() override {
    ovc::log_open(tmp_.path());
    app_.callback = [this](int code, const std::string& json) { got_.add(code, json); };
  }
  // "[tag] text" of every line logged so far.
  std::vector<std::string> logged() {
    std::vector<std::string> out;
    std::string all;
    for (const auto& e : fs::directory_iterator(tmp_.file("logs"))) all += testkit::slurp(e.path());
    size_t start = 0;
    // Lines end in CRLF, and the first 13 characters, which stand before the tag, are cut off. A
    // line of 30 characters thus yields its last 17. Text after the last line end isn't returned.
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
      out.push_back(all.substr(start + 13, end - start - 13));
    return out;
  }

  testkit::TempDir tmp_;
  // A separate instance and not ovc::app(), so every test begins with default state.
  ovc::App app_;
  Received got_;
};

}  // namespace

TEST(Jstr, EscapesControlsAndKeepsUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\n\r", R"("\t\n\r")"},
      {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ovc::jstr(c.in), c.out);
}

TEST(Jstr, InvalidUtf8BecomesReplacementCharacters) {
  // The UTF-8 form of U+FFFD. Each offending byte gets one of its own, so a three-byte surrogate
  // gives three.
  const std::string R = "\xef\xbf\xbd";
  // Decoding resumes at the very next byte after a bad one, so ordinary characters are never
  // swallowed: in the Latin-1 case the t between two bad bytes survives.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x80", R},                               // continuation byte as lead
      {"a\xffz", "a" + R + "z"},                 // never valid
      {"\xc0\xaf", R + R},                       // overlong lead bytes
      {"\xe0\x80\xaf", R + R + R},               // overlong three-byte
      {"\xed\xa0\x80", R + R + R},               // surrogate
      {"\xf4\x90\x80\x80", R + R + R + R},       // above U+10FFFF
      {"\xf5\x80", R + R},
      {"\xc3", R},                               // cut off at the end
      {"\xe2\x82", R + R},
      {"\xc3(", R + "("},                        // the next byte starts over
      {"\xe9t\xe9", R + "t" + R},                // Latin-1 file name
  };
  for (const Case& c : cases) EXPECT_EQ(ovc::jstr(c.in), "\"" + c.out + "\"") << testing::PrintToString(c.in);
}

TEST(Jstr, EveryByteSequenceDecodesStrictly) {
  std::vector<std::string> texts, inputs;
  std::string all;
  // Every byte value once, including NUL, in one string of 256 bytes.
  for (int b = 0; b < 256; ++b) all += char(b);
  inputs.push_back(all);
  // A fixed seed makes the sequences the same on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < 200; ++i) {
    std::string s;
    for (int k = 0; k < 40; ++k) {
      // Overflow is intended here: unsigned arithmetic wraps modulo 2^32 by definition.
      seed = seed * 1103515245 + 12345;
      // Takes the byte from bits 16 to 23, because the lowest bits of such a generator repeat
      // after a short period.
      s += char(seed >> 16);
    }
    inputs.push_back(s);
  }
  // Each result is placed as a value inside an object, so a quote that slipped through unescaped
  // would break the surrounding JSON as well.
  for (const auto& in : inputs) texts.push_back("{\"k\":" + ovc::jstr(in) + "}");
  auto decoded = testkit::strict_decode(texts);
  // Has to stop the test on a mismatch, since the loop below and its indexes rely on one result
  // per text.
  ASSERT_EQ(decoded.size(), texts.size());
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_NE(decoded[i], "ERROR") << i;
  // Valid text comes back exactly.
  EXPECT_EQ(testkit::strict_decode({ovc::jstr("a\"\\\t\x01 caf\xc3\xa9")})[0], R"("a\"\\\t\u0001 caf\u00e9")");
}

TEST(OkResult, Texts) {
  EXPECT_EQ(ovc::ok_result(true, ""), R"({"ok":true,"message":""})");
  // The message is escaped like any other string, so quotes in it can't end the JSON text early.
  EXPECT_EQ(ovc::ok_result(false, "No \"luck\""), R"({"ok":false,"message":"No \"luck\""})");
}

TEST_F(Events, EachCodeIsLoggedByItsRule) {
  // Codes 2, 3 and 5 are logged only once done is true, and code 8 here at -1 but not at 55. Code
  // 4 is cut down to the number of entries, where the negative id counts too. Codes 7 and 9 leave
  // no line.
  struct Case {
    int code;
    std::string json;
    const char* line;  // null: not logged
  } cases[] = {
      {2, R"({"auto":false,"done":false,"folder":"/m"})", nullptr},
      {2, R"({"auto":false,"done":true,"folder":""})", R"([scan] {"auto":false,"done":true,"folder":""})"},
      {3, R"({"done":false,"remaining":3})", nullptr},
      {3, R"({"done":true,"remaining":0})", R"([read] {"done":true,"remaining":0})"},
      {4, R"([{"id":1},{"id":2},{"id":-3}])", "[requests] 3 on the list"},
      {4, "[]", "[requests] 0 on the list"},
      {5, R"({"percent":40})", nullptr},
      {5, R"({"done":true,"ok":true})", R"([upload] {"done":true,"ok":true})"},
      {6, R"({"message":"Folder not found"})", R"([message] {"message":"Folder not found"})"},
      {7, R"({"now":null})", nullptr},
      {8, R"({"percent":55})", nullptr},
      {8, R"({"percent":-1,"error":""})", R"([update] {"percent":-1,"error":""})"},
      {9, "{}", nullptr},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    app_.emit(c.code, c.json);
    if (c.line) expected.push_back(c.line);
  }
  EXPECT_EQ(logged(), expected);
  // Logging and delivery are separate: an event kept out of the log must still arrive, unchanged
  // and in order.
  ASSERT_EQ(got_.events.size(), std::size(cases));  // every one reaches the callback
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got_.events[i].first, cases[i].code);
    EXPECT_EQ(got_.events[i].second, cases[i].json);
  }
}

TEST_F(Events, IdenticalStatesAreLoggedOnce) {
  app_.emit(1, R"({"a":1})");
  app_.emit(1, R"({"a":1})");
  app_.emit(1, R"({"a":2})");
  // The comparison is with the state logged last, not with all earlier ones. So the sequence 1, 1,
  // 2, 1 gives three lines, while the callback gets all four.
  app_.emit(1, R"({"a":1})");
  EXPECT_EQ(logged(), (std::vector<std::string>{R"([state] {"a":1})", R"([state] {"a":2})",
                                                R"([state] {"a":1})"}));
  EXPECT_EQ(got_.count(1), 4u);
}

TEST_F(Events, MessagesAndDirectDelivery) {
  app_.emit_message("Skipped /usr: \"That's a system folder, not music.\"\n");
  // Direct delivery skips the log even though it reaches the callback: three events arrive below,
  // but only the message has a line.
  app_.deliver(7, R"({"q":1})");
  app_.deliver_built(7, [] { return std::string(R"({"q":2})"); });
  // The newline at the end of the message is escaped, so the entry stays on one line of the log.
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          R"([message] {"message":"Skipped /usr: \"That's a system folder, not music.\"\n"})"}));
  ASSERT_EQ(got_.events.size(), 3u);
  EXPECT_EQ(got_.events[0].second,
            R"({"message":"Skipped /usr: \"That's a system folder, not music.\"\n"})");
  EXPECT_EQ(got_.events[2].second, R"({"q":2})");
}

TEST_F(Events, NoCallbackAndAThrowingCallbackAreHarmless) {
  app_.callback = nullptr;
  app_.emit(6, R"({"message":"x"})");
  // The exception has to be caught within the App, or it would end whichever thread happened to
  // emit the event.
  app_.callback = [](int, const std::string&) { throw std::runtime_error("receiver failed"); };
  EXPECT_NO_THROW(app_.emit(6, R"({"message":"y"})"));
  EXPECT_NO_THROW(app_.emit_built(1, [this] { return app_.state_json(); }));
  // One line each for x, y and the state: an event is logged even if its receiver is missing or
  // fails.
  EXPECT_EQ(logged().size(), 3u);
}

TEST_F(Events, StateObject) {
  EXPECT_EQ(app_.state_json(),
            R"({"signed_in":false,"user":"","name":"","base":"","dev":true,"connected":false,)"
            R"("app_status":0,"problem":"","problem_message":"","conn_error":"","offline_since":0,)"
            R"("remembered":false,"indexing":false,"uploading":false,"upload_due":0})");
  // The token makes signed_in true and the stored password makes remembered true. Only these two
  // flags may appear in the state.
  app_.with_session_state([&] {
    app_.session.user = "dj\xff";  // a name that isn't valid UTF-8 still decodes
    app_.session.token = "t0k";
    app_.session.name = "Club \"Night\"";
    app_.session.base = "https://x.invalid/";
    app_.session.dev = false;
    app_.session.remembered_password = "secret";
    app_.connected = true;
    app_.app_status = 2;
  });
  app_.indexing = true;
  app_.upload_due = 1767225600;
  const std::string s = app_.state_json();
  EXPECT_EQ(s,
            "{\"signed_in\":true,\"user\":\"dj\xef\xbf\xbd\",\"name\":\"Club \\\"Night\\\"\","
            "\"base\":\"https://x.invalid/\",\"dev\":false,\"connected\":true,\"app_status\":2,"
            "\"problem\":\"\",\"problem_message\":\"\",\"conn_error\":\"\",\"offline_since\":0,"
            "\"remembered\":true,\"indexing\":true,\"uploading\":false,\"upload_due\":1767225600}");
  // The state goes to the callback and into the log, so neither the password nor the token may be
  // part of it.
  EXPECT_EQ(s.find("secret"), std::string::npos);
  EXPECT_EQ(s.find("t0k"), std::string::npos);
  EXPECT_NE(testkit::strict_decode({s})[0], "ERROR");
}

TEST_F(Events, ProblemsAndTrouble) {
  app_.with_session_state([&] {
    app_.connected = true;
    app_.session.token = "tok";
  });
  app_.set_problem(ovc::Problem::taken_over, "Signed in elsewhere");
  app_.set_problem(ovc::Problem::taken_over, "Signed in elsewhere");
  // Setting the same problem with the same message again is no change, so the two calls make one
  // event.
  EXPECT_EQ(got_.count(1), 1u);
  std::int64_t first_offline;
  app_.with_session_state([&] {
    EXPECT_FALSE(app_.connected);
    EXPECT_GT(app_.offline_since, 0);
    // Kept to show further down that a second problem doesn't restart the offline time.
    first_offline = app_.offline_since;
    // Being taken over ends the connection but keeps the token, unlike a failed sign-in below.
    EXPECT_EQ(app_.session.token, "tok");
  });
  // A new message alone is enough for another event, even if the problem is the same.
  app_.set_problem(ovc::Problem::taken_over, "Another message");
  EXPECT_EQ(got_.count(1), 2u);
  app_.set_problem(ovc::Problem::signin_failed, "");
  EXPECT_EQ(got_.count(1), 3u);
  app_.with_session_state([&] {
    EXPECT_EQ(app_.session.token, "");  // a refused token is dropped
    EXPECT_EQ(app_.offline_since, first_offline);
  });
  EXPECT_NE(got_.events.back().second.find(R"("signed_in":false)"), std::string::npos);
  EXPECT_NE(got_.events.back().second.find(R"("problem":"signin_failed")"), std::string::npos);

  // Trouble while not connected and with the same text changes nothing.
  app_.server_trouble("Can't reach Ovalis");
  // The first trouble does send an event, because conn_error changes from empty to this text.
  EXPECT_EQ(got_.count(1), 4u);
  app_.server_trouble("Can't reach Ovalis");
  EXPECT_EQ(got_.count(1), 4u);
  app_.server_trouble("Can't reach Ovalis (timeout)");
  EXPECT_EQ(got_.count(1), 5u);
  app_.with_session_state([&] {
    // Connected again with the trouble text unchanged: the next call must still send an event,
    // since it is the connection that changes this time.
    app_.connected = true;
    EXPECT_EQ(app_.problem, ovc::Problem::signin_failed);  // trouble leaves the problem alone
  });
  app_.server_trouble("Can't reach Ovalis (timeout)");
  EXPECT_EQ(got_.count(1), 6u);
  // The payload delivered last must match the present state in full, not just carry the new text.
  EXPECT_EQ(got_.events.back().second, app_.state_json());
}

TEST_F(Events, StatesArriveInTheOrderOfTheirChanges) {
  // Whatever the interleaving, the last state delivered is the state after
  // the last change: no snapshot built earlier overtakes a later one.
  std::mutex m;
  std::string last;
  // Replaces the fixture's callback, so got_ stays empty in this test. The local mutex only guards
  // last and puts no order on the deliveries.
  app_.callback = [&](int code, const std::string& json) {
    std::lock_guard<std::mutex> g(m);
    if (code == 1) last = json;
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        // The ranges don't overlap (0 to 24, 100 to 124, 200 to 224, 300 to 324), so no two calls
        // of a round carry the same text and a stale state can't pass for the final one.
        for (int i = 0; i < 25; ++i) app_.server_trouble("trouble " + std::to_string(t * 100 + i));
      });
    for (auto& th : threads) th.join();
    std::lock_guard<std::mutex> g(m);
    // Which thread comes last is left open, so the comparison is with the state itself. A snapshot
    // built before the final change but delivered after it would differ here.
    ASSERT_EQ(last, app_.state_json()) << round;
  }
}
