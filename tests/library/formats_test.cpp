#include "library/formats.h"

#include <gtest/gtest.h>

namespace {

using ovc::IndexFormats;

TEST(Formats, TableHas19RowsWith17OnByDefault) {
  const auto& t = ovc::media_formats();
  ASSERT_EQ(t.size(), 19u);
  int on = 0;
  for (const auto& f : t) on += f.on_by_default;
  EXPECT_EQ(on, 17);
  EXPECT_STREQ(t.front().key, "mp3");
  EXPECT_STREQ(t.back().key, "flv");
  EXPECT_EQ(IndexFormats::defaults().serialize(),
            "mp3,m4a,wma,wav,aiff,flac,ac3,mp3g,zip,mp4,mkv,avi,wmv,mpg,vob,ts,flv");
}

TEST(Formats, FormatOfFileNames) {
  struct Case {
    const char* name;
    bool has_cdg;
    const char* key;  // null: no format
  };
  const Case cases[] = {
      {"Song.MP3", false, "mp3"},     {"Song.MP3", true, "mp3g"},    {"x.AAC", false, "m4a"},
      {"x.M4V", false, "mp4"},        {"a.tar.mpeg", false, "mpg"},  {"dir.mp3/song", false, nullptr},
      {"dir.mp3\\song", false, nullptr}, {"noext", false, nullptr}, {"clip.webm", false, nullptr},
      {"x.aifc", false, "aiff"},      {"x.kz", true, "zip"},          {"x.mp3x", false, nullptr},
      {"/m/.flac", false, "flac"},    {"x.", false, nullptr},        {"x.\xc3\x89", false, nullptr},
  };
  for (const Case& c : cases) {
    const ovc::MediaFormat* f = ovc::format_of(c.name, c.has_cdg);
    EXPECT_STREQ(f ? f->key : nullptr, c.key) << c.name;
  }
}

TEST(Formats, ParseTheSetting) {
  struct Case {
    const char* text;
    const char* serialized;
  };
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
  s.set("flac", false);
  EXPECT_EQ(s.serialize(), "ogg");
}

TEST(Formats, IndexedTypeFollowsTheEnabledSet) {
  IndexFormats only_mp3 = IndexFormats::parse("mp3");
  EXPECT_EQ(only_mp3.indexed_type("a.mp3", false), 2);
  EXPECT_EQ(only_mp3.indexed_type("a.mp3", true), 0);  // MP3+G off: not indexed at all
  EXPECT_EQ(only_mp3.indexed_type("a.zip", false), 0);
  IndexFormats only_mp3g = IndexFormats::parse("mp3g");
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
