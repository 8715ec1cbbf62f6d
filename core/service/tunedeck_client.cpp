#include "service/tunedeck_client.h"

#include <climits>

namespace ovc {

namespace {

constexpr int64_t kUploadSeconds = 600;
// Version of the protocol this program speaks, sent at sign-in.
constexpr const char* kProtocolVersion = "2336";

bool begins(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string first_bytes(const std::string& body, size_t n) { return body.substr(0, n); }

// The service's own texts ("msg" lines, "ERROR:" lines) reach the DJ, the
// state and the log; a line can be as long as the whole answer, so only its
// beginning is kept, cut at a character boundary.
constexpr size_t kShownBytes = 400;
constexpr size_t kMaxBaseBytes = 2048;

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string shown(std::string_view text) {
  if (text.size() <= kShownBytes) return std::string(text);
  size_t cut = kShownBytes;
  // A character is at most four bytes; a longer run is no UTF-8 to keep whole.
  for (int i = 0; i < 3 && continues_character(text[cut]); ++i) --cut;
  if (continues_character(text[cut])) cut = kShownBytes;
  return std::string(text.substr(0, cut));
}

// Walks the lines of a text as lines_of splits them without copying them:
// an answer of nothing but line feeds would otherwise cost a string a byte.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  bool next(std::string_view& line) {
    if (done_) return false;
    size_t lf = rest_.find('\n');
    line = rest_.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lf == std::string_view::npos) done_ = true;
    else rest_.remove_prefix(lf + 1);
    return true;
  }
  // The line last read was the text after the last line feed.
  bool done() const { return done_; }

 private:
  std::string_view rest_;
  bool done_ = false;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads as strtoll does but clamps at the given bounds.
int64_t read_decimal(std::string_view s, int64_t lo, int64_t hi) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int d = s[i] - '0';
    if (negative) {
      n = n < (lo + d) / 10 ? lo : n * 10 - d;
    } else {
      n = n > (hi - d) / 10 ? hi : n * 10 + d;
    }
  }
  return n;
}

// The host of an https address: up to the first "/", "?", "#" or ":".
std::string_view host_of(std::string_view base) {
  std::string_view rest = base.substr(8);
  return rest.substr(0, rest.find_first_of("/?#:"));
}

}  // namespace

std::string hex_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = hex_value(text[i]);
    int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

