/*
 * Checks the row built from a song's path: the split into folder and file name, the search keys
 * made from both, and the parsed disc identifier, artist and title. A second group feeds tag text
 * into the extra key, which takes in words that the two path keys and the extra key itself do not
 * contain yet. Random paths then check that size limits hold and that the split can be undone.
 */
#include "foundation/song_row.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "foundation/song_name.h"

#include "foundation/text.h"

namespace {

using ovc::u16_to_utf8;
using ovc::utf8_to_u16;

std::string u8(const std::u16string& s) { return u16_to_utf8(s); }

// Both keys start with "/ ". The file key follows the order of the name, while the path key lists
// the folders from the innermost outwards.
struct RowCase {
  const char* path;
  int kind;
  const char* raw_path;
  const char* raw_file;
  const char* kw_file;
  const char* kw_path;
  const char* discid;
  const char* artist;
  const char* title;
};

// Paths of up to two units give an empty row, as "ab" shows. A slash splits even inside a band's
// name, so AC becomes a folder and DC the artist. Names without searchable characters leave a bare
// "/ " in the key, though "!!!" survives as title. A file name without a dot still loses its end
// in the key: "Song Name" gives "/ song".
const RowCase kRows[] = {
    {"/Users/dj/Karaoke/Pop Hits/SC8125-05 - Adele - Hello.zip", 4, "/Users/dj/Karaoke/Pop Hits",
     "SC8125-05 - Adele - Hello.zip", "/ sc8125 05 adele hello", "/ pop hits / karaoke / dj / users", "SC8125-05",
     "Adele", "Hello"},
    {"/Users/dj/Karaoke/Pop Hits/SC8125-05 - Adele - Hello.zip", 1, "/Users/dj/Karaoke/Pop Hits",
     "SC8125-05 - Adele - Hello.zip", "/ sc8125 05 adele hello", "/ pop hits / karaoke / dj / users", "", "Adele",
     "Hello"},
    {"ab", 2, "", "", "", "", "", "", ""},
    {"abc", 2, "", "abc", "/ abc", "/ ", "", "", ""},
    {"/x.mp3", 2, "", "x.mp3", "/ x", "/ ", "", "", ""},
    {"x.mp3", 2, "", "x.mp3", "/ x", "/ ", "", "", ""},
    {"/a/", 2, "/a", "", "/ ", "/ ", "", "", ""},
    {"//x.mp3", 2, "/", "x.mp3", "/ x", "/ ", "", "", ""},
    {"/a/Song Name", 2, "/a", "Song Name", "/ song", "/ a", "", "", ""},
    {"/M/!!!.mp3", 2, "/M", "!!!.mp3", "/ ", "/ m", "", "", "!!!"},
    {"/M/AC/DC - Back In Black.mp3", 2, "/M/AC", "DC - Back In Black.mp3", "/ dc back in black", "/ ac / m", "",
     "DC", "Back In Black"},
    {"/!!/x.mp3", 2, "/!!", "x.mp3", "/ x", "/ ", "", "", ""},
};

TEST(SongRow, BuildsIdentityNameAndKeys) {
  for (const RowCase& c : kRows) {
    ovc::SongRow r = ovc::make_song_row(utf8_to_u16(c.path), c.kind);
    EXPECT_EQ(u8(r.raw_path), c.raw_path) << c.path;
    EXPECT_EQ(u8(r.raw_file), c.raw_file) << c.path;
    EXPECT_EQ(u8(r.kw_file), c.kw_file) << c.path;
    EXPECT_EQ(u8(r.kw_path), c.kw_path) << c.path;
    EXPECT_EQ(u8(r.discid), c.discid) << c.path;
    EXPECT_EQ(u8(r.artist), c.artist) << c.path;
    EXPECT_EQ(u8(r.title), c.title) << c.path;
    // A path alone supplies no extra words; these come from tags through add_if_not_in.
    EXPECT_EQ(r.kw_xtra, u"") << c.path;
  }
}

TEST(SongRow, DeepFoldersKeepAtMost63Levels) {
  std::string path;
  for (int i = 0; i < 70; ++i) {
    path += '/';
    path += char('a' + i % 26);
  }
  path += "/Song.mp3";
  ovc::SongRow r = ovc::make_song_row(utf8_to_u16(path), 2);
  std::string kw_path = u8(r.kw_path), kw_file = u8(r.kw_file);
  // 63 folder names behind "/ ", innermost of those first.
  std::string expect_path = "/ ";
  for (int i = 62; i >= 0; --i) expect_path += std::string(1, char('a' + i % 26)) + (i ? " / " : "");
  EXPECT_EQ(kw_path, expect_path);
  std::string expect_file = "/ ";
  // The seven folders beyond the limit, l to r, go in front of the file name in path order, so
  // their words can still be found.
  for (int i = 63; i < 70; ++i) expect_file += std::string(1, char('a' + i % 26)) + " / ";
  expect_file += "song";
  EXPECT_EQ(kw_file, expect_file);
}

TEST(SongRow, TagWordsAddOnlyWhatIsNotFoundAlready) {
  std::u16string kw_file = u"/ adele hello", kw_path = u"/ pop / karaoke", xtra;
  struct Step {
    const char* tag;
    const char* xtra_after;
  };
  // The steps share one xtra, so their order matters: "25" adds nothing because the step before
  // brought it in. Matching looks inside words, which is why "a" counts as found in "adele". A tag
  // that starts with a space or control character adds nothing at all.
  const Step steps[] = {
      {"Adele", ""},
      {"25 (Deluxe)", "25 deluxe"},
      {"25", "25 deluxe"},
      {"Pop", "25 deluxe"},
      {"AC/DC Back\\in Black", "25 deluxe ac dc back in black"},
      {"Pop Rock Pop", "25 deluxe ac dc back in black rock"},
      {"a", "25 deluxe ac dc back in black rock"},
      {" Soul", "25 deluxe ac dc back in black rock"},
      {"\x01Soul", "25 deluxe ac dc back in black rock"},
      {"", "25 deluxe ac dc back in black rock"},
      {"\u00c9dith Piaf", "25 deluxe ac dc back in black rock edith piaf"},
      {"\u00d1and\u00fa", "25 deluxe ac dc back in black rock edith piaf \u00d1andu"},
  };
  for (const Step& s : steps) {
    // The length counts bytes, not letters, so an accented letter contributes two.
    ovc::add_if_not_in(kw_file, kw_path, xtra, s.tag, std::string(s.tag).size());
    EXPECT_EQ(u8(xtra), s.xtra_after) << s.tag;
  }
}

TEST(SongRow, TagWordsStopBelow298Units) {
  std::u16string kw_file = u"/ x", kw_path = u"/ ";
  // The eight letters bring a joining space, nine units in all. 289 therefore grows to 298, while
  // 290 would reach 299 and is left as it was.
  for (auto [before, added] : {std::pair{290, false}, {289, true}, {288, true}}) {
    std::u16string xtra(size_t(before), u'z');
    ovc::add_if_not_in(kw_file, kw_path, xtra, "abcdefgh", 8);
    EXPECT_EQ(xtra.size(), added ? size_t(before) + 9 : size_t(before)) << before;
  }
  std::u16string xtra;
  std::string letters(100, 'q');
  ovc::add_if_not_in(kw_file, kw_path, xtra, letters.data(), letters.size());
  // A single word is cut to 79 units, and an empty xtra gets no joining space in front.
  EXPECT_EQ(xtra, std::u16string(79, u'q'));
}

TEST(SongRow, KindOnlyDecidesTheDiscId) {
  auto a = ovc::make_song_row(u"/K/SC8125-05 Adele - Hello.mp3", 1);
  auto b = ovc::make_song_row(u"/K/SC8125-05 Adele - Hello.mp3", 4);
  EXPECT_EQ(a.artist, b.artist);
  EXPECT_EQ(a.title, b.title);
  // Equal artists show that kind 1 recognises the identifier too and cuts it off; it just does not
  // hand it out.
  EXPECT_EQ(a.discid, u"");
  EXPECT_EQ(b.discid, u"SC8125-05");
}

}  // namespace

