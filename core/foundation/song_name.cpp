#include "foundation/song_name.h"

#include <string_view>

namespace ovc {

namespace {

size_t u16len(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool is_prefix_char(char16_t c) {
  return is_digit(c) || c == u'(' || c == u')' || c == u'-' || c == u'.' || c == u'[' || c == u']' ||
         c == u'_';
}

// Folding for the case-insensitive comparison of artist names. In Latin
// Extended-A the capital is the even unit of each pair, except in
// U+0139-U+0148 and U+0179-U+017E where it is the odd one; U+0138, U+0149,
// U+0178 and U+017F have no partner in their pair and stay as they are.
char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c + 0x20);
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : char16_t(c + 0x20);
  if (c >= 0x100 && c <= 0x17E) {
    if (c == 0x138 || c == 0x149 || c == 0x178) return c;
    bool odd_capital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool is_odd = (c & 1) != 0;
    return is_odd == odd_capital ? char16_t(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3AB) return c == 0x3A2 ? c : char16_t(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
  return c;
}

bool is_trim_char(char16_t c) { return c == u' ' || c == u'"' || c == u'-'; }

// fixtit and then flipartbycomma, on a copy held in `buf`.
std::u16string_view fix_and_flip(std::u16string& buf, std::u16string_view text) {
  buf.assign(text);
  const char16_t* p = fixtit(buf.c_str());
  char16_t* q = flipartbycomma(buf.data() + (p - buf.c_str()));
  return std::u16string_view(q, u16len(q));
}

struct Field {
  size_t b = 0, e = 0;  // [b, e) in the work copy
  size_t size() const { return e - b; }
};

// The parser's buffers, reused by every call on the thread.
struct ParseBuffers {
  std::u16string work, artist, title, scratch, prep;
};

}  // namespace

std::u16string windows_shaped(const std::u16string& path) {
  std::u16string out = (!path.empty() && path[0] == u'/') ? u"C:" : u"C:\\";
  out.reserve(out.size() + path.size());
  for (char16_t c : path) out.push_back(c == u'/' ? u'\\' : c);
  return out;
}

const char16_t* fixtit(const char16_t* s) {
  size_t n = u16len(s);
  if (n < 3) return s;
  int digits = 0;
  for (size_t i = 1; i < n - 1; ++i) {
    char16_t c = s[i - 1], d = s[i], e = s[i + 1];
    if (!is_prefix_char(c) && c != 0) return s;
    if (is_digit(c)) ++digits;
    if (d == u' ') {
      if (n <= 4 && digits > 2) return s;
      if (n >= 5 && s[0] == u'5' && s[1] == u'0' && s[2] == u' ') return s;
      size_t k = i;
      while (k < n && (s[k] == u' ' || s[k] == u'-' || s[k] == u'.')) ++k;
      return s + k;
    }
    if (!is_prefix_char(e) && e != 0 && (c == u')' || c == u'-' || c == u'.' || c == u']')) return s + i;
  }
  return s;
}

bool isdiscid(const char16_t* s) {
  size_t n = u16len(s);
  if (n < 5 || n > 18) return false;
  int letters = 0, digits = 0, letters_after_digit = 0;
  bool seen_digit = false;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (is_ascii_letter(c)) {
      ++letters;
      if (seen_digit) ++letters_after_digit;
    } else if (is_digit(c)) {
      ++digits;
      seen_digit = true;
    } else if (c != u'-' && c != u'_' && c != u'~') {
      return false;
    }
  }
  if (letters > 7 || letters_after_digit > 1) return false;
  if (letters == 0) return digits > 4 && n <= 8 && n - digits <= 1 && s[4] != u'-';
  return is_ascii_letter(s[0]) && letters >= 2 && digits >= 2;
}

char16_t* flipartbycomma(char16_t* s) {
  thread_local std::u16string buf;
  size_t n = u16len(s);
  size_t comma = 0;
  int commas = 0;
  for (size_t i = 0; i < n; ++i)
    if (s[i] == u',') {
      ++commas;
      comma = i;
    }
  if (commas != 1 || comma + 2 >= n || s[comma + 1] != u' ') return s;
  buf.assign(s + comma + 2, n - comma - 2);
  buf.push_back(u' ');
  buf.append(s, comma);
  buf.copy(s, buf.size());
  s[buf.size()] = 0;
  while (*s == u' ') ++s;
  return s;
}

std::u16string flip_artist_by_comma(std::u16string s) {
  if (s.size() >= 2000) return s;
  thread_local char16_t buf[2048];
  s.copy(buf, s.size());
  buf[s.size()] = 0;
  return std::u16string(flipartbycomma(buf));
}

namespace u16c {

const char16_t* stri(const char16_t* hay, const char16_t* needle) {
  if (!needle[0]) return nullptr;
  for (const char16_t* p = hay; *p; ++p) {
    size_t k = 0;
    while (needle[k] && p[k] && fold(p[k]) == fold(needle[k])) ++k;
    if (!needle[k]) return p;
  }
  return nullptr;
}

}  // namespace u16c

SongName parse_song_name(const char16_t* path, size_t n, bool want_discid) {
  SongName r;
  std::u16string shaped = windows_shaped(std::u16string(path, n));
  if (shaped.size() < 6 || shaped.size() > 3999) return r;

  thread_local ParseBuffers tb;
  std::u16string& w = tb.work;
  w.clear();
  for (size_t i = shaped[3] == u'\\' ? 4 : 3; i < shaped.size(); ++i) {
    char16_t c = shaped[i];
    if (c == u'\\' && !w.empty() && w.back() == u'\\') continue;
    w.push_back(c == u'_' ? u' ' : c);
  }

  size_t dot = std::u16string::npos;
  for (size_t i = w.size(); i-- > 2;)
    if (w[i] == u'.') {
      dot = i;
      break;
    }
  w.resize(dot == std::u16string::npos ? (w.empty() ? 0 : 1) : dot);

  size_t slash = w.rfind(u'\\');
  if (slash == std::u16string::npos) return r;
  const size_t base = slash + 1;
  const size_t len = w.size() - base;

  Field fields[8];
  int nf = 1;
  fields[0].b = base;
  for (size_t k = 0; k + 3 < len && nf < 8;) {
    const char16_t* q = w.data() + base + k;
    size_t sep = 0;
    if (q[0] == u' ' && q[1] == u'-' && q[2] == u' ') sep = 3;
    else if (k + 4 < len && q[0] == u' ' && q[1] == u'-' && q[2] == u'-' && q[3] == u' ') sep = 4;
    if (!sep) {
      ++k;
      continue;
    }
    fields[nf - 1].e = base + k;
    k += sep;
    fields[nf++].b = base + k;
  }
  fields[nf - 1].e = w.size();

  Field kept[8];
  int nk = 0;
  Field last_dropped;
  bool have_track = false;
  int track = 0;
  for (int i = 0; i < nf; ++i) {
    Field f = fields[i];
    while (f.e > f.b && is_trim_char(w[f.e - 1])) --f.e;
    while (f.b < f.e && is_trim_char(w[f.b])) ++f.b;
    auto one_unit_goes = [&] {
      if (f.size() == 1) f.e = f.b;
    };
    auto peel = [&](char16_t open, char16_t close) {
      // Returns false when the field opens with the mark but does not close it.
      if (f.size() < 3 || w[f.b] != open) return true;
      if (w[f.e - 1] != close) return false;
      ++f.b;
      --f.e;
      one_unit_goes();
      return true;
    };
    one_unit_goes();
    if (peel(u'[', u']') && peel(u'(', u')')) {
      bool quoted = f.size() >= 3 && w[f.b] == u'\'' && w[f.e - 1] == u'\'';
      if (peel(u'\'', u'\'') && quoted) peel(u'\'', u'\'');
    }

    bool drop = f.size() < 2;
    if (!drop && f.size() <= 4) {
      int digits = 0;
      bool only = true;
      for (size_t k = f.b; k < f.e; ++k) {
        char16_t c = w[k];
        if (is_digit(c)) ++digits;
        else if (c != u'-' && c != u'.') only = false;
      }
      drop = only && digits <= 2;
      if (drop && f.size() == 2 && digits == 2) {
        have_track = true;
        track = (w[f.b] - u'0') * 10 + (w[f.b + 1] - u'0');
      }
    }
    if (drop) last_dropped = f;
    else kept[nk++] = f;
  }
  auto text = [&](Field f) { return std::u16string_view(w.data() + f.b, f.size()); };

  std::u16string& title = tb.title;
  title.assign(text(nk > 0 ? kept[nk - 1] : last_dropped));
  title.erase(0, fixtit(title.c_str()) - title.c_str());

  std::u16string& artist = tb.artist;
  artist.clear();
  std::u16string discid;
  if (nk >= 2) {
    std::u16string& first = tb.scratch;
    first.assign(text(kept[0]));
    if (isdiscid(first.c_str())) {
      discid = first;
    } else {
      size_t sp = first.size() >= 11 ? first.find(u' ') : std::u16string::npos;
      bool split = false;
      if (sp != std::u16string::npos && sp >= 5 && sp <= 18) {
        std::u16string head = first.substr(0, sp);
        if (isdiscid(head.c_str())) {
          split = true;
          discid = head;
          artist.assign(fix_and_flip(tb.prep, std::u16string_view(first).substr(sp + 1)));
          if (artist.empty()) artist.assign(fix_and_flip(tb.prep, first));
        }
      }
      if (!split) artist.assign(fix_and_flip(tb.prep, first));
    }
    for (int i = 1; i + 1 < nk; ++i) {
      std::u16string_view p = fix_and_flip(tb.prep, text(kept[i]));
      if (artist.empty()) {
        artist.assign(p);
        continue;
      }
      std::u16string needle(p.substr(0, 79));
      if (!u16c::stri(artist.c_str(), needle.c_str())) {
        artist.push_back(u' ');
        artist.append(needle);
      }
    }
  }

  // "Artist-Title" written without spaces.
  if (artist.empty() && !title.empty() && title[0] != u'-') {
    size_t d = title.find(u'-');
    if (d != std::u16string::npos && d >= 3 && !isdiscid(title.c_str())) {
      size_t k = d;
      while (k < title.size() && title[k] == u'-') ++k;
      while (k < title.size() && title[k] == u' ') ++k;
      std::u16string_view rest = std::u16string_view(title).substr(k);
      bool letter = false;
      for (char16_t c : rest) letter = letter || is_ascii_letter(c) || c >= 0xC0;
      if (!rest.empty() && rest[0] != u'-' && rest.find(u'-') == std::u16string_view::npos && letter) {
        size_t cut = d;
        while (cut > 0 && title[cut - 1] == u' ') --cut;
        tb.prep.assign(title, 0, cut);
        artist.assign(flipartbycomma(tb.prep.data()));
        title.erase(0, k);
      }
    }
  }

  r.artist.assign(artist, 0, 79);
  r.title.assign(title, 0, 79);
  if (have_track && track >= 1 && track <= 99) r.track = track;
  if (want_discid) r.discid = discid;
  return r;
}

}  // namespace ovc