namespace wire {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    size_t lf = text.find('\n');
    std::string_view piece = text.substr(0, lf);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string field(std::string_view body, std::string_view key) {
  // The empty piece after a final line feed never holds "key=".
  LineReader reader(body);
  std::string_view line;
  while (reader.next(line)) {
    if (line.size() > key.size() && begins(line, key) && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
  }
  return "";
}

ApiResult from_http(const HttpResult& r) {
  ApiResult a;
  a.http_status = r.status;
  a.retry_after = r.retry_after;
  a.songlist_id = r.songlist_id;
  if (r.status == 200) return a;
  if (r.status == 0) {
    a.code = kApiNoAnswer;
    a.message = r.error;
    return a;
  }
  a.message = shown(field(r.body, "msg"));
  if (a.message.empty()) a.message = "HTTP " + std::to_string(r.status);
  switch (r.status) {
    case 401: a.code = kApiTokenRefused; break;
    case 426: a.code = kApiTooOld; break;
    case 409: a.code = kApiTakenOver; break;
    default: a.code = kApiHttpStatus; break;
  }
  return a;
}

int32_t to_int32(std::string_view s) {
  return static_cast<int32_t>(read_decimal(s, INT32_MIN, INT32_MAX));
}

int64_t to_int64(std::string_view s) { return read_decimal(s, INT64_MIN, INT64_MAX); }

LoginResult login_answer(const HttpResult& h) {
  LoginResult r;
  static_cast<ApiResult&>(r) = from_http(h);
  if (r.code == kApiTokenRefused) r.code = kApiHttpStatus;  // at sign-in a 401 means a wrong user or password
  if (r.code != kApiOk) return r;

  std::string token = field(h.body, "token");
  std::string base = field(h.body, "base");
  // "https://" alone has no host to send anything to. The base goes into the
  // state, every state event and its log line, and every address: one of
  // megabytes is no address the service means.
  if (token.size() != 64 || base.size() < 8 || base.size() > kMaxBaseBytes || !begins(base, "https://") ||
      host_of(base).empty()) {
    r.code = kApiUnreadable;
    r.message = "unexpected sign-in answer";
    return r;
  }
  std::string_view rest = std::string_view(base).substr(8);
  r.token = token;
  r.base = base;
  r.name = std::string(rest.substr(0, rest.find('.')));
  return r;
}

bool parse_request_line(std::string_view line, GuestRequest& out) {
  // Columns after the eleventh are never read, so they are never split off:
  // a line of nothing but tabs costs no memory.
  std::string_view cols[11];
  size_t n = 0;
  for (; n < 11; ++n) {
    size_t tab = line.find('\t');
    cols[n] = line.substr(0, tab);
    if (tab == std::string_view::npos) {
      ++n;
      break;
    }
    line.remove_prefix(tab + 1);
  }
  if (n < 11) return false;
  GuestRequest g;
  g.id = to_int64(cols[0]);
  if (g.id < 1) return false;
  g.time = to_int64(cols[1]);
  g.guest_id = cols[2];
  g.guest_ip = cols[3];
  g.search_type = to_int32(cols[4]);
  g.search_terms = hex_decode(cols[5]);
  g.file = cols[6];
  g.selfie = hex_decode(cols[7]);
  g.name = hex_decode(cols[8]);
  g.key = to_int32(cols[9]);
  g.message = hex_decode(cols[10]);
  out = std::move(g);
  return true;
}

}  // namespace wire

using wire::from_http;

TunedeckClient::TunedeckClient(bool use_test) : use_test(use_test) {}

std::string TunedeckClient::login_url() const {
  return std::string("https://") + (use_test ? OVC_TEST_HOST : OVC_PRODUCTION_HOST) + "/api/pc/login";
}

void TunedeckClient::use_session(const Session& s) {
  session = Session{};
  session.token = s.token;
  session.base = s.base;
  session.name = s.name;
  session.dev = use_test;
  http.token = s.token;
}

LoginResult TunedeckClient::login(const std::string& user, const std::string& password,
                                  const std::string& pcid) {
  http.token.clear();
  HttpResult h = http.post_form(login_url(),
                                {{"username", user},
                                 {"password", password},
                                 {"pcid", pcid},
                                 {"ver", kProtocolVersion},
                                 {"app", kAppId}},
                                call_seconds);
  LoginResult r = wire::login_answer(h);
  if (r.code == kApiOk) {
    Session s;
    s.token = r.token;
    s.base = r.base;
    s.name = r.name;
    use_session(s);
  }
  return r;
}

int32_t TunedeckClient::poll_flag() {
  if (session.base.empty()) return 2;
  ++poll_count;
  HttpResult h = http.get(session.base + "/ovc/" + session.name + ".txt?t=" + std::to_string(poll_count), true);
  if (h.status == 200 && begins(h.body, "OK")) return 1;
  if ((h.status == 200 && begins(h.body, "NO")) || h.status == 404) return 0;
  return 2;
}

ApiResult TunedeckClient::action(const std::string& name, const Http::Fields& fields,
                                 std::string* out_body) {
  Http::Fields form;
  form.reserve(fields.size() + 3);
  form.emplace_back("action", name);
  form.insert(form.end(), fields.begin(), fields.end());
  form.emplace_back("np", "");
  form.emplace_back("kp", "0");
  HttpResult h = http.post_form(session.base + "/rudezovave", form, call_seconds);
  ApiResult r = from_http(h);
  if (r.code != kApiOk) return r;

  LineReader reader(h.body);
  std::string_view first, second;
  reader.next(first);
  if (begins(first, "ERROR:")) {
    r.code = kApiRefused;
    r.message = shown(first);
    // A line feed that ends the answer makes an empty last line, so a one-line
    // refusal ending in a line feed still gets the joining space.
    if (reader.next(second)) r.message += " " + shown(second);
  } else if (begins(first, "DAYSLEFT:")) {
    if (out_body) *out_body = std::move(h.body);
  } else {
    r.code = kApiUnreadable;
    r.message = first_bytes(h.body, 200);
  }
  return r;
}

RequestList TunedeckClient::get_requests() {
  RequestList list;
  std::string body;
  static_cast<ApiResult&>(list) = action("getrequests", {}, &body);
  if (list.code != kApiOk) return list;

  LineReader reader(body);
  std::string_view line;
  reader.next(line);  // the marker line, read by action()
  if (!reader.next(line) || !begins(line, "REQUESTS:")) {
    list.code = kApiUnreadable;
    list.message = "no REQUESTS line";
    return list;
  }
  std::string_view counts = line.substr(9);
  size_t bar = counts.find('|');
  list.request_status = bar == std::string_view::npos ? 0 : wire::to_int32(counts.substr(bar + 1));
  while (reader.next(line)) {
    if (line.empty()) continue;
    GuestRequest g;
    if (wire::parse_request_line(line, g)) list.requests.push_back(std::move(g));
  }
  return list;
}

ApiResult TunedeckClient::set_status(int32_t status) {
  return action("setstatus", {{"status", std::to_string(status)}}, nullptr);
}

ApiResult TunedeckClient::delete_request(int64_t id) {
  return action("deleterequest", {{"rid", std::to_string(id)}}, nullptr);
}

ApiResult TunedeckClient::reply(const std::string& guest_id, const std::string& text) {
  return action("reply", {{"uid", guest_id}, {"msg", text}}, nullptr);
}

ApiResult TunedeckClient::set_singers(const std::string& text) {
  return action("singerlist", {{"singers", text}}, nullptr);
}

ApiResult TunedeckClient::reset_karaoke() { return action("resetkupdate", {}, nullptr); }

ApiResult TunedeckClient::may_upload() {
  HttpResult h = http.post_form(session.base + "/dj/ruz9upload.php", {}, call_seconds);
  ApiResult r = from_http(h);
  if (r.code == kApiOk && !begins(h.body, "OK")) {
    r.code = kApiRefused;
    r.message = first_bytes(h.body, 400);
  }
  return r;
}

ApiResult TunedeckClient::upload_songlist(const std::string& zip_path, const Http::Progress& progress) {
  HttpResult h = http.post_file(session.base + "/dj/ruz9upload.php", "File1", zip_path, progress,
                                kUploadSeconds);
  ApiResult r = from_http(h);
  if (r.code == kApiOk) {
    r.message = first_bytes(h.body, 400);
    if (!begins(h.body, "SUCCESS:")) r.code = kApiRefused;
  }
  return r;
}

std::string trouble_text(const ApiResult& result) {
  switch (result.code) {
    case kApiUnreadable:
      if (result.message.empty()) return "Ovalis's server sent an answer the app doesn't understand";
      return "Ovalis's server sent an answer the app doesn't understand (" + result.message + ")";
    case kApiHttpStatus:
      if (result.http_status >= 500)
        return "Ovalis's server isn't answering properly (HTTP " + std::to_string(result.http_status) + ")";
      return result.message;
    case kApiNoAnswer:
      if (result.message.empty()) return "Can't reach Ovalis";
      return "Can't reach Ovalis (" + result.message + ")";
    default:
      return result.message;
  }
}

}  // namespace ovc
