/*
 * Checks the table of media formats and the set of enabled ones, first directly and then through
 * the running engine. A file name is matched to a table row by its extension and by whether a .cdg
 * goes with it, and the enabled set then decides whether that row gives an indexed type or 0. The
 * set is read from and written to a comma-separated setting, whose order on output is that of the
 * table. The last test starts an engine in a temporary folder and checks that its JSON list
 * follows the same setting.
 */
#include "library/formats.h"

#include <gtest/gtest.h>

#include "ovc.h"
#include "support/testkit.h"

namespace {

using ovc::IndexFormats;

TEST(Formats, TableHas19RowsWith17OnByDefault) {
  const auto& t = ovc::media_formats();
  ASSERT_EQ(t.size(), 19u);
  int on = 0;
  // Adds the flag as 0 or 1, so the sum is the number of rows that are on.
  for (const auto& f : t) on += f.on_by_default;
  EXPECT_EQ(on, 17);
  EXPECT_STREQ(t.front().key, "mp3");
  EXPECT_STREQ(t.back().key, "flv");
  // Pins the order as well as the choice, since serialize() writes the keys in table order. A row
  // that is added, moved or switched changes this string, the counts above and the JSON test
  // below.
  EXPECT_EQ(IndexFormats::defaults().serialize(),
            "mp3,m4a,wma,wav,aiff,flac,ac3,mp3g,zip,mp4,mkv,avi,wmv,mpg,vob,ts,flv");
}

TEST(Formats, FormatOfFileNames) {
  struct Case {
    const char* name;
    bool has_cdg;
    const char* key;  // null: no format
  };
  // Letter case doesn't matter, and the extension is what follows the last dot of the last path
  // part, with either slash as separator. So a.tar.mpeg is mpg, while dir.mp3/song has no
  // extension. The whole extension must match, which rules out mp3x. A .cdg turns mp3 into mp3g
  // but leaves x.kz as zip.
  const Case cases[] = {
      {"Song.MP3", false, "mp3"},     {"Song.MP3", true, "mp3g"},    {"x.AAC", false, "m4a"},
      {"x.M4V", false, "mp4"},        {"a.tar.mpeg", false, "mpg"},  {"dir.mp3/song", false, nullptr},
      {"dir.mp3\\song", false, nullptr}, {"noext", false, nullptr}, {"clip.webm", false, nullptr},
      {"x.aifc", false, "aiff"},      {"x.kz", true, "zip"},          {"x.mp3x", false, nullptr},
      {"/m/.flac", false, "flac"},    {"x.", false, nullptr},        {"x.\xc3\x89", false, nullptr},
  };
  for (const Case& c : cases) {
    const ovc::MediaFormat* f = ovc::format_of(c.name, c.has_cdg);
    // EXPECT_STREQ accepts null pointers: two nulls are equal, and a null against a key fails
    // without being read.
    EXPECT_STREQ(f ? f->key : nullptr, c.key) << c.name;
  }
}

TEST(Formats, ParseTheSetting) {
  struct Case {
    const char* text;
    const char* serialized;
  };
  // An empty text means the defaults, while a text with no known key, even a lone comma, means
  // nothing is on. Keys are matched exactly: MP3 is unknown, and so is the " zip" with its leading
  // space in "mp3, zip". Duplicates collapse, and the output takes table order, so "zip,mp3,zip"
  // gives "mp3,zip".
  const Case cases[] = {
      {"", "mp3,m4a,wma,wav,aiff,flac,ac3,mp3g,zip,mp4,mkv,avi,wmv,mpg,vob,ts,flv"},
      {"ogg", "ogg"},
      {"MP3", ""},
      {"mp3, zip", "mp3"},
      {",,mp3,,", "mp3"},
      {"zip,mp3,zip", "mp3,zip"},
      {"nonsense", ""},
      {",", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexFormats::parse(c.text).serialize(), c.serialized) << c.text;
}

TEST(Formats, SetIgnoresUnknownKeys) {
  IndexFormats s = IndexFormats::parse("mp3");
  s.set("webm", true);
  EXPECT_EQ(s.serialize(), "mp3");
  s.set("ogg", true);
  EXPECT_TRUE(s.is_on("ogg"));
  s.set("mp3", false);
  // Switching off a format that is already off changes nothing.
  s.set("flac", false);
  EXPECT_EQ(s.serialize(), "ogg");
}

// The result is 0 for a file that isn't indexed. Otherwise the cases here give 1 for flac, 2 for a
// plain mp3, 3 for an mp3 with a .cdg, 4 for zip and 5 for mkv.
TEST(Formats, IndexedTypeFollowsTheEnabledSet) {
  IndexFormats only_mp3 = IndexFormats::parse("mp3");
  EXPECT_EQ(only_mp3.indexed_type("a.mp3", false), 2);
  EXPECT_EQ(only_mp3.indexed_type("a.mp3", true), 0);  // MP3+G off: not indexed at all
  EXPECT_EQ(only_mp3.indexed_type("a.zip", false), 0);
  IndexFormats only_mp3g = IndexFormats::parse("mp3g");
  // An mp3 with a .cdg belongs to mp3g alone, so switching on mp3 or mp3g never covers the files
  // of the other.
  EXPECT_EQ(only_mp3g.indexed_type("a.mp3", true), 3);
  EXPECT_EQ(only_mp3g.indexed_type("a.mp3", false), 0);
  IndexFormats d = IndexFormats::defaults();
  EXPECT_EQ(d.indexed_type("a.ZIP", false), 4);
  EXPECT_EQ(d.indexed_type("a.mkv", false), 5);
  EXPECT_EQ(d.indexed_type("a.flac", false), 1);
  EXPECT_EQ(d.indexed_type("a.ogg", false), 0);
  EXPECT_EQ(d.indexed_type("a.txt", false), 0);
}

}  // namespace

namespace {

// Takes over a string returned by the C interface: the text is copied before ovc_free releases it,
// so p must not be used afterwards. A null pointer gives an empty string.
std::string take(char* p) {
  std::string s = p ? p : "";
  ovc_free(p);
  return s;
}

TEST(Formats, JsonListFollowsTheSetting) {
  testkit::TempDir tmp;
  ASSERT_EQ(ovc_start(tmp.file("data").c_str(), nullptr, nullptr), 1);
  std::string all = take(ovc_formats());
  // rfind with position 0 can match only at the start, so this tests a prefix, including the
  // opening bracket of the array.
  EXPECT_EQ(all.rfind("[{\"key\":\"mp3\",\"label\":\"MP3\",\"group\":\"Music\",\"on\":true},"
                      "{\"key\":\"m4a\",\"label\":\"M4A / AAC (iTunes, Apple Music)\",\"group\":\"Music\",\"on\":true},",
                      0),
            0u)
      << all;
  EXPECT_NE(all.find("{\"key\":\"ogg\",\"label\":\"OGG Vorbis\",\"group\":\"Music\",\"on\":false}"), std::string::npos);
  EXPECT_NE(all.find("{\"key\":\"mp3g\",\"label\":\"MP3+G (an .mp3 with a matching .cdg)\",\"group\":\"Karaoke\","
                     "\"on\":true}"),
            std::string::npos);
  // The closing bracket in the searched text also proves that flv is the last object.
  EXPECT_NE(all.find("{\"key\":\"flv\",\"label\":\"FLV\",\"group\":\"Video\",\"on\":true}]"), std::string::npos);

  // The answer is JSON that an outside reader takes as 19 objects.
  auto r = testkit::run("printf '%s' " + testkit::shell_quote(all) +
                        " | /usr/bin/python3 -c 'import json,sys; l=json.load(sys.stdin); "
                        "print(len(l), sum(o[\"on\"] for o in l))'");
  EXPECT_EQ(r.out, "19 17\n");

  ovc_set_setting("formats", "zip,mp4");
  std::string some = take(ovc_formats());
  size_t on = 0;
  // Each search starts one past the last match, so every occurrence is counted once and the loop
  // ends at npos.
  for (size_t at = some.find("\"on\":true"); at != std::string::npos; at = some.find("\"on\":true", at + 1)) ++on;
  EXPECT_EQ(on, 2u);
  EXPECT_NE(some.find("{\"key\":\"zip\",\"label\":\"Zipped karaoke (.zip, .kz)\",\"group\":\"Karaoke\",\"on\":true}"),
            std::string::npos);
  EXPECT_NE(some.find("{\"key\":\"mp4\",\"label\":\"MP4 / M4V\",\"group\":\"Video\",\"on\":true}"), std::string::npos);
  ovc_shutdown();
}

}  // namespace
