/*
 * Converts text between UTF-8 and UTF-16 and reduces names and search texts to comparable keys.
 * The UTF-8 key function decodes, calls make_searchable and encodes the result again.
 * make_searchable walks the UTF-16 units once: letters and digits go straight to a KeyBuilder,
 * other units first pick an Action from a table or a switch. Index and query mode share that walk
 * but differ in how they treat leading and trailing spaces, slashes and quotes.
 */
#include "foundation/text.h"

#include <cstdint>

namespace ovc {

std::u16string utf8_to_u16(const char* s, size_t n) {
  std::u16string out;
  // Enough for any input: a byte yields at most one unit, and a four-byte sequence yields only
  // two.
  out.reserve(n);
  const auto* b = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    unsigned c = b[i];
    if (c < 0x80) {
      out.push_back(char16_t(c));
      ++i;
      continue;
    }
    uint32_t v;
    size_t len = utf8_sequence(b + i, n - i, v);
    if (len == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    if (v >= 0x10000) {
      // Subtracting 0x10000 leaves the low ten bits alone, so the second unit can mask v directly.
      // U+1F600 gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
      out.push_back(char16_t(0xD800 + ((v - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(char16_t(v));
    }
    i += len;
  }
  return out;
}

std::string u16_to_utf8(const char16_t* s, size_t n) {
  std::string out;
  out.reserve(n + n / 2);
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = s[i];
    // The i + 1 < n test comes before s[i + 1] is read, so a high surrogate at the very end falls
    // through to the replacement below.
    if (v >= 0xD800 && v <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      v = 0x10000 + ((v - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
      ++i;
      out.push_back(char(0xF0 | (v >> 18)));
      out.push_back(char(0x80 | ((v >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((v >> 6) & 0x3F)));
      out.push_back(char(0x80 | (v & 0x3F)));
      continue;
    }
    if (v >= 0xD800 && v <= 0xDFFF) v = 0xFFFD;
    if (v < 0x80) {
      out.push_back(char(v));
    } else if (v < 0x800) {
      out.push_back(char(0xC0 | (v >> 6)));
      out.push_back(char(0x80 | (v & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (v >> 12)));
      out.push_back(char(0x80 | ((v >> 6) & 0x3F)));
      out.push_back(char(0x80 | (v & 0x3F)));
    }
  }
  return out;
}

namespace {

// What the key builder does with a unit below U+0100 that needs more than a
// letter or digit copy. Everything not listed is kept unchanged.
enum Action : unsigned char {
  kKeep = 0,
  kBreak,
  kAnd,
  kApostrophe,
  kDrop,
  kSlash,
  kQuote,
  kLatin,  // folds to the text of kLatinFold
};

// Lookup by unit value for everything below U+0100. Zero-initialised entries mean kKeep, and fold
// is non-null exactly where action is kLatin, because set writes both.
struct LatinTables {
  Action action[256]{};
  const char16_t* fold[256]{};
  constexpr LatinTables() {
    for (int c = 1; c < 0x20; ++c) action[c] = kBreak;
    for (char c : std::string_view(" !#%()*,-.:;<=>?@[]^_|~")) act(c, kBreak);
    act('&', kAnd);
    act('+', kAnd);
    act('\'', kApostrophe);
    act('`', kDrop);
    act('/', kSlash);
    act('\\', kSlash);
    act('"', kQuote);
    set(0x24, u"s");
    set(0xDF, u"ss");
    set_range(0xC0, 0xC5, u"a");
    set_range(0xE0, 0xE5, u"a");
    set_range(0xC8, 0xCB, u"e");
    set_range(0xE8, 0xEB, u"e");
    set_range(0xCC, 0xCF, u"i");
    set_range(0xEC, 0xEF, u"i");
    set_range(0xD2, 0xD6, u"o");
    set_range(0xF2, 0xF6, u"o");
    set_range(0xD9, 0xDC, u"u");
    set_range(0xF9, 0xFC, u"u");
    set(0xDD, u"y");
    set(0xFD, u"y");
    set(0xFF, u"y");
    set(0xC6, u"ae");
    set(0xE6, u"ae");
  }
  constexpr void act(char c, Action a) { action[static_cast<unsigned char>(c)] = a; }
  constexpr void set(int c, const char16_t* f) {
    action[c] = kLatin;
    fold[c] = f;
  }
  constexpr void set_range(int a, int b, const char16_t* f) {
    for (int c = a; c <= b; ++c) set(c, f);
  }
};

constexpr LatinTables kLatinTables;

constexpr size_t kMaxKeyInput = 259;

class KeyBuilder {
 public:
  KeyBuilder(size_t reserve, bool query) : query_(query) { out_.reserve(reserve); }

  // Adds a space unless the key already ends in one, so "a - b" becomes "a b". On an empty key
  // only query mode adds it; an index key therefore never starts with a break.
  void brk() {
    if (out_.empty() ? !query_ : out_.back() == u' ') return;
    out_.push_back(u' ');
  }
  // Brings its own spaces: "R&B" becomes "r and b". In "a & b" the space before is reused and the
  // one after is swallowed by brk.
  void and_word() {
    if (!out_.empty() && out_.back() != u' ') out_.push_back(u' ');
    out_.append(u"and ");
  }
  void push(char16_t c) { out_.push_back(c); }
  void append(const char16_t* s) { out_.append(s); }
  bool ends_with_slash() const {
    size_t n = out_.size();
    return n >= 2 && out_[n - 2] == u'/' && out_[n - 1] == u' ';
  }
  std::u16string& out() { return out_; }

 private:
  std::u16string out_;
  bool query_;
};

bool space_or_apostrophe(char16_t c) { return c == u' ' || c == u'\''; }

}  // namespace

std::u16string make_searchable(const char16_t* s, size_t n, bool query) {
  size_t len = 0;
  while (len < n && len < kMaxKeyInput && s[len] != 0) ++len;
  // A unit past the capped text reads as the terminator.
  auto at = [&](size_t j) -> char16_t { return j < len ? s[j] : char16_t(0); };

  // "&" alone grows to "and ", so the key can be several times its input.
  KeyBuilder key(len * 2 + 16, query);
  for (size_t j = 0; j < len; ++j) {
    char16_t c = s[j];
    // A lone n between spaces or apostrophes reads as "and", so "Rock 'n' Roll" becomes "rock and
    // roll". The neighbours are checked in the source text, since the key has already lost the
    // apostrophes. At either end of the text, or while the key is empty, it stays a plain n.
    if (c == u'n' || c == u'N') {
      if (j > 0 && j + 1 < len && space_or_apostrophe(s[j - 1]) && space_or_apostrophe(s[j + 1]) &&
          !key.out().empty())
        key.and_word();
      else
        key.push(u'n');
      continue;
    }
    if (c >= u'A' && c <= u'Z') {
      key.push(char16_t(c + 0x20));
      continue;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
      key.push(c);
      continue;
    }
    Action a = kKeep;
    if (c < 0x100) {
      a = kLatinTables.action[c];
    } else {
      switch (c) {
        case 0x204A: case 0x214B: case 0x2E52: case 0xFF06:
          a = kAnd;
          break;
        case 0x2019:
          a = kDrop;
          break;
        case 0x2026:
          a = kBreak;
          break;
        case 0x01E2: case 0x01E3: case 0x01FC: case 0x01FD: case 0x1D01:
          key.append(u"ae");
          // Continues the outer loop, so the action switch below does not also push the original
          // unit.
          continue;
        case 0x0152: case 0x0153: case 0x0276: case 0x1D14:
          key.append(u"oe");
          continue;
        default:
          break;
      }
    }
    switch (a) {
      case kKeep:
        key.push(c);
        break;
      case kBreak:
        key.brk();
        break;
      case kAnd:
        key.and_word();
        break;
      case kApostrophe:
        // 'em stands for "them" (Shoot 'Em Up); any other apostrophe goes.
        if (j + 2 < len && (at(j + 1) == u'e' || at(j + 1) == u'E') &&
            (at(j + 2) == u'm' || at(j + 2) == u'M') && (j + 3 == len || at(j + 3) == u' ')) {
          // Only "th" is added here; the next two passes of the loop copy the e and m. "Beat'em"
          // needs the extra space to become "beat them".
          if (!key.out().empty() && key.out().back() != u' ') key.push(u' ');
          key.append(u"th");
        }
        break;
      case kDrop:
        break;
      case kSlash:
        // A run of slashes counts once. "AC/DC" becomes "ac / dc" in an index key but "ac dc" in a
        // query, where only a slash that opens the key is kept.
        if (key.ends_with_slash()) break;
        if (key.out().empty()) {
          key.append(u"/ ");
        } else if (query) {
          key.brk();
        } else {
          key.append(u" / ");
        }
        break;
      case kQuote:
        // An index key keeps its quotes; a query keeps one only as its first unit.
        if (!query || key.out().empty()) key.push(c);
        break;
      case kLatin:
        key.append(kLatinTables.fold[c]);
        break;
    }
  }
  std::u16string& out = key.out();
  // A query keeps its trailing space, so "abc." gives "abc " there and "abc" in the index.
  if (!query) {
    while (!out.empty() && out.back() == u' ') out.pop_back();
  }
  // out is a reference into key, so without the move the string would be copied.
  return std::move(out);
}

std::string make_searchable_utf8(const char* s, size_t n, bool query) {
  // The whole input is decoded first, so the length cap counts UTF-16 units, not bytes.
  std::u16string u = utf8_to_u16(s, n);
  return u16_to_utf8(make_searchable(u, query));
}

std::string lower_ext(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  const size_t slash = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension.
  if (slash != std::string::npos && slash > dot) return {};
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

}  // namespace ovc
