/*
 * Checks the general media prober, which picks a format from the file's extension and returns a
 * duration and tags. WAV and AIFF files are built chunk by chunk in memory, written to a temporary
 * folder and probed by path; zip archives and tool-made fixtures are probed as they are. Where
 * nothing can be measured, the expected duration is 0, while a sound shorter than one second gives
 * 1. The two rules that turn seconds into whole numbers have a table of their own.
 */
#include "library/probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "support/testkit.h"

namespace {

using Bytes = std::vector<unsigned char>;

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// The terminating zero is left out, so a four-letter chunk id adds exactly four bytes.
void append(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

// WAV stores its numbers low byte first and AIFF high byte first, so each builder below uses its
// own helper.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Returns the path so that the call can sit inside the probe call. Writing to the same name again
// lets a table of cases share one file.
std::string write(const testkit::TempDir& dir, const std::string& name, const Bytes& b) {
  std::string path = dir.file(name);
  testkit::write_file(path, std::string(b.begin(), b.end()));
  return path;
}

TEST(SecondsRules, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both rules drop the fraction, lift anything between 0 and 1 to 1, and give 0 for negative or
  // undefined input. The plain rule stops at the largest 32-bit value. The capped rule gives 0
  // above a day and compares before it drops the fraction: 86400 passes, but 86400.5 does not.
  struct Case {
    double seconds;
    int32_t plain, capped;
  } cases[] = {
      {0, 0, 0},         {-3, 0, 0},
      {nan, 0, 0},       {0.001, 1, 1},
      {0.999, 1, 1},     {1.999, 1, 1},
      {86400, 86400, 86400}, {86400.5, 86400, 0},
      {3e9, 2147483647, 0},  {inf, 2147483647, 0},
      {-inf, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ovc::seconds_rule(c.seconds), c.plain) << c.seconds;
    EXPECT_EQ(ovc::capped_seconds_rule(c.seconds), c.capped) << c.seconds;
  }
}

class FixtureLength : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureLength, MatchesReference) {
  const std::string name = GetParam();
  ovc::ProbeOptions options;
  ovc::ProbeResult r = ovc::probe_media(testkit::fixture("audio", name), options);
  const double ref = testkit::reference_seconds(name);
  // The reference is raised to at least 1, since a clip under a second is reported as 1.
  EXPECT_NEAR(r.duration, std::max(1, int(ref)), 1) << name << " reference " << ref;
  EXPECT_GT(r.duration, 0) << name;
}

INSTANTIATE_TEST_SUITE_P(Tools, FixtureLength,
                         ::testing::Values("list.wav", "tagged.aiff", "plain.aifc",
                                           "short_copy.wav", "karaoke_stored.zip",
                                           "karaoke_deflate.zip", "karaoke_deflate64.zip",
                                           "karaoke.kz", "cbr_info.mp3", "vbr_noxing.mp3"),
                         [](const auto& info) {
                           // Test names may not contain dots, so they turn into underscores.
                           std::string s = info.param;
                           for (char& c : s)
                             if (c == '.') c = '_';
                           return s;
                         });

TEST(ProbeMedia, UnknownOrMissing) {
  ovc::ProbeOptions options;
  EXPECT_EQ(ovc::probe_media(testkit::fixture("audio", "lengths.txt"), options).duration, 0);
  EXPECT_EQ(ovc::probe_media("/nonexistent/x.mp3", options).duration, 0);
  testkit::TempDir dir;
  // A path that ends in a slash names a folder and has no file name to take an extension from.
  EXPECT_EQ(ovc::probe_media(dir.path() + "/", options).duration, 0);
}

TEST(ProbeMedia, ExtensionInAnyCase) {
  testkit::TempDir dir;
  std::string path = dir.file("Song.MP3");
  // A hard link gives the fixture a second name without copying it. It needs the fixture and the
  // temporary folder on the same file system; otherwise the test stops here.
  ASSERT_EQ(::link(testkit::fixture("audio", "lame_tags.mp3").c_str(), path.c_str()), 0);
  ovc::ProbeResult r = ovc::probe_media(path, {});
  EXPECT_EQ(r.duration, 6);
  EXPECT_EQ(r.tags.title, "Lame Title");
}

TEST(ProbeZip, TagsOnlyWhenAsked) {
  ovc::ProbeOptions with_tags;
  with_tags.tags_in_zips = true;
  for (const char* name : {"karaoke_stored.zip", "karaoke_deflate.zip", "karaoke_deflate64.zip"}) {
    std::string path = testkit::fixture("audio", name);
    // Default options leave the tags of a song inside a zip unread, while its duration is still
    // measured. The three archives hold the same song stored, deflated and packed with Deflate64,
    // so the results must agree.
    ovc::ProbeResult plain = ovc::probe_media(path, {});
    EXPECT_EQ(plain.duration, 6) << name;
    EXPECT_FALSE(plain.tags.any_set()) << name;
    ovc::ProbeResult tagged = ovc::probe_media(path, with_tags);
    EXPECT_EQ(tagged.duration, 6) << name;
    EXPECT_EQ(tagged.tags.title, "Lame Title") << name;
    EXPECT_EQ(tagged.tags.artist, "Lame Artist") << name;
  }
}

TEST(ProbeZip, ResourceForksAreNotSongs) {
  EXPECT_EQ(ovc::probe_media(testkit::fixture("audio", "macosx_only.zip"), {}).duration, 0);
}

TEST(ProbeZip, FirstMp3InDirectoryOrder) {
  testkit::TempDir dir;
  // b.mp3 is long, a.mp3 short; zip keeps the command-line order.
  const std::string src = testkit::fixture("audio", "");
  // The entry ._c.mp3 comes first in k.zip and holds real MP3 data, so it can be passed over only
  // because of its name. After it, b.mp3 gives 6 s; in r.zip the short a.mp3 leads and gives 1.
  ASSERT_EQ(testkit::run("cp " + testkit::shell_quote(src + "cbr_info.mp3") + " " +
                         testkit::shell_quote(dir.file("b.mp3")) + " && cp " +
                         testkit::shell_quote(src + "short.mp3") + " " +
                         testkit::shell_quote(dir.file("a.mp3")) + " && cp " +
                         testkit::shell_quote(src + "short.mp3") + " " +
                         testkit::shell_quote(dir.file("._c.mp3")) + " && cd " +
                         testkit::shell_quote(dir.path()) +
                         " && zip -q -0 k.zip ._c.mp3 b.mp3 a.mp3 && zip -q -0 r.zip a.mp3 b.mp3")
                .status,
            0);
  EXPECT_EQ(ovc::probe_media(dir.file("k.zip"), {}).duration, 6);
  EXPECT_EQ(ovc::probe_media(dir.file("r.zip"), {}).duration, 1);
  EXPECT_EQ(ovc::probe_media(write(dir, "bad.zip", Bytes(100, 'P')), {}).duration, 0);
}

// The RIFF size is left at 0, so the expected lengths also show that the chunk walk does not
// depend on it.
Bytes wav(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes b;
  append(b, "RIFF");
  append(b, le32(0));
  append(b, "WAVE");
  for (const auto& [id, data] : chunks) {
    append(b, id.c_str());
    append(b, le32(uint32_t(data.size())));
    append(b, data);
    // Chunks start at even offsets. The padding byte is not part of the stored size, so a reader
    // must step over 3 data bytes as 4.
    if (data.size() & 1) b.push_back(0);
  }
  return b;
}

Bytes fmt(uint32_t byte_rate) {
  Bytes f = {1, 0, 2, 0};
  // Two channels of 16 bits make 4 bytes per sample frame, so a byte rate of 1000 is stored with a
  // sample rate of 250. The chunk comes to 16 bytes.
  append(f, le32(byte_rate / 4));
  append(f, le32(byte_rate));
  append(f, Bytes{4, 0, 16, 0});
  return f;
}

TEST(ProbeWav, ChunkWalk) {
  testkit::TempDir dir;
  // The length is the data size over the byte rate: 2500 / 1000 is 2.5 and gives 2. The format has
  // to come before the data, and a missing, zero or cut-off byte rate gives 0.
  struct Case {
    const char* what;
    Bytes file;
    int32_t duration;
  } cases[] = {
      {"plain", wav({{"fmt ", fmt(1000)}, {"data", Bytes(2500, 0)}}), 2},
      {"odd chunk before", wav({{"LIST", Bytes(3, 'x')}, {"fmt ", fmt(1000)}, {"data", Bytes(3000, 0)}}), 3},
      {"data before fmt", wav({{"data", Bytes(3000, 0)}, {"fmt ", fmt(1000)}}), 0},
      {"no data", wav({{"fmt ", fmt(1000)}, {"junk", Bytes(10, 0)}}), 0},
      {"rate 0", wav({{"fmt ", fmt(0)}, {"data", Bytes(3000, 0)}}), 0},
      {"short fmt", wav({{"fmt ", Bytes(12, 1)}, {"data", Bytes(3000, 0)}}), 0},
      {"under a second", wav({{"fmt ", fmt(1000)}, {"data", Bytes(10, 0)}}), 1},
      {"not riff", Bytes(100, 'R'), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ovc::probe_media(write(dir, "t.wav", c.file), {}).duration, c.duration) << c.what;
}

TEST(ProbeWav, DataSizeBeyondTheFileIsCut) {
  testkit::TempDir dir;
  Bytes b = wav({{"fmt ", fmt(176400)}, {"data", Bytes(10 * 176400, 0)}});
  // Byte 40 is the size field of the data chunk: 12 bytes of RIFF header, 24 of format chunk and
  // the 4-byte id come before it. Taken at its word, the size would mean 24,347 s; the bytes
  // really present give 10.
  std::memcpy(&b[40], le32(0xFFFFFFF0u).data(), 4);  // about 4 GiB claimed
  EXPECT_EQ(ovc::probe_media(write(dir, "t.wav", b), {}).duration, 10);
}

// Encodes a rate as the 80-bit float that AIFF uses. For 44100, frexp gives 0.673 and 16, so the
// exponent field is 16398, or 0x400E, and the mantissa begins with 0xAC44.
Bytes extended80(double rate) {
  int exp;
  double m = std::frexp(rate, &exp);  // rate = m * 2^exp, 0.5 <= m < 1
  // Because m stays below 1, the scaled value stays below 2^64 and fits. Unlike a double, this
  // format stores the leading 1 bit, so nothing is masked off. A rate of 0 gives a zero mantissa.
  uint64_t mantissa = uint64_t(std::ldexp(m, 64));
  uint16_t e = uint16_t(exp - 1 + 16383);
  Bytes b = {uint8_t(e >> 8), uint8_t(e)};
  for (int i = 7; i >= 0; --i) b.push_back(uint8_t(mantissa >> (8 * i)));
  return b;
}

Bytes comm(uint32_t frames, double rate) {
  // Two channels, the frame count, 16 bits and the ten-byte rate add up to 18 bytes, which is why
  // the 10-byte chunk in the table below is too short.
  Bytes c = {0, 2};
  append(c, be32(frames));
  append(c, Bytes{0, 16});
  append(c, extended80(rate));
  return c;
}

// The form type is a parameter so that a test can build AIFF, AIFC or a file that is neither. As
// in the WAV builder, the outer size stays 0 and odd chunks get a padding byte.
Bytes aiff(const char* form, const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes b;
  append(b, "FORM");
  append(b, be32(0));
  append(b, form);
  for (const auto& [id, data] : chunks) {
    append(b, id.c_str());
    append(b, be32(uint32_t(data.size())));
    append(b, data);
    if (data.size() & 1) b.push_back(0);
  }
  return b;
}

Bytes id3_title(const std::string& title) {
  // The 11 is the ten-byte frame header plus the encoding byte, so "After" gives a body of 16. The
  // size uses one seven-bit byte, so a title may have at most 116 bytes.
  Bytes t = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, uint8_t(11 + title.size())};
  append(t, Bytes{'T', 'I', 'T', '2', 0, 0, 0, uint8_t(title.size() + 1), 0, 0, 0});
  t.insert(t.end(), title.begin(), title.end());
  return t;
}

TEST(ProbeAiff, CommAndId3Chunks) {
  testkit::TempDir dir;
  // The length is frames over rate: 336,100 / 48,000 is just over 7 and gives 7. The tag chunk may
  // come before or after the others and its id may be in either case. The 101 sound bytes before
  // one tag check that the padding byte is stepped over.
  struct Case {
    const char* what;
    Bytes file;
    int32_t duration;
    const char* title;
  } cases[] = {
      {"one second", aiff("AIFF", {{"COMM", comm(44100, 44100)}, {"SSND", Bytes(9, 0)}}), 1, ""},
      {"half a second", aiff("AIFF", {{"COMM", comm(22050, 44100)}}), 1, ""},
      {"48 kHz", aiff("AIFC", {{"COMM", comm(48000 * 7 + 100, 48000)}}), 7, ""},
      {"8 kHz", aiff("AIFF", {{"COMM", comm(8000 * 3, 8000)}}), 3, ""},
      {"tag after sound", aiff("AIFC", {{"COMM", comm(44100 * 2, 44100)}, {"SSND", Bytes(101, 0)},
                                        {"ID3 ", id3_title("After")}}), 2, "After"},
      {"tag first, lower case", aiff("AIFF", {{"id3 ", id3_title("First")}, {"COMM", comm(44100 * 2, 44100)}}), 2, "First"},
      {"short COMM", aiff("AIFF", {{"COMM", Bytes(10, 0)}}), 0, ""},
      {"rate 0", aiff("AIFF", {{"COMM", comm(100, 0)}}), 0, ""},
      {"not aiff", aiff("WAVE", {{"COMM", comm(44100, 44100)}}), 0, ""},
  };
  for (const Case& c : cases) {
    ovc::ProbeResult r = ovc::probe_media(write(dir, "t.aif", c.file), {});
    EXPECT_EQ(r.duration, c.duration) << c.what;
    EXPECT_EQ(r.tags.title, c.title) << c.what;
  }
}

TEST(ProbeAiff, FixtureTags) {
  ovc::ProbeResult r = ovc::probe_media(testkit::fixture("audio", "tagged.aiff"), {});
  EXPECT_EQ(r.tags.title, "Aiff Title");
  EXPECT_EQ(r.tags.artist, "Aiff Artist");
  EXPECT_EQ(r.tags.album, "Aiff Album");
  EXPECT_EQ(r.tags.year, 2005);
  // A WAV file with a LIST chunk yields no tags.
  EXPECT_FALSE(ovc::probe_media(testkit::fixture("audio", "list.wav"), {}).tags.any_set());
}

}  // namespace
