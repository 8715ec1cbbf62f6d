/*
 * Checks how a song's path is taken apart into disc identifier, artist, title and track number,
 * and tests the helpers for that work one by one. The tables are mostly input and expected output,
 * with paths written in UTF-8, converted to UTF-16 for the parser and back again for comparison
 * and readable failures. Long inputs probe the limits of 79 units for a field and 3999 for a path.
 */
#include "foundation/song_name.h"

#include <gtest/gtest.h>

#include "foundation/text.h"

namespace {

using ovc::u16_to_utf8;
using ovc::utf8_to_u16;

std::string u8(const std::u16string& s) { return u16_to_utf8(s); }
// Null becomes "(none)", which keeps it apart from an empty result and avoids building a string
// from a null pointer.
std::string u8(const char16_t* s) { return s ? u16_to_utf8(std::u16string(s)) : "(none)"; }

// An empty string means the field stays unfilled. Track 0 stands for no track number, and a "00"
// field gives 0 as well.
struct NameCase {
  const char* path;
  const char* discid;
  const char* artist;
  const char* title;
  int track;
};

// Parsed with the disc identifier asked for.
const NameCase kNames[] = {
    {"/K/SC8125-05 - Adele - Hello.zip", "SC8125-05", "Adele", "Hello", 0},
    {"/K/SC8125-05 Adele - Hello.mp3", "SC8125-05", "Adele", "Hello", 0},
    {"/K/SC8125-05 - Hello.mp3", "SC8125-05", "", "Hello", 0},
    {"/K/SC8125-05 - Adele-Hello.mp3", "SC8125-05", "Adele", "Hello", 0},
    {"/K/SC8125-05.mp3", "", "", "SC8125-05", 0},
    {"/M/01 - Abba - Song.mp3", "", "Abba", "Song", 1},
    {"/M/Abba - 01 - Song.mp3", "", "Abba", "Song", 1},
    {"/M/Abba - 00 - Song.mp3", "", "Abba", "Song", 0},
    {"/M/05 - 07.mp3", "", "", "07", 7},
    {"/M/01.mp3", "", "", "01", 1},
    {"/M/Abba - 123 - Song.mp3", "", "Abba 123", "Song", 0},
    {"/M/Abba-Song.mp3", "", "Abba", "Song", 0},
    {"/M/Abba--Song.mp3", "", "Abba", "Song", 0},
    {"/M/Abba - - Song.mp3", "", "Abba", "Song", 0},
    {"/M/Ab-Song.mp3", "", "", "Ab-Song", 0},
    {"/M/ABBA-1234.mp3", "", "", "ABBA-1234", 0},
    {"/M/Adele-Hello-World.mp3", "", "", "Adele-Hello-World", 0},
    {"/M/Lennon, John - Imagine.mp3", "", "John Lennon", "Imagine", 0},
    {"/M/[Abba] - (Song).mp3", "", "Abba", "Song", 0},
    {"/M/'Abba' - ''Song''.mp3", "", "Abba", "Song", 0},
    {"/M/\"Abba\" - -Song-.mp3", "", "Abba", "Song", 0},
    {"/M/((Abba)) - Song.mp3", "", "(Abba)", "Song", 0},
    {"/M/[Abba - Song].mp3", "", "[Abba", "Song]", 0},
    {"/M/Abba - A - Song.mp3", "", "Abba", "Song", 0},
    {"/M/Abba - Benny - Song.mp3", "", "Abba Benny", "Song", 0},
    {"/M/Abba - ABBA - Song.mp3", "", "Abba", "Song", 0},
    {"/M/A - B.mp3", "", "", "", 0},
    {"/M/AA - BB - CC - DD - EE - FF - GG - HH - II.mp3", "", "AA BB CC DD EE FF GG", "HH - II", 0},
    {"/M/My_Band_-_My_Song.mp3", "", "My Band", "My Song", 0},
    {"/M//Sub///Abba - Song.mp3", "", "Abba", "Song", 0},
    {"//srv/M/Abba - Song.mp3", "", "Abba", "Song", 0},
    {"/M/01 Song.flac", "", "", "Song", 0},
    {"x.mp3", "", "", "", 0},
    {"/x.mp3", "", "", "", 0},
    {"/a/x.mp3", "", "", "", 0},
    {"/a.b/song", "", "", "", 0},
    {"/M/\u0141ukasz - \u017b\u00f3\u0142w.mp3", "", "\u0141ukasz", "\u017b\u00f3\u0142w", 0},
};

// Some rows pin rules that are easily broken. In "05 - 07.mp3" the last number is both title and
// track; a three-digit field such as 123 joins the artist instead; a middle field already
// contained in the artist, whatever its case, is dropped; and the eighth field takes the rest, so
// "HH - II" stays whole.
TEST(SongName, ParsesTheNamingHabits) {
  for (const NameCase& c : kNames) {
    ovc::SongName n = ovc::parse_song_name(utf8_to_u16(c.path), true);
    EXPECT_EQ(u8(n.discid), c.discid) << c.path;
    EXPECT_EQ(u8(n.artist), c.artist) << c.path;
    EXPECT_EQ(u8(n.title), c.title) << c.path;
    EXPECT_EQ(n.track, c.track) << c.path;
  }
}

TEST(SongName, DiscIdIsDetectedButOnlyFilledWhenAsked) {
  for (const char* path : {"/K/SC8125-05 - Adele - Hello.zip", "/K/SC8125-05 Adele - Hello.mp3"}) {
    ovc::SongName n = ovc::parse_song_name(utf8_to_u16(path), false);
    EXPECT_EQ(u8(n.discid), "") << path;
    EXPECT_EQ(u8(n.artist), "Adele") << path;
    EXPECT_EQ(u8(n.title), "Hello") << path;
  }
}

TEST(SongName, LongFieldsAreCutAndOverlongPathsIgnored) {
  std::u16string artist(100, u'a'), title(120, u'b');
  ovc::SongName n = ovc::parse_song_name(u"/M/" + artist + u" - " + title + u".mp3", true);
  EXPECT_EQ(n.artist, artist.substr(0, 79));
  EXPECT_EQ(n.title, title.substr(0, 79));

  // 3999 units in drive-letter shape are parsed; one more and nothing is.
  std::u16string name = u"Abba - Song.mp3";
  // "C:" takes two units, the two slashes one each and the name 15, which leaves 3980 for the
  // folder. The extra f further down makes 4000 units in all.
  std::u16string folder(3999 - 2 - 1 - name.size() - 1, u'f');
  ovc::SongName fits = ovc::parse_song_name(u"/" + folder + u"/" + name, false);
  EXPECT_EQ(u8(fits.title), "Song");
  ovc::SongName too_long = ovc::parse_song_name(u"/" + folder + u"f/" + name, false);
  EXPECT_EQ(u8(too_long.title), "");

  // Many separators in a long name: the eighth field keeps the rest.
  std::u16string many;
  for (int i = 0; i < 200; ++i) many += u"ab - ";
  ovc::SongName m = ovc::parse_song_name(u"/M/" + many + u"end.mp3", false);
  EXPECT_EQ(m.artist.size(), 2u);  // the same two letters found again are not repeated
  // Seven fields go to the artist, so 193 times "ab - " plus "end" remain, 968 units and far above
  // the limit.
  EXPECT_EQ(m.title.size(), 79u);
}

TEST(SongName, DriveLetterShape) {
  EXPECT_EQ(ovc::windows_shaped(u"/Music/A.mp3"), u"C:\\Music\\A.mp3");
  EXPECT_EQ(ovc::windows_shaped(u"Music/A.mp3"), u"C:\\Music\\A.mp3");
  EXPECT_EQ(ovc::windows_shaped(u""), u"C:\\");
}

// One number and the punctuation behind it are removed, so "1-2 Song" keeps its 2. A number with
// no text behind it stays, as in "1999", and "50 Cent" stays whole although "99 Luftballons" loses
// its number.
TEST(SongName, TrackPrefix) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"01 Song", u"Song"},       {u"01. Song", u"Song"},   {u"01.Song", u"Song"},
      {u"(01) Song", u"Song"},     {u"[01] Song", u"Song"},  {u"01-Song", u"Song"},
      {u"99 Luftballons", u"Luftballons"}, {u"50 Cent", u"50 Cent"}, {u"1999", u"1999"},
      {u"A1 Song", u"A1 Song"},    {u"(Song)", u"(Song)"},   {u"1-2 Song", u"2 Song"},
      {u"01 - . Song", u"Song"},   {u"ab", u"ab"},           {u"", u""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(u8(ovc::fixtit(in)), u8(out)) << u8(in);
}

