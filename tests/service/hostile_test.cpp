// The transport and the protocol client against a service that answers
// garbage: random bytes, endless and huge bodies, lines of 10 MB, bad hex,
// absurd numbers, missing fields, a drip of bytes, resets and redirect loops.
// Every call must end, in bounded memory, with a result the engine can show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "service/http.h"
#include "service/tunedeck_client.h"
#include "support/standin.h"
#include "support/testkit.h"

using namespace ovc;
using testkit::FormFields;
using testkit::Standin;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

const std::string kBase = Standin::base_of("mydj");

// What a capped transfer may add to the peak memory: the 16 MiB body, what is
// read from it, and a sanitizer's quarantine of freed blocks. Without the caps
// these answers cost from 300 MiB to gigabytes.
constexpr long kBoundedMib = 160;

// Peak resident memory of this process since the last reset, in MiB.
void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
long peak_memory_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

class Hostile : public testkit::StandinSuite {
 protected:
  // A client signed in at the stand-in, as the engine's threads hold one.
  TunedeckClient signed_in() {
    TunedeckClient c(false);
    LoginResult r = c.login("dj", "pw", "machine-1");
    EXPECT_EQ(r.code, 0) << r.message;
    return c;
  }
};

TEST_F(Hostile, BodiesInMemoryStopAtTheCapWhateverTheServerSends) {
  // Without a cap, a body that never ends fills the memory until the time-out.
  standin->point_transport(100);  // 30 s become 3 s
  struct Case {
    const char* name;
    FormFields fault;
  } cases[] = {
      {"endless, no length", {{"endless", "1"}, {"repeat", "0123456789abcdef"}}},
      {"40 MB with a length", {{"repeat", "REQUESTS:"}, {"count", "5000000"}}},
      {"one line of 20 MB", {{"body", "DAYSLEFT:1\nREQUESTS:1|2\n"}, {"repeat", "41"}, {"count", "10000000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin->fault("path:/big", c.fault);
    standin->fault("path:/rudezovave", c.fault);
    Http http;
    reset_peak_memory();
    const long before = peak_memory_mib();
    auto t0 = Clock::now();
    HttpResult r = http.get(kBase + "/big", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "answer too large");
    EXPECT_EQ(r.body, "");
    r = http.post_form(kBase + "/rudezovave", {{"action", "getrequests"}}, 30);
    EXPECT_EQ(r.error, "answer too large");
    EXPECT_LT(seconds_since(t0), 2.5);
    EXPECT_LT(peak_memory_mib() - before, kBoundedMib) << "peak " << peak_memory_mib() << " MiB, before " << before;
  }

  // Just below the cap still arrives whole, and downloads are not capped.
  standin->fault("path:/big", {{"repeat", "x"}, {"count", std::to_string((16 << 20) - 1)}});
  Http http;
  EXPECT_EQ(http.get(kBase + "/big", true).body.size(), size_t{16 << 20} - 1);
  standin->fault("path:/pkg", {{"repeat", "0123456789abcdef"}, {"count", "2000000"}});
  uint64_t got = 0;
  HttpResult r = http.download(kBase + "/pkg", [&](const char*, size_t n) { return (got += n), true; }, {});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(got, 32000000u);
}

TEST_F(Hostile, BrokenAnswersEndAsFailuresWithoutABody) {
  standin->point_transport(50);  // 30 s become 1.5 s
  struct Case {
    const char* name;
    FormFields fault;
    const char* error;  // "" any text
  } cases[] = {
      {"random bytes instead of HTTP", {{"raw", "1"}, {"random", "4096"}}, ""},
      {"a status line of nonsense", {{"raw", "1"}, {"body", "HTTP/1.1 99999999999999 OK\r\n\r\nhello"}}, ""},
      {"a negative length", {{"raw", "1"}, {"body", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"}}, ""},
      {"chunks of bad hex",
       {{"raw", "1"}, {"body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\nhello\r\n0\r\n\r\n"}}, ""},
      {"a chunk of 2^64 bytes",
       {{"raw", "1"},
        {"body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFF\r\nhello\r\n"}},
       ""},
      {"a reset in the middle of the body",
       {{"repeat", "abcdefgh"}, {"count", "100000"}, {"partial", "300000"}, {"reset", "1"}}, ""},
      {"a length the body never reaches", {{"body", "abc"}, {"partial", "3"}}, "Timeout was reached"},
      {"one byte now and then", {{"body", "DAYSLEFT:1\n"}, {"drip", "0.3"}}, "Timeout was reached"},
      {"300 KB of header lines", {{"headers", "5000"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin->fault("path:/bad", c.fault);
    Http http;
    auto t0 = Clock::now();
    HttpResult r = http.get(kBase + "/bad", true);
    EXPECT_EQ(r.status, 0) << r.body.substr(0, 100);
    if (*c.error) EXPECT_EQ(r.error, c.error);
    else EXPECT_NE(r.error, "");
    EXPECT_EQ(r.body, "");
    EXPECT_LT(seconds_since(t0), 3.0);
  }
}

TEST_F(Hostile, RedirectLoopsOfEveryKindEnd) {
  standin->fault("path:/a", {{"status", "302"}, {"redirect", kBase + "/b"}}, 0);
  standin->fault("path:/b", {{"status", "307"}, {"redirect", "/a"}, {"body", "moved"}}, 0);
  standin->fault("path:/c", {{"status", "301"}, {"redirect", kBase + "/c"}, {"repeat", "x"}, {"count", "1000000"}}, 0);
  Http http;
  for (const char* path : {"/a", "/c"}) {
    standin->clear_records();
    auto t0 = Clock::now();
    HttpResult r = http.post_form(kBase + path, {{"a", "1"}}, 30);
    EXPECT_EQ(r.status, 0) << path;
    EXPECT_NE(r.error, "") << path;
    EXPECT_LE(standin->records().size(), 16u) << path;
    EXPECT_LT(seconds_since(t0), 5.0) << path;
  }
}

TEST_F(Hostile, TheStopFlagEndsDripsAndEndlessBodiesPromptly) {
  struct Case {
    const char* name;
    FormFields fault;
  } cases[] = {
      {"drip", {{"repeat", "x"}, {"count", "1000"}, {"drip", "1"}}},
      {"endless", {{"endless", "1"}, {"repeat", "x"}}},
      {"headers, then nothing", {{"body", "abcdef"}, {"partial", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin->fault("path:/slow", c.fault, 0);
    Http http;
    std::atomic<bool> stop{false};
    http.stop = &stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
    });
    auto t0 = Clock::now();
    HttpResult r = http.download(kBase + "/slow", [](const char*, size_t) { return true; }, {});
    stopper.join();
    EXPECT_EQ(r.error, "stopped");
    EXPECT_LT(seconds_since(t0), 1.0);
  }
}

TEST_F(Hostile, SignInAnswersOfGarbageAreRefusedWithShortTexts) {
  standin->point_transport(50);
  const std::string ten_mb_msg = "msg=" + std::string(10 << 20, 'w');
  struct Case {
    const char* name;
    FormFields fault;
    int code;
    std::string trouble;  // trouble_text of the result; "" when only its length matters
  } cases[] = {
      {"random bytes", {{"random", "5000"}}, 7,
       "Ovalis's server sent an answer the app doesn't understand (unexpected sign-in answer)"},
      {"a token but no base", {{"body", "token=" + std::string(64, 'a') + "\n"}}, 7, ""},
      {"a base but a token of 10 MB",
       {{"body", "base=https://mydj.tunedeck.test\ntoken="}, {"repeat", "t"}, {"count", "10000000"}}, 7, ""},
      {"a token and a base of 10 MB",
       {{"body", "token=" + std::string(64, 'a') + "\nbase=https://mydj.tunedeck.test/"}, {"repeat", "b"},
        {"count", "10000000"}},
       7, ""},
      {"a token and a base just too long",
       {{"body", "token=" + std::string(64, 'a') + "\nbase=https://mydj.tunedeck.test/" + std::string(2049 - 27, 'b')}},
       7, ""},
      {"a refusal with a line of 10 MB", {{"status", "401"}, {"body", ten_mb_msg}}, 5, ""},
      {"a server error of random bytes", {{"status", "503"}, {"random", "5000"}}, 5,
       "Ovalis's server isn't answering properly (HTTP 503)"},
      {"no end", {{"endless", "1"}, {"repeat", "token=x\n"}}, 1, "Can't reach Ovalis (answer too large)"},
      {"a drip", {{"body", "token=abc"}, {"drip", "0.3"}}, 1, "Can't reach Ovalis (Timeout was reached)"},
      {"a reset", {{"repeat", "token=x\n"}, {"count", "100000"}, {"partial", "5000"}, {"reset", "1"}}, 1, ""},
      {"a redirect loop", {{"status", "307"}, {"redirect", "/api/pc/login"}}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin->command("reset");
    standin->fault("login", c.fault, 0);
    TunedeckClient client(false);
    LoginResult r = client.login("dj", "pw", "machine-1");
    EXPECT_EQ(r.code, c.code) << r.message.substr(0, 100);
    EXPECT_EQ(r.token, "");
    EXPECT_EQ(client.session.token, "");
    EXPECT_EQ(client.http.token, "");
    const std::string text = trouble_text(r);
    if (!c.trouble.empty()) {
      EXPECT_EQ(text, c.trouble);
    }
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 500u);
  }

  // An address of 2048 bytes is still one.
  standin->command("reset");
  standin->fault("login", {{"body", "token=" + std::string(64, 'a') + "\nbase=https://mydj.tunedeck.test/" +
                                        std::string(2048 - 27, 'b') + "\n"}});
  TunedeckClient client(false);
  EXPECT_EQ(client.login("dj", "pw", "machine-1").code, 0);
  EXPECT_EQ(client.session.base.size(), 2048u);
}

TEST_F(Hostile, RequestAnswersOfGarbage) {
  standin->point_transport(50);
  TunedeckClient client = signed_in();
  const std::string head = "DAYSLEFT:365\nREQUESTS:3|1\n";
  struct Case {
    const char* name;
    FormFields fault;
    int code;
    size_t requests;
  } cases[] = {
      {"random bytes", {{"random", "100000"}}, 7, 0},
      {"nothing but line feeds", {{"body", head}, {"repeat", "\n"}, {"count", "16000000"}}, 0, 0},
      {"one line of tabs", {{"body", head + "5"}, {"repeat", "\t"}, {"count", "10000000"}}, 0, 1},
      {"a marker line of 10 MB", {{"body", "DAYSLEFT:"}, {"repeat", "9"}, {"count", "10000000"}}, 7, 0},
      {"no requests line, random bytes after the marker", {{"body", "DAYSLEFT:1\n"}, {"random", "3000"}}, 7, 0},
      {"the service refusing at length", {{"body", "ERROR: "}, {"repeat", "e"}, {"count", "10000000"}}, 6, 0},
      {"a refusal of 10 MB", {{"status", "404"}, {"body", "msg="}, {"repeat", "m"}, {"count", "10000000"}}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin->fault("getrequests", c.fault);
    reset_peak_memory();
    const long before = peak_memory_mib();
    RequestList list = client.get_requests();
    EXPECT_EQ(list.code, c.code) << list.message.substr(0, 100);
    EXPECT_EQ(list.requests.size(), c.requests);
    // Nothing but the body itself (16 MB at most) and what is kept of it.
    EXPECT_LT(peak_memory_mib() - before, kBoundedMib) << "peak " << peak_memory_mib() << " MiB, before " << before;
    const std::string text = trouble_text(list);
    EXPECT_LE(text.size(), 1000u);
    if (c.code != 0) {
      EXPECT_FALSE(text.empty());
    }
  }

  // Between lines of garbage a good request still comes through whole, even
  // one whose message is 5 MB; bad hex, absurd numbers and missing columns
  // are read as far as they go or dropped.
  const std::string big_message(5000000, 'A');
  std::string body = head;
  body += "garbage without tabs\n";
  body += "1\t-99999999999999999999\tg1\tip\t99999999999\tzz41\tf\t4a6\t\t-7\t41zz42\n";
  body += "2\t0\tg2\t\t1\t\t\t\t\t0\t";
  for (size_t i = 0; i < big_message.size(); ++i) body += "41";
  body += "\n-3\t0\tg3\t\t1\t\t\t\t\t0\t\n";
  body += "99999999999999999999\t1\tg4\t\t1\t\t\t\t\t99999999999999\t\r\n";
  body += "4\t0\tg5\t\t1\t\t\t\t\t0\n";  // ten columns
  body += std::string(1000, '\t') + "\n";
  standin->fault("getrequests", {{"body", body}});
  RequestList list = client.get_requests();
  ASSERT_EQ(list.code, 0) << list.message;
  EXPECT_EQ(list.request_status, 1);
  ASSERT_EQ(list.requests.size(), 3u);
  const GuestRequest& odd = list.requests[0];
  EXPECT_EQ(odd.id, 1);
  EXPECT_EQ(odd.time, INT64_MIN);
  EXPECT_EQ(odd.search_type, INT32_MAX);
  EXPECT_EQ(odd.search_terms, "");
  EXPECT_EQ(odd.selfie, "J");
  EXPECT_EQ(odd.key, -7);
  EXPECT_EQ(odd.message, "A");
  EXPECT_EQ(list.requests[1].id, 2);
  EXPECT_TRUE(list.requests[1].message == big_message);
  EXPECT_EQ(list.requests[2].id, INT64_MAX);
  EXPECT_EQ(list.requests[2].key, INT32_MAX);
}

TEST_F(Hostile, TextsOfTheServiceAreCutToTheirBeginning) {
  TunedeckClient client = signed_in();
  // A refusal's "msg" line and an action's two "ERROR:" lines, megabytes
  // each, would otherwise go whole into the state, every state event and the log.
  const std::string long_line(6 << 20, 'x');
  standin->fault("setstatus", {{"status", "403"}, {"body", "msg=Refused " + long_line + "\n"}});
  ApiResult r = client.set_status(1);
  EXPECT_EQ(r.code, 5);
  EXPECT_TRUE(r.message == "Refused " + long_line.substr(0, 392)) << r.message.size();

  standin->fault("setstatus", {{"body", "ERROR: " + long_line + "\nsecond " + long_line + "\n"}});
  r = client.set_status(1);
  EXPECT_EQ(r.code, 6);
  EXPECT_TRUE(r.message == "ERROR: " + long_line.substr(0, 393) + " second " + long_line.substr(0, 393))
      << r.message.size();

  // The cut never splits a character: 399 bytes of x, then a two-byte letter.
  standin->fault("setstatus", {{"status", "403"}, {"body", "msg=" + std::string(399, 'x') + "\xc3\xa9tc\n"}});
  r = client.set_status(1);
  EXPECT_TRUE(r.message == std::string(399, 'x')) << r.message.size();

  // Short texts stay as they are.
  standin->fault("setstatus", {{"body", "ERROR: locked\nfor a while\n"}});
  EXPECT_EQ(client.set_status(1).message, "ERROR: locked for a while");
}

TEST_F(Hostile, ThePollFlagOfGarbageIsUnknown) {
  standin->point_transport(50);
  TunedeckClient client = signed_in();
  const FormFields faults[] = {
      {{"random", "1000"}},
      {{"endless", "1"}, {"repeat", "OK"}},
      {{"raw", "1"}, {"random", "1000"}},
      {{"body", "OK"}, {"drip", "1"}},
      {{"status", "302"}, {"redirect", "/ovc/mydj.txt"}},
  };
  for (const FormFields& f : faults) {
    standin->fault("flag", f, 0);
    EXPECT_EQ(client.poll_flag(), 2);
    standin->command("reset");
  }
}

}  // namespace
