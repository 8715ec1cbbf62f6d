// The service's plain-text answers and the transport's encodings, without a network.
#include <gtest/gtest.h>

#include <climits>

#include "service/http.h"
#include "service/tunedeck_client.h"

using namespace ovc;

// Each newline starts a new piece, so n newlines give n + 1 pieces and even "" gives one. A
// carriage return goes only when it ends a piece, and only one of them: "a\r\r\nb\r" gives "a\r"
// and "b", while "x\ry" stays whole.
TEST(Wire, LinesOfKeepsEmptyPiecesAndDropsOneCarriageReturn) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\r\nb\r", {"a\r", "b"}},
      {"\n\n", {"", "", ""}},
      {"x\ry\n", {"x\ry", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::lines_of(c.text), c.lines) << c.text;
}

// The key must begin the line and be followed at once by "=": "message=no" and "msg = spaced"
// don't match msg. The value runs from the first "=" to the line's end, so "a=b=c" gives "b=c". An
// empty first value still wins over a later one, and a caller can't tell it from a missing key.
TEST(Wire, FieldTakesTheFirstLineWithTheKey) {
  struct Case {
    const char* body;
    const char* key;
    const char* value;
  } cases[] = {
      {"token=abc\nbase=https://x", "base", "https://x"},
      {"msg=first\nmsg=second\n", "msg", "first"},
      {"msg=\nmsg=second\n", "msg", ""},
      {"message=no\nmsg=yes\r\n", "msg", "yes"},
      {"msg = spaced\n", "msg", ""},
      {"a=b=c", "a", "b=c"},
      {"nothing here", "msg", ""},
      {"", "msg", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::field(c.body, c.key), c.value) << c.body;
}

// What was decoded before the bad pair is kept and nothing after it is tried: "4a6g" gives "J",
// but "zz4a" gives "". A single digit left at the end is dropped, as in "4a6".
TEST(Wire, HexDecodeStopsAtTheFirstBadPair) {
  struct Case {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"4a6f", "Jo"}, {"4a6", "J"},   {"4A6F", "Jo"},  {"zz4a", ""},
      {"4a zz", "J"}, {"", ""},       {"c3a9", "\xc3\xa9"}, {"4a6g", "J"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_decode(c.text), c.decoded) << c.text;
}

// Status 0 stands for a request that got no HTTP answer, so the message is the transport's own
// error. For the other failures it is the body's msg, or "HTTP " and the status when msg is
// missing or empty. Success is 200 here, not the whole 2xx range: 204 gives code 5.
TEST(Wire, FromHttpMapsEveryStatus) {
  struct Case {
    int64_t status;
    const char* body;
    const char* error;
    int32_t code;
    const char* message;
  } cases[] = {
      {200, "anything", "", 0, ""},
      {0, "", "Timeout was reached", 1, "Timeout was reached"},
      {401, "msg=Please sign in\n", "", 2, "Please sign in"},
      {409, "", "", 3, "HTTP 409"},
      {426, "msg=Too old\n", "", 4, "Too old"},
      {500, "oops", "", 5, "HTTP 500"},
      {204, "", "", 5, "HTTP 204"},
      {404, "msg=\n", "", 5, "HTTP 404"},
  };
  for (const Case& c : cases) {
    HttpResult h;
    h.status = c.status;
    h.body = c.body;
    h.error = c.error;
    // These are the same in each case, success or failure, to show that they are carried over
    // whatever the status is.
    h.retry_after = 17;
    h.songlist_id = "sl-1";
    ApiResult r = wire::from_http(h);
    EXPECT_EQ(r.code, c.code) << c.status;
    EXPECT_EQ(r.message, c.message) << c.status;
    EXPECT_EQ(r.http_status, c.status);
    EXPECT_EQ(r.retry_after, 17);
    EXPECT_EQ(r.songlist_id, "sl-1");
  }
}

// Leading blanks and one sign are accepted, and reading stops at the first character that isn't a
// digit. Text without digits gives 0, which a caller can't tell from a real "0".
TEST(Wire, DecimalsReadLikeAtoiButSaturate) {
  EXPECT_EQ(wire::to_int32("  42x"), 42);
  EXPECT_EQ(wire::to_int32("-7"), -7);
  EXPECT_EQ(wire::to_int32("+3"), 3);
  EXPECT_EQ(wire::to_int32("x1"), 0);
  EXPECT_EQ(wire::to_int32(""), 0);
  EXPECT_EQ(wire::to_int32("99999999999"), INT32_MAX);
  EXPECT_EQ(wire::to_int32("-99999999999"), INT32_MIN);
  // The limits themselves must come through exactly, so saturation may only begin one step
  // further, as with 9223372036854775808 below.
  EXPECT_EQ(wire::to_int32("2147483647"), INT32_MAX);
  EXPECT_EQ(wire::to_int32("-2147483648"), INT32_MIN);
  EXPECT_EQ(wire::to_int64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(wire::to_int64("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(wire::to_int64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(wire::to_int64("-99999999999999999999999"), INT64_MIN);
  EXPECT_EQ(wire::to_int64("\t 123 456"), 123);
}

// The columns for search terms, selfie, name and message arrive as hex ("4a6f" is "Jo", "6869" is
// "hi"), while the file name is plain text. A twelfth column is ignored.
TEST(Wire, RequestLinesNeedElevenColumnsAndAnIdOfOneOrMore) {
  GuestRequest g;
  ASSERT_TRUE(wire::parse_request_line(
      "12\t1700000000\tguest-1\t10.0.0.1\t3\t4a6f\tsong.mp3\t2f612f622e6d7033\t416e6e\t-2\t6869\textra", g));
  EXPECT_EQ(g.id, 12);
  EXPECT_EQ(g.time, 1700000000);
  EXPECT_EQ(g.guest_id, "guest-1");
  EXPECT_EQ(g.guest_ip, "10.0.0.1");
  EXPECT_EQ(g.search_type, 3);
  EXPECT_EQ(g.search_terms, "Jo");
  EXPECT_EQ(g.file, "song.mp3");
  EXPECT_EQ(g.selfie, "/a/b.mp3");
  EXPECT_EQ(g.name, "Ann");
  EXPECT_EQ(g.key, -2);
  EXPECT_EQ(g.message, "hi");

  // A trailing tab makes an empty eleventh column.
  ASSERT_TRUE(wire::parse_request_line("5\t0\tg\t\t0\t\t\t\t\t0\t", g));
  EXPECT_EQ(g.id, 5);
  EXPECT_EQ(g.message, "");

  // "x" is dropped by the same rule as "0", since text without digits reads as 0. The last line
  // has nine tabs and so ten columns; one more tab would make it valid.
  const char* dropped[] = {
      "0\t0\tg\t\t0\t\t\t\t\t0\t",        // id 0
      "-4\t0\tg\t\t0\t\t\t\t\t0\t",       // negative id
      "x\t0\tg\t\t0\t\t\t\t\t0\t",        // no digits
      "5\t0\tg\t\t0\t\t\t\t\t0",          // ten columns
  };
  for (const char* line : dropped) EXPECT_FALSE(wire::parse_request_line(line, g)) << line;

  // An id beyond 64 bits saturates instead of wrapping to a negative one.
  ASSERT_TRUE(wire::parse_request_line("99999999999999999999\t0\tg\t\t0\t\t\t\t\t0\t", g));
  EXPECT_EQ(g.id, INT64_MAX);
}

// Escaping works byte by byte with upper-case hex, so a two-byte UTF-8 letter becomes two escapes.
// A space becomes %20, not "+", and a real "+" becomes %2B.
TEST(Wire, FormEscapeKeepsOnlyUnreservedBytes) {
  EXPECT_EQ(form_escape("a b&c"), "a%20b%26c");
  EXPECT_EQ(form_escape("-._~AZaz09"), "-._~AZaz09");
  EXPECT_EQ(form_escape("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(form_escape("+=/%"), "%2B%3D%2F%25");
  // The length is given because the text starts with a NUL, which would otherwise make it empty.
  EXPECT_EQ(form_escape(std::string("\0\n", 2)), "%00%0A");
  EXPECT_EQ(form_escape(""), "");
}

// The clock is passed in, so a date gives a fixed result: 22:13:30 less 22:13:20 is 10 seconds.
// Dates in the past give 0, never a negative wait. Unlike to_int32, the whole text has to fit:
// "12a" is 0, not 12, and so is a date with a full weekday name or without GMT.
TEST(Wire, RetryAfterTakesSecondsOrADate) {
  const std::time_t now = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
  struct Case {
    const char* value;
    int64_t seconds;
  } cases[] = {
      {"120", 120},
      {"0", 0},
      {"", 0},
      {"soon", 0},
      {"-5", 0},
      {"12a", 0},
      {"99999999999999999999", INT64_MAX},
      {"Tue, 14 Nov 2023 22:13:30 GMT", 10},
      {"Wed, 15 Nov 2023 22:13:20 GMT", 86400},
      {"Tue, 14 Nov 2023 22:13:10 GMT", 0},
      {"Tue, 14 Nov 2023 22:13:30", 0},
      {"Tue, 14 Foo 2023 22:13:30 GMT", 0},
      {"Tuesday, 14 Nov 2023 22:13:30 GMT", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_after_seconds(c.value, now), c.seconds) << c.value;
}