// The two lists sit on either side of the limits: AB123 passes and AB12 does not, one letter may
// trail as in AB12C but not two, and bare digits pass at five and at eight but not at nine.
TEST(SongName, DiscIdentifiers) {
  for (const char16_t* s : {u"SC8125-05", u"CB30012-03", u"SK201-01", u"AB123", u"ABC-123", u"AB12C", u"12345",
                            u"12345678", u"12345-6"})
    EXPECT_TRUE(ovc::isdiscid(s)) << u8(s);
  for (const char16_t* s : {u"AB12", u"A12345", u"AB12CD", u"ABCDEFGH1", u"1234-56", u"123456789", u"~AB12",
                            u"AB 123", u"AB123456789012345678"})
    EXPECT_FALSE(ovc::isdiscid(s)) << u8(s);
}

// The swap needs a comma followed by a space, text behind it and no second comma. With nothing
// before the comma the joining space is still added, hence "x " for ", x".
TEST(SongName, CommaFlip) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Lennon, John", u"John Lennon"}, {u"Beatles, The", u"The Beatles"}, {u"Lennon,John", u"Lennon,John"},
      {u"A, B, C", u"A, B, C"},         {u"A, B", u"B A"},                 {u"A, ", u"A, "},
      {u"Lennon,  John", u"John Lennon"}, {u", x", u"x "},
  };
  for (const auto& [in, out] : cases) {
    // The pointer version gets a fresh writable copy, so a change made through it cannot reach the
    // text the second call reads.
    std::u16string buf(in);
    EXPECT_EQ(u8(ovc::flipartbycomma(buf.data())), u8(out)) << u8(in);
    EXPECT_EQ(u8(ovc::flip_artist_by_comma(in)), u8(out)) << u8(in);
  }
  // Comma and space give way to a single space, so 1999 units become 1998. With one more, 2000
  // units, the text comes back unswapped.
  std::u16string big(1999, u'x');
  big.replace(10, 2, u", ");
  EXPECT_EQ(ovc::flip_artist_by_comma(big).size(), 1998u);
  big.push_back(u'y');
  EXPECT_EQ(ovc::flip_artist_by_comma(big), big);
}

