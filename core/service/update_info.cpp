/*
 * Turns a key=value text into an UpdateInfo and version texts into build numbers. parse_latest
 * cuts the text into lines, apply_line stores the keys it knows, and the required fields are
 * judged only after the last line, so their order doesn't matter. A repeated key overwrites the
 * earlier value, except that notes add up. Numbers saturate rather than wrap.
 */
#include "service/update_info.h"

#include <limits>

namespace ovc {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_view(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Leading decimal digits of `s`, stopping at the first other character. The
// file comes from the network, so a run of digits too long for the type
// saturates at the type's largest value instead of wrapping.
uint64_t leading_unsigned(std::string_view s, uint64_t cap) {
  uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) break;
    unsigned d = static_cast<unsigned>(c - '0');
    // Same as v * 10 + d > cap, but without overflowing. With cap 2147483647 and v 214748364, a 7
    // still fits, while an 8 returns cap.
    if (v > (cap - d) / 10) return cap;
    v = v * 10 + d;
  }
  return v;
}

int32_t leading_signed(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  constexpr uint64_t max = std::numeric_limits<int32_t>::max();
  if (negative) {
    // The negative range reaches one further, to 2147483648. That value is returned as the minimum
    // directly, since negating it as an int32_t would overflow.
    uint64_t v = leading_unsigned(s, max + 1);
    return v == max + 1 ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(v);
  }
  return static_cast<int32_t>(leading_unsigned(s, max));
}

bool is_lower_hex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!is_digit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

bool starts_with_https(const std::string& s) { return s.compare(0, 8, "https://") == 0; }

void apply_line(std::string_view line, UpdateInfo& info) {
  if (line.empty() || line[0] == '#') return;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  // Split at the first '=', so a value such as an address with a query may contain more of them.
  std::string_view key = trim_view(line.substr(0, eq));
  std::string_view value = trim_view(line.substr(eq + 1));
  if (key == "version") {
    info.version = leading_signed(value);
  } else if (key == "display") {
    info.display = value;
  } else if (key == "url") {
    info.url = value;
  } else if (key == "sha256") {
    info.sha256 = value;
    // is_lower_hex64 accepts no capitals, so a digest written with them is lowered first.
    for (char& c : info.sha256) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else if (key == "notes") {
    if (!value.empty()) info.notes.emplace_back(value);
  } else if (key == "size") {
    info.size = leading_unsigned(value, std::numeric_limits<uint64_t>::max());
  } else if (key == "page") {
    info.page = value;
  }
}

bool fail(std::string* err, const char* why) {
  if (err) *err = why;
  return false;
}

}  // namespace

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

bool parse_latest(std::string_view text, UpdateInfo& info, std::string* err) {
  // Clears what an earlier parse left, notes above all, which would otherwise pile up.
  info = UpdateInfo{};
  while (!text.empty()) {
    size_t lf = text.find('\n');
    // Without a line feed lf is npos and substr takes the rest, so an unterminated last line still
    // counts.
    std::string_view line = text.substr(0, lf);
    apply_line(trim_view(line), info);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  // A missing or non-numeric version reads as 0 and ends here.
  if (info.version < 1) return fail(err, "no version");
  if (!starts_with_https(info.url)) return fail(err, "no https url");
  if (!is_lower_hex64(info.sha256)) return fail(err, "no sha256");
  if (!starts_with_https(info.page)) {
    info.page = std::string("https://") + OVC_UPDATE_HOST + OVC_UPDATE_NOTES_PATH;
  }
  if (info.display.empty()) {
    int32_t v = info.version;
    // Undoes version_number: 2305 becomes "2.3.5".
    info.display = std::to_string(v / 1000) + "." + std::to_string(v / 100 % 10) + "." +
                   std::to_string(v % 100);
  }
  return true;
}

int32_t version_number(std::string_view text) {
  // Parts left out count as 0, so "2.3" gives 2300.
  uint64_t part[3] = {0, 0, 0};
  constexpr uint64_t max = std::numeric_limits<int32_t>::max();
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    std::string_view p = text.substr(0, dot);
    if (p.empty()) return 0;
    for (char c : p) {
      if (!is_digit(c)) return 0;
    }
    part[i] = leading_unsigned(p, max);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Larger parts would run into the next place: 1.10.0 would equal 2.0.0.
  if (part[1] > 9 || part[2] > 99) return 0;
  uint64_t v = part[0] * 1000 + part[1] * 100 + part[2];
  return static_cast<int32_t>(v > max ? max : v);
}

}  // namespace ovc
