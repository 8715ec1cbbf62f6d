/*
 * Checks how text is folded into search keys, how it is converted between UTF-8 and UTF-16, and
 * how a file extension is found. Keys come in an index and a query mode, and one table holds both
 * results so that their differences stand side by side. The conversions must replace malformed
 * input rather than reject it, which fixed cases and random data with fixed seeds both try.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using ovc::make_searchable;
using ovc::u16_to_utf8;
using ovc::utf8_to_u16;

// Shows units as hex in failure messages, since lone surrogates and control characters cannot be
// printed. Four digits, a space and the terminating zero fit the eight-byte buffer.
std::string hex16(const std::u16string& s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    snprintf(buf, sizeof buf, "%04X ", unsigned(c));
    out += buf;
  }
  return out;
}

// The index key is trimmed and keeps slashes as words of their own, "ac / dc". The query key turns
// them into spaces and keeps one space at either end, so "&" gives "and " there.
struct KeyCase {
  const char* in;
  const char* index;
  const char* query;
};

// Keys of both modes for the texts whose folding other parts rely on.
const KeyCase kKeyCases[] = {
    {"", "", ""},
    {"A & B", "a and b", "a and b"},
    {"A&B", "a and b", "a and b"},
    {"A+B", "a and b", "a and b"},
    {"&", "and", "and "},
    {"Beyonc\u00e9 & Jay-Z", "beyonce and jay z", "beyonce and jay z"},
    {"Beyonce and Jay Z", "beyonce and jay z", "beyonce and jay z"},
    {"Rock 'n' Roll", "rock and roll", "rock and roll"},
    {"Rock N Roll", "rock and roll", "rock and roll"},
    {"Rock & Roll", "rock and roll", "rock and roll"},
    {"Rock \u2019n\u2019 Roll", "rock n roll", "rock n roll"},
    {"Rock n", "rock n", "rock n"},
    {"'n' roll", "n roll", "n roll"},
    {"Guns N' Roses", "guns and roses", "guns and roses"},
    {"Shoot 'Em Up", "shoot them up", "shoot them up"},
    {"O'Brien", "obrien", "obrien"},
    {"'Em", "them", "them"},
    {"x 'EM", "x them", "x them"},
    {"Get 'em", "get them", "get them"},
    {"'emma", "emma", "emma"},
    {"  hello  world  ", "hello world", " hello world "},
    {"\"a\" \"b\"", "\"a\" \"b\"", "\"a b"},
    {"/abc", "/ abc", "/ abc"},
    {"a/", "a /", "a "},
    {"a//b", "a / b", "a b"},
    {"a\\b", "a / b", "a b"},
    {"AC/DC", "ac / dc", "ac dc"},
    {"AC / DC", "ac  / dc", "ac dc"},
    {"\u00c6r\u00f8sk\u00f8bing \u0152uvre", "aer\u00f8sk\u00f8bing oeuvre", "aer\u00f8sk\u00f8bing oeuvre"},
    {"Stra\u00dfe", "strasse", "strasse"},
    {"\u00c7a va", "\u00c7a va", "\u00c7a va"},
    {"$tar", "star", "star"},
    {"\u00c0\u00e8\u00cc\u00f2\u00dc\u00dd\u00ff", "aeiouyy", "aeiouyy"},
    {"\u01e2 \u1d14", "ae oe", "ae oe"},
    {"a\u2026b{c}", "a b{c}", "a b{c}"},
    {"x\u00a0y", "x\u00a0y", "x\u00a0y"},
    {"a\u204ab\uff06c", "a and b and c", "a and b and c"},
    {"\tTab\x1f", "tab", " tab "},
    {"a `b`", "a b", "a b"},
};

// Different spellings must meet in one key: "Rock 'n' Roll", "Rock N Roll" and "Rock & Roll" all
// become "rock and roll". The n needs a word on both sides, so "Rock n" stays, and 'em must be a
// whole word, so "'emma" just loses its apostrophe.
TEST(SearchKey, IndexAndQueryModes) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(ovc::make_searchable_utf8(c.in, false), c.index) << "index: " << c.in;
    EXPECT_EQ(ovc::make_searchable_utf8(c.in, true), c.query) << "query: " << c.in;
  }
}

TEST(SearchKey, StopsAtTerminatorAndCapsInput) {
  std::u16string z = u"abc";
  z.insert(z.begin(), u'\0');
  EXPECT_EQ(make_searchable(z, false), u"");
  EXPECT_EQ(make_searchable(z, true), u"");
  // The explicit length is needed to get the zero into the string; without it the constructor
  // would stop there itself.
  EXPECT_EQ(make_searchable(std::u16string(u"ab\0cd", 5), false), u"ab");

  std::u16string long_text(300, u'x');
  // Changing letters at every tenth place reveal shifted or repeated text, which a run of equal
  // letters would hide.
  for (size_t i = 0; i < long_text.size(); i += 10) long_text[i] = u'a' + (i / 10) % 26;
  EXPECT_EQ(make_searchable(long_text, false), long_text.substr(0, 259));
  // The 'em look-ahead does not read past the cap.
  std::u16string at_cap(256, u'x');
  at_cap += u"'emxxxx";
  // The apostrophe, e and m are units 256 to 258, the last of the 259 that are read. The x units
  // behind them are not seen, so 'em counts as a whole word.
  EXPECT_EQ(make_searchable(at_cap, false), std::u16string(256, u'x') + u" them");
  std::u16string past_cap(257, u'x');
  past_cap += u"'em";
  // Here the m would be unit 259, just past the cap, so the apostrophe is dropped and a plain e
  // remains.
  EXPECT_EQ(make_searchable(past_cap, false), std::u16string(257, u'x') + u"e");
}

TEST(SearchKey, AmpersandsGrowTheKey) {
  std::u16string amps(259, u'&');
  std::u16string key = make_searchable(amps, true);
  // One unit becomes the four of "and ", 1036 in total, so a key can be four times as long as the
  // text read. Query mode keeps the last space, which index mode would trim.
  EXPECT_EQ(key.size(), 259u * 4);
}

// Strings with their own length rather than pointers, so that a case can hold a zero in the
// middle.
struct DecodeCase {
  std::string bytes;
  std::u16string units;
};

// A bad byte yields one U+FFFD and decoding goes on at the very next byte. Thus E2 82 followed by
// x gives two replacements and then x, and the x is not swallowed by the broken sequence.
TEST(Utf8, MalformedInputAdvancesOneByte) {
  const DecodeCase cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xE2\x82x", u"\uFFFD\uFFFDx"},
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},          // overlong three-byte
      {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong four-byte
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF5\xBF", u"\uFFFD\uFFFD"},
      {"\xFF", u"\uFFFD"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xC3", u"\uFFFD"},
      {"\xF0\x9F\x8E\xA4", u"\U0001F3A4"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xF0\x9F\x8E", u"\uFFFD\uFFFD\uFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(utf8_to_u16(c.bytes), c.units) << hex16(c.units);
}

TEST(Utf16, LoneSurrogatesBecomeReplacement) {
  const std::pair<std::u16string, std::string> cases[] = {
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD800), u'a'}, "\xEF\xBF\xBD" "a"},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD83C), char16_t(0xDFA4)}, "\xF0\x9F\x8E\xA4"},
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
  };
  for (const auto& [units, bytes] : cases) EXPECT_EQ(u16_to_utf8(units), bytes) << hex16(units);
}

TEST(Utf8, RandomValidTextRoundTrips) {
  std::mt19937 rng(20251231);
  // Code points drawn from every encoded length, avoiding surrogates.
  auto draw = [&]() -> char32_t {
    switch (rng() % 4) {
      case 0: return rng() % 0x80;
      case 1: return 0x80 + rng() % (0x800 - 0x80);
      case 2: {
        char32_t v = 0x800 + rng() % (0x10000 - 0x800);
        // Moves D800 to DFFF down to D000 to D7FF, which also take three bytes, so no draw has to
        // be repeated.
        return (v >= 0xD800 && v <= 0xDFFF) ? v - 0x800 : v;
      }
      default: return 0x10000 + rng() % (0x110000 - 0x10000);
    }
  };
  for (int round = 0; round < 2000; ++round) {
    std::u16string u;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) {
      char32_t v = draw();
      if (v >= 0x10000) {
        u.push_back(char16_t(0xD800 + ((v - 0x10000) >> 10)));
        // The low ten bits need no subtraction, as 0x10000 has none of them set. U+1F3A4 gives
        // D83C above and DFA4 here.
        u.push_back(char16_t(0xDC00 + (v & 0x3FF)));
      } else {
        u.push_back(char16_t(v));
      }
    }
    std::string bytes = u16_to_utf8(u);
    ASSERT_EQ(utf8_to_u16(bytes), u) << hex16(u);
    ASSERT_EQ(u16_to_utf8(utf8_to_u16(bytes)), bytes);
  }
}

TEST(Utf8, RandomBytesNeverFailAndReencodeStably) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 24, '\0');
    for (char& c : bytes) c = char(rng() % 256);
    std::u16string u = utf8_to_u16(bytes);
    // A bad byte gives one unit and a four-byte sequence two, so the byte count bounds the result.
    EXPECT_LE(u.size(), bytes.size());
    // Whatever the decoder made of it is valid text and survives a round trip.
    std::string clean = u16_to_utf8(u);
    // Units are compared instead of bytes, because replaced bytes cannot come back.
    EXPECT_EQ(utf8_to_u16(clean), u);
  }
}

}  // namespace

TEST(LowerExt, LastDotOfTheLastLevel) {
  const std::pair<const char*, const char*> cases[] = {
      {"Song.MP3", ".mp3"},          {"folder.mp3/Song", ""},   {"archive.tar.gz", ".gz"},
      {"a\\b.c\\d", ""},             {"noext", ""},             {"dir/.hidden", ".hidden"},
      {"x.\xC3\x89X", ".\xC3\x89x"}, {"trailing.", "."},        {"/m/Karaoke.KZ", ".kz"}};
  for (const auto& [name, ext] : cases) EXPECT_EQ(ovc::lower_ext(name), ext) << name;
}