TEST(SongName, CaseInsensitiveSearch) {
  struct Case {
    const char* hay;
    const char* needle;
    int pos;  // -1: not found
  };
  // An empty needle counts as not found, unlike with strstr. Latin Extended-A needs more than one
  // rule: setting the lowest bit pairs U+0100 with U+0101, but it would keep U+0141 and U+0142
  // apart and wrongly join U+0138 with U+0139.
  const Case cases[] = {
      {"Abba Benny", "BENNY", 5},
      {"abba", "", -1},
      {"", "a", -1},
      {"\u00c9lan", "\u00e9LAN", 0},
      {"\u00d7", "\u00f7", -1},                        // multiplication and division signs stay apart
      {"\u0100\u0102", "\u0101\u0103", 0},             // Latin Extended-A, capital even
      {"\u0141ukasz", "\u0142UKASZ", 0},               // capital odd: L with stroke
      {"\u017d", "\u017e", 0},                          // Z with caron
      {"\u0139\u013d\u0147", "\u013a\u013e\u0148", 0},
      {"\u0179\u017b", "\u017a\u017c", 0},
      {"\u0138", "\u0139", -1},                         // kra has no capital
      {"\u0148", "\u0149", -1},
      {"\u017e", "\u017f", -1},
      {"\u014a\u0176", "\u014b\u0177", 0},
      {"\u0391\u03a9", "\u03b1\u03c9", 0},
      {"\u0410\u042f\u0401", "\u0430\u044f\u0451", 0},
      {"xxAbC", "abc", 2},
  };
  for (const Case& c : cases) {
    // Both texts need names here, because the result points into hay and is turned into an offset
    // from its start.
    std::u16string hay = utf8_to_u16(c.hay), needle = utf8_to_u16(c.needle);
    const char16_t* p = ovc::u16c::stri(hay.c_str(), needle.c_str());
    EXPECT_EQ(p ? int(p - hay.c_str()) : -1, c.pos) << c.hay << " / " << c.needle;
  }
}

}  // namespace