namespace {

// Random paths built from the units the parser treats specially.
TEST(SongRow, RandomPathsKeepTheRowInvariants) {
  const char16_t alphabet[] = u" -/._[]()'\",\\0123456789aBzZ\u00e9\u0141\u2019&";
  std::mt19937 rng(42);
  for (int round = 0; round < 20000; ++round) {
    std::u16string path = rng() % 4 ? u"/" : u"";
    // Every fiftieth round allows up to 599 units; the short rounds, with 60 at most, could not
    // reach the 79-unit limits checked below.
    size_t len = rng() % (round % 50 == 0 ? 600 : 60);
    // The minus one leaves out the literal's terminating zero, which would otherwise get into the
    // paths.
    for (size_t i = 0; i < len; ++i) path.push_back(alphabet[rng() % (std::size(alphabet) - 1)]);
    ovc::SongRow r = ovc::make_song_row(path, int(rng() % 5) + 1);
    ASSERT_LE(r.artist.size(), 79u) << u8(path);
    ASSERT_LE(r.title.size(), 79u) << u8(path);
    ASSERT_LE(r.discid.size(), 18u) << u8(path);
    ASSERT_GE(r.track, 0);
    ASSERT_LE(r.track, 99);
    // Such short paths give an empty row, whose keys lack even the leading "/ ".
    if (path.size() <= 2) continue;
    if (path[0] == u'/' && path.size() > 1) {
      // Folder, slash and file name must give back the path unit for unit. This is checked just
      // for paths with a leading slash, since joining "x.mp3" to its empty folder would add a
      // slash it did not have.
      std::u16string joined = r.raw_path.empty() && path.rfind(u'/') == 0 ? u"/" + r.raw_file
                                                                           : r.raw_path + u"/" + r.raw_file;
      ASSERT_EQ(joined, path);
    }
    ASSERT_EQ(r.kw_file.compare(0, 2, u"/ "), 0) << u8(path);
    ASSERT_EQ(r.kw_path.compare(0, 2, u"/ "), 0) << u8(path);
    std::u16string xtra;
    std::string tag = u16_to_utf8(path);
    ovc::add_if_not_in(r.kw_file, r.kw_path, xtra, tag.data(), tag.size());
    ASSERT_LT(xtra.size(), 299u);
  }
}

TEST(SongRow, LongFirstFieldWithManyMiddleFields) {
  // Near the longest path parsed: every middle field is appended, then cut.
  std::u16string name(3400, u'a');
  for (int i = 0; i < 6; ++i) name += u" - " + std::u16string(79, char16_t(u'b' + i));
  name += u" - Song.mp3";
  // The name has 3400 + 6 * 82 + 11 = 3903 units; with "/M/" and the drive letter's two it comes
  // to 3908, still below the 3999 that are parsed.
  ovc::SongName n = ovc::parse_song_name(u"/M/" + name, true);
  // The first field fills all 79 units by itself, so nothing of the six middle fields may show.
  EXPECT_EQ(n.artist, std::u16string(79, u'a'));
  EXPECT_EQ(n.title, u"Song");
}

}  // namespace
