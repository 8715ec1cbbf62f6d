// Fuzz bodies for the readers of what the service sends (request lines, the
// lines and "key=" fields of an answer, hexadecimal columns, the mapping of an
// HTTP answer, the sign-in answer) and of the plain text of session.dat. Each
// reader is checked against a plain reference written out here.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "service/http.h"
#include "service/tunedeck_client.h"

namespace fuzz {

inline void require_wire(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Gives -1 for anything that isn't a hexadecimal digit, so callers must test the sign before they
// combine two digits.
inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// strtoll clamped to [lo, hi]: what atoi/atoll read, without their overflow.
inline int64_t reference_decimal(std::string_view s, int64_t lo, int64_t hi) {
  // strtoll needs a terminated string and a view has no terminator, hence the copy. Text without
  // leading digits reads as 0, "12ab" as 12, and "99999999999" with the 32-bit limits as
  // 2147483647.
  std::string z(s.substr(0, s.find('\0')));
  long long v = std::strtoll(z.c_str(), nullptr, 10);
  return v < lo ? lo : v > hi ? hi : v;
}

// Keeps empty columns, so n tabs always give n + 1 columns and an empty line gives one empty
// column. The views point into the caller's text and must not outlive it.
inline std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> cols;
  for (;;) {
    size_t tab = line.find('\t');
    cols.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return cols;
    line.remove_prefix(tab + 1);
  }
}

inline void check_hex(std::string_view text) {
  std::string out = ovc::hex_decode(text);
  size_t n = out.size();
  // This has to come before the loop: it is what keeps the indexes 2 * i and 2 * i + 1 inside the
  // text.
  require_wire(2 * n <= text.size(), "hex: at most half the digits");
  for (size_t i = 0; i < n; ++i) {
    int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    require_wire(hi >= 0 && lo >= 0 && static_cast<unsigned char>(out[i]) == hi * 16 + lo, "hex: pair value");
  }
  // The length test comes first so that the two digit tests never read past the end. For "4a4" one
  // byte is decoded and 2 * 1 + 1 reaches the size 3, so the odd last digit may be left over.
  bool ended = 2 * n + 1 >= text.size() || hex_digit(text[2 * n]) < 0 || hex_digit(text[2 * n + 1]) < 0;
  require_wire(ended, "hex: stops only at a bad pair or the end");
}

inline void check_request_line(std::string_view line) {
  ovc::GuestRequest g;
  // A marker value: if it is still there after a refusal, the parser didn't write a partly read
  // line into the request.
  g.guest_id = "untouched";
  bool ok = ovc::wire::parse_request_line(line, g);
  std::vector<std::string_view> cols = split_tabs(line);
  // Columns past the eleventh don't cause a refusal, and the id follows atoll's reading, so "7x"
  // counts as 7 while an empty or wordy first column reads as 0 and drops the line.
  bool expect = cols.size() >= 11 && reference_decimal(cols[0], INT64_MIN, INT64_MAX) >= 1;
  require_wire(ok == expect, "request line: kept exactly when 11 columns and an id of 1 or more");
  if (!ok) {
    require_wire(g.guest_id == "untouched", "request line: a dropped line leaves the request alone");
    return;
  }
  require_wire(g.id >= 1, "request line: id");
  require_wire(g.id == reference_decimal(cols[0], INT64_MIN, INT64_MAX), "request line: id value");
  require_wire(g.time == reference_decimal(cols[1], INT64_MIN, INT64_MAX), "request line: time");
  require_wire(g.guest_id == cols[2] && g.guest_ip == cols[3] && g.file == cols[6], "request line: texts");
  require_wire(g.search_type == reference_decimal(cols[4], INT32_MIN, INT32_MAX), "request line: search type");
  require_wire(g.key == reference_decimal(cols[9], INT32_MIN, INT32_MAX), "request line: key");
  // These columns are compared with hex_decode's own result, so this only proves that the right
  // column reaches the right member; the decoding itself is tested by check_hex.
  require_wire(g.search_terms == ovc::hex_decode(cols[5]) && g.selfie == ovc::hex_decode(cols[7]) &&
                   g.name == ovc::hex_decode(cols[8]) && g.message == ovc::hex_decode(cols[10]),
               "request line: hexadecimal columns");
}

// The first line of the input beginning key "=" as field() must find it.
inline std::string reference_field(std::string_view body, std::string_view key) {
  std::vector<std::string> lines = ovc::wire::lines_of(body);
  // The first match wins even when its value is empty, so "msg=" and a missing msg both give "".
  // The size test comes first because it makes the index key.size() valid.
  for (const std::string& line : lines)
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
      return line.substr(key.size() + 1);
  return "";
}

// request lines, lines_of, field, hex_decode, the decimal readers and from_http.
inline void wire_one_input(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> lines = ovc::wire::lines_of(text);
  size_t feeds = 0;
  for (char c : text) feeds += c == '\n';
  // Empty input must therefore give one empty line, which is what makes lines[0] valid further
  // down. The exact count also keeps the position in the next loop from running past the end,
  // where compare would throw.
  require_wire(lines.size() == feeds + 1, "lines: one more than the line feeds");
  // Walks the text alongside the lines. For "a\r\nb" the first line ends at 1, the carriage return
  // moves the position to 2, the line feed to 3, and "b" must start there. Of two carriage returns
  // before a line feed, the first has to remain in the line.
  size_t at = 0;
  for (const std::string& line : lines) {
    require_wire(line.find('\n') == std::string::npos, "lines: no line feed inside");
    require_wire(text.compare(at, line.size(), line) == 0, "lines: each line is the text's");
    at += line.size();
    if (at < text.size() && text[at] == '\r') ++at;
    require_wire(at == text.size() || text[at] == '\n', "lines: at most one carriage return dropped");
    ++at;
  }

  for (const std::string& line : lines) {
    check_request_line(line);
    require_wire(ovc::wire::to_int64(line) == reference_decimal(line, INT64_MIN, INT64_MAX), "to_int64");
    require_wire(ovc::wire::to_int32(line) == reference_decimal(line, INT32_MIN, INT32_MAX), "to_int32");
  }
  check_hex(text);
  if (!lines.empty()) check_hex(lines[0]);

  // Taking the key from the input itself makes a match likely whenever the first line has an "=".
  // Without one, the whole line is the key.
  std::string key = lines[0].substr(0, lines[0].find('='));
  for (std::string_view k : {std::string_view("msg"), std::string_view(key)})
    require_wire(ovc::wire::field(text, k) == reference_field(text, k), "field");

  // The first two bytes choose the status, the rest is the body.
  static const int64_t statuses[] = {0, 200, 401, 409, 426, 404, 500, 503, 204, 302, 429, 999};
  ovc::HttpResult h;
  h.status = size >= 1 ? statuses[data[0] % (sizeof statuses / sizeof statuses[0])] : 0;
  // An odd second byte replaces the status with its own value, 1 to 255, which reaches statuses
  // the table lacks.
  if (size >= 2 && data[1] & 1) h.status = data[1];
  // With fewer than two bytes the start equals the size, which substr accepts, and the body is
  // empty.
  h.body = std::string(text.substr(size >= 2 ? 2 : size));
  h.error = h.status == 0 ? "network error" : "";
  ovc::ApiResult r = ovc::wire::from_http(h);
  require_wire(r.http_status == h.status, "from_http: status");
  if (h.status == 200) {
    require_wire(r.code == 0 && r.message.empty(), "from_http: 200");
  } else if (h.status == 0) {
    require_wire(r.code == 1 && r.message == h.error, "from_http: no answer");
  } else {
    // Every status other than 0 and 200 counts as a failure, including 204 and 302, which fall
    // under code 5.
    int want = h.status == 401 ? 2 : h.status == 409 ? 3 : h.status == 426 ? 4 : 5;
    require_wire(r.code == want, "from_http: code");
    require_wire(!r.message.empty() && r.message.size() <= 400, "from_http: a short message");
    std::string msg = reference_field(h.body, "msg");
    if (msg.empty()) {
      require_wire(r.message == "HTTP " + std::to_string(h.status), "from_http: HTTP and the status");
    } else {
      require_wire(msg.compare(0, r.message.size(), r.message) == 0, "from_http: the msg line's beginning");
      const size_t n = r.message.size();
      // In UTF-8 a byte of the form 10xxxxxx continues a character, so a cut right before one
      // would split it.
      const bool continues = n < msg.size() && (static_cast<unsigned char>(msg[n]) & 0xC0) == 0x80;
      // A character has at most four bytes, so backing up to its start costs at most three: a cut
      // at 400 inside one that began at 398 moves to 398. Exactly 400 is accepted in any case,
      // because malformed text may offer no start nearby.
      require_wire(n == msg.size() || n == 400 || (n >= 397 && !continues),
                   "from_http: cut only where it is long, and between characters when it can be");
    }
  }
}

// The sign-in answer: on success a token of 64 bytes and an https base whose
// first label is the name; otherwise nothing of a session at all.
inline void login_one_input(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Three of the seven entries are 200, so many inputs get as far as the reading of the body. Only
  // the first byte is spent on the status here.
  static const int64_t statuses[] = {200, 200, 200, 401, 426, 500, 0};
  ovc::HttpResult h;
  h.status = size >= 1 ? statuses[data[0] % (sizeof statuses / sizeof statuses[0])] : 200;
  h.body = std::string(text.substr(size >= 1 ? 1 : 0));
  h.error = h.status == 0 ? "Timeout was reached" : "";
  ovc::LoginResult r = ovc::wire::login_answer(h);
  if (r.code != 0) {
    require_wire(r.token.empty() && r.base.empty() && r.name.empty(), "login: no session on failure");
    // from_http turns a 401 into code 2, so the sign-in answer has to change that code before
    // returning it.
    require_wire(r.code != 2, "login: a 401 is a refusal, not a refused token");
    if (h.status == 200) require_wire(r.code == 7 && r.message == "unexpected sign-in answer", "login: unreadable");
    return;
  }
  require_wire(h.status == 200, "login: success only with 200");
  require_wire(r.token.size() == 64 && r.token == ovc::wire::field(h.body, "token"), "login: token");
  require_wire(r.base.compare(0, 8, "https://") == 0 && r.base == ovc::wire::field(h.body, "base"), "login: base");
  require_wire(r.base.size() <= 2048, "login: a base of an address's length");
  std::string host = r.base.substr(8, r.base.find_first_of("/?#:", 8) - 8);
  require_wire(!host.empty(), "login: a host");
  std::string rest = r.base.substr(8);
  require_wire(r.name == rest.substr(0, rest.find('.')), "login: name");
  require_wire(r.name.find('\n') == std::string::npos && r.token.find('\n') == std::string::npos,
               "login: single lines");
}

// The plain text of session.dat; whatever is accepted is saved back (as the
// engine writes it) into a text that reads the same.
inline void session_one_input(const uint8_t* data, size_t size) {
  std::string plain(reinterpret_cast<const char*>(data), size);
  ovc::App::Session s;
  s.user = "untouched";
  bool ok = ovc::parse_session_text(plain, s);
  size_t feeds = 0;
  for (char c : plain) feeds += c == '\n';
  // One line feed ends "v1" and seven more end the fields, so the last field must be terminated
  // too. Text after the eighth line feed doesn't cause a refusal.
  require_wire(ok == (feeds >= 8 && plain.compare(0, 3, "v1\n") == 0), "session: eight lines after v1");
  if (!ok) {
    require_wire(s.user == "untouched", "session: refused text leaves the session alone");
    return;
  }
  // The format has no escaping: a line feed inside one of these would shift every later field when
  // the saved text is read back.
  for (const std::string* f : {&s.user, &s.remembered_password, &s.token, &s.base, &s.name})
    require_wire(f->find('\n') == std::string::npos, "session: single lines");
  std::string again = "v1\n" + s.user + "\n" + s.remembered_password + "\n" + s.token + "\n" + s.base + "\n" +
                      s.name + "\n" + (s.dev ? "dev" : "live") + "\n" + std::to_string(s.last_ok) + "\n";
  // Stops before the mode and the time, which are kept as parsed values and may have been spelled
  // differently in the input; those two are checked only through the round trip.
  std::string head = "v1\n" + s.user + "\n" + s.remembered_password + "\n" + s.token + "\n" + s.base + "\n" + s.name + "\n";
  require_wire(plain.compare(0, head.size(), head) == 0, "session: the first six lines as they stand");
  // A fresh session, so that equal fields can only come from the rewritten text and not from the
  // first parse.
  ovc::App::Session t;
  require_wire(ovc::parse_session_text(again, t), "session: a saved session reads back");
  require_wire(t.user == s.user && t.remembered_password == s.remembered_password && t.token == s.token &&
                   t.base == s.base && t.name == s.name && t.dev == s.dev && t.last_ok == s.last_ok,
               "session: round trip");
}

}  // namespace fuzz
