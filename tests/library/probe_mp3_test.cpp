/*
 * Builds small MP3 byte streams in memory and checks the duration and tags that the MP3 prober
 * reports for them, then repeats the check on encoder-made fixtures. Helpers assemble frames and
 * ID3 tags into a byte vector. probe_bytes writes that vector to a temporary folder and hands it
 * to probe_file, which probes through a file stream and also reports how many bytes were read.
 * Tests that need a stream without random access pass a MemoryStream to the prober directly. The
 * expected lengths follow from 1152 samples per frame at 44,100 Hz, or from the byte count at 128
 * kbit/s, with the fraction dropped.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "library/probe.h"
#include "support/memory_stream.h"
#include "support/testkit.h"

namespace {

using Bytes = std::vector<unsigned char>;

// MPEG-1 Layer III, 44.1 kHz, stereo, no CRC. 128 kbit/s frames are 417 bytes.
Bytes frame(int bitrate_index = 9, bool padding = false, size_t fill = 0x55) {
  // The index must lie in 1 to 14: entry 0 gives an empty vector, which the header writes below
  // would overrun, and the table ends at 14.
  static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  // Integer division drops the fraction, as the format does: 144000 * 128 / 44100 = 417.96 gives
  // 417, and 320 kbit/s gives 1044. Padding adds its byte after the division.
  size_t len = size_t(144000 * kbps[bitrate_index] / 44100 + (padding ? 1 : 0));
  Bytes f(len, uint8_t(fill));
  f[0] = 0xFF;
  f[1] = 0xFB;
  // The bitrate index fills the high four bits and padding is bit 1, so the defaults give 0x90.
  // The two sample-rate bits between them stay 0, which means 44.1 kHz here.
  f[2] = uint8_t((bitrate_index << 4) | (padding ? 2 : 0));
  f[3] = 0x00;
  return f;
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes frames(size_t n, int bitrate_index = 9) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) append(b, frame(bitrate_index));
  return b;
}

// The size is stored seven bits to a byte with the top bit clear, and it leaves out these ten
// header bytes. A body of 64 becomes 0, 0, 0, 64; one of 40 MiB becomes 20, 0, 0, 0.
Bytes id3_header(uint32_t size, int version = 3, uint8_t flags = 0) {
  return {'I', 'D', '3', uint8_t(version), 0, flags, uint8_t((size >> 21) & 0x7F),
          uint8_t((size >> 14) & 0x7F), uint8_t((size >> 7) & 0x7F), uint8_t(size & 0x7F)};
}

// An ID3v2.3 tag holding one title frame, padded to size body bytes.
Bytes title_tag(const std::string& title, uint32_t size = 64) {
  Bytes t = id3_header(size);
  // The frame size counts the text encoding byte as well as the title, so "Big" is stored as 4. It
  // sits in the last size byte alone, so a title must stay under 255 bytes.
  Bytes f = {'T', 'I', 'T', '2', 0, 0, 0, uint8_t(title.size() + 1), 0, 0, 0};
  f.insert(f.end(), title.begin(), title.end());
  append(t, f);
  // Zeros fill the rest of the body as padding. The size must be at least 11 plus the title's
  // length, or this resize would cut the title frame short.
  t.resize(10 + size, 0);
  return t;
}

struct Probed {
  ovc::ProbeResult result;
  uint64_t bytes_read;
};

Probed probe_file(const std::string& path, bool tags = true) {
  ovc::File file;
  EXPECT_TRUE(file.open(path)) << path;
  ovc::FileStream stream(file);
  // The counter keeps running from one probe to the next, so the difference between two readings
  // gives the cost of this probe.
  uint64_t before = ovc::file_bytes_read();
  ovc::ProbeResult r = ovc::probe_mp3(stream, tags);
  return {std::move(r), ovc::file_bytes_read() - before};
}

// Each call writes to the same name in the folder, so a test can alter its bytes and probe again.
ovc::ProbeResult probe_bytes(const Bytes& b, const std::string& dir, bool tags = true) {
  std::string path = dir + "/t.mp3";
  testkit::write_file(path, std::string(b.begin(), b.end()));
  return probe_file(path, tags).result;
}

TEST(Mp3Frame, Decode) {
  ovc::mp3::Frame f;
  Bytes h = frame();
  ASSERT_TRUE(ovc::mp3::decode_frame(h.data(), f));
  // Version and layer are the raw header fields, not the numbers in the names: in 0xFB the version
  // bits are 11, or 3, for MPEG-1, and the layer bits are 01, or 1, for Layer III.
  EXPECT_EQ(f.version, 3);
  EXPECT_EQ(f.layer, 1);
  EXPECT_EQ(f.bitrate, 128);
  EXPECT_EQ(f.sample_rate, 44100);
  EXPECT_EQ(f.samples, 1152);
  EXPECT_EQ(f.length, 417);
  EXPECT_FALSE(f.mono);
  EXPECT_FALSE(f.crc);

  struct Case {
    Bytes header;
    bool ok;
    int bitrate, rate, samples, length;
  } cases[] = {
      {{0xFF, 0xF3, 0x80, 0xC4}, true, 64, 22050, 576, 208},   // MPEG-2 L3 mono
      {{0xFF, 0xE3, 0x40, 0x00}, true, 32, 11025, 576, 208},   // MPEG-2.5 L3
      {{0xFF, 0xFD, 0xA0, 0x00}, true, 192, 44100, 1152, 626}, // MPEG-1 L2
      {{0xFF, 0xFF, 0x90, 0x00}, true, 288, 44100, 384, 312},  // MPEG-1 L1
      {{0xFF, 0xFB, 0x92, 0x00}, true, 128, 44100, 1152, 418}, // padding
      {{0xFF, 0xFB, 0x00, 0x00}, false, 0, 0, 0, 0},           // free format
      {{0xFF, 0xFB, 0xF0, 0x00}, false, 0, 0, 0, 0},           // bitrate 15
      {{0xFF, 0xFB, 0x9C, 0x00}, false, 0, 0, 0, 0},           // sample rate 3
      {{0xFF, 0xFB, 0x90, 0x02}, false, 0, 0, 0, 0},           // emphasis 2
      {{0xFF, 0xEB, 0x90, 0x00}, false, 0, 0, 0, 0},           // version 1
      {{0xFF, 0xF9, 0x90, 0x00}, false, 0, 0, 0, 0},           // layer 0
      {{0xFE, 0xFB, 0x90, 0x00}, false, 0, 0, 0, 0},
      {{0xFF, 0xF3, 0x14, 0x00}, true, 8, 24000, 576, 24},     // the shortest frame
  };
  for (const Case& c : cases) {
    ovc::mp3::Frame g;
    ASSERT_EQ(ovc::mp3::decode_frame(c.header.data(), g), c.ok) << int(c.header[1]) << " " << int(c.header[2]);
    // A rejected header has no meaningful fields, so the zeros in those rows are never compared.
    if (!c.ok) continue;
    EXPECT_EQ(g.bitrate, c.bitrate);
    EXPECT_EQ(g.sample_rate, c.rate);
    EXPECT_EQ(g.samples, c.samples);
    EXPECT_EQ(g.length, c.length);
  }
}

// The frame at offset 100 is a decoy. Its length points to offset 517, where 0xFF is followed by a
// zero, so no second header confirms it. The real run starts at 100 + 417 + 1 + 50 = 568.
TEST(Mp3Frame, FindSyncNeedsTwoAgreeingFollowers) {
  Bytes data(100, 0);
  append(data, frame());
  data.push_back(0xFF);  // a false start one byte into the junk
  append(data, Bytes(50, 0));
  size_t junk = data.size();
  append(data, frames(3));
  size_t pos = 0;
  ovc::mp3::Frame f;
  ASSERT_TRUE(ovc::mp3::find_sync(data.data(), data.size(), false, pos, f));
  EXPECT_EQ(pos, junk);

  // Two frames and the end of the stream: accepted only at the end.
  Bytes two = frames(2);
  // The second follower would begin at byte 834, just past the data. While more data may come that
  // is undecided, so the search has to refuse.
  EXPECT_FALSE(ovc::mp3::find_sync(two.data(), two.size(), false, pos, f));
  EXPECT_TRUE(ovc::mp3::find_sync(two.data(), two.size(), true, pos, f));
  Bytes one = frame();
  EXPECT_TRUE(ovc::mp3::find_sync(one.data(), one.size(), true, pos, f));
  // The header still claims 417 bytes but 300 are left, so even at the end of the stream a cut
  // frame does not count.
  one.resize(300);
  EXPECT_FALSE(ovc::mp3::find_sync(one.data(), one.size(), true, pos, f));
}

class Mp3Probe : public ::testing::Test {
 protected:
  testkit::TempDir dir;
};

TEST_F(Mp3Probe, InfoFrameCount) {
  // Filling with zeros instead of 0x55 keeps the flag and count bytes that the test does not set
  // at zero.
  Bytes info = frame(9, false, 0);
  // The marker follows the 4-byte header and the 32 bytes of side information of an MPEG-1 stereo
  // frame, hence offset 36. Four flag bytes come next, then the count, high byte first, in bytes
  // 44 to 47.
  std::memcpy(&info[36], "Info", 4);
  info[43] = 1;          // flags: frame count present
  info[46] = 1000 >> 8;  // frame count 1000
  info[47] = 1000 & 0xFF;
  Bytes data = info;
  append(data, frames(20));
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, 26);  // 1000 * 1152 / 44100 = 26.12
  std::memcpy(&data[36], "Xing", 4);
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, 26);
  // 21 * 1152 / 44100 is 0.55 s, which is reported as 1 because a playable stream never rounds
  // down to zero here.
  data[43] = 0;  // no count: the 21 frames are measured instead
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, 1);
}

TEST_F(Mp3Probe, VbriFrameCount) {
  Bytes vbri = frame(9, false, 0);
  std::memcpy(&vbri[36], "VBRI", 4);
  // The count is a big-endian number in bytes 50 to 53, 14 bytes after the marker: 0x0BB8 is 3000.
  vbri[52] = 0x0B;  // 3000 frames
  vbri[53] = 0xB8;
  Bytes data = vbri;
  append(data, frames(10));
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, 78);  // 3000 * 1152 / 44100 = 78.4
}

TEST_F(Mp3Probe, ConstantBitrateEstimateSkipsId3v1) {
  Bytes data = title_tag("Big");
  const size_t lead = data.size();
  while (data.size() < lead + 4000000) append(data, frame());
  // Cutting the audio to exactly 4,000,000 bytes puts the estimate at 250 with no fraction, so one
  // audio byte fewer would already give 249.
  data.resize(lead + 4000000);
  Bytes v1(128, 0);
  // The title starts right after the three letters TAG, so it reads "V1 Title". It must lose to
  // "Big" from the leading tag, while the genre in the last byte has no rival and is used.
  std::memcpy(v1.data(), "TAGV1 Title", 11);
  v1[127] = 17;
  append(data, v1);
  std::string path = dir.file("big.mp3");
  testkit::write_file(path, std::string(data.begin(), data.end()));
  Probed p = probe_file(path);
  EXPECT_EQ(p.result.duration, 250);  // 4,000,000 * 8 / 128,000
  EXPECT_EQ(p.result.tags.title, "Big");
  EXPECT_EQ(p.result.tags.genre, "Rock");  // the gap filled from ID3v1
  // The tag, 16 KiB, two 8 KiB spot checks and the trailers.
  EXPECT_LT(p.bytes_read, 64u * 1024);
}

TEST_F(Mp3Probe, VariableBitrateIsScanned) {
  Bytes data;
  const int rates[] = {9, 10, 11, 9, 13};
  size_t n = 0;
  // 750 frames make 19.6 s. The bitrate differs from the second frame on, so one frame's bitrate
  // cannot stand for the whole stream.
  for (int round = 0; round < 150; ++round)
    for (int r : rates) {
      append(data, frame(r));
      ++n;
    }
  // Junk in the middle loses sync for a while; the scan finds it again.
  Bytes junk(333, 0x11);
  // The cut falls 129 bytes into a 256 kbit/s frame, so the next header is 333 bytes later than
  // that frame's length says. The scan must search on from there without losing or inventing a
  // frame.
  data.insert(data.begin() + 50000, junk.begin(), junk.end());
  // The frame the junk lands in still counts: its header was whole.
  double expected = double(n) * 1152 / 44100;
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, int(expected));
  // The same bytes without random access must give the same count.
  EXPECT_EQ(ovc::probe_mp3(*std::make_unique<testkit::MemoryStream>(data), false).duration, int(expected));
}

TEST_F(Mp3Probe, BitrateChangeFoundBySpotCheck) {
  // 128 kbit/s for 300 KB, then 320 kbit/s: an estimate from the first frame would say 75 s.
  Bytes data;
  size_t n = 0;
  while (data.size() < 300000) { append(data, frame(9)); ++n; }
  while (data.size() < 1200000) { append(data, frame(14)); ++n; }
  double expected = double(n) * 1152 / 44100;
  // 720 frames and then 862 make 1582, or 41.3 s, well away from the 75 s of the plain estimate.
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, int(expected));
}

TEST_F(Mp3Probe, SequentialStreamsCheckTheFirst256KiB) {
  // No random access (a compressed archive member): the constant-bitrate test
  // reads 256 KiB instead of spot checks.
  Bytes constant = frames(2000);  // 834,000 bytes, 52.2 s
  EXPECT_EQ(ovc::probe_mp3(*std::make_unique<testkit::MemoryStream>(constant), false).duration, 52);
  // 100 frames are 41,700 bytes, so the change lies well inside the first 256 KiB and forces a
  // scan. That gives 24 s, where an estimate at 128 kbit/s would give 56.
  Bytes changing = frames(100);
  size_t n = 100;
  while (changing.size() < 900000) { append(changing, frame(14)); ++n; }
  const int scanned = int(double(n) * 1152 / 44100);
  EXPECT_EQ(ovc::probe_mp3(*std::make_unique<testkit::MemoryStream>(changing), false).duration, scanned);
  // A change only after 256 KiB goes unseen: the estimate from the first frame stands.
  Bytes late = frames(700);
  while (late.size() < 900000) append(late, frame(14));
  // 700 frames are 291,900 bytes, past the 262,144 that are checked. The expected 56 s is
  // therefore the accepted estimate and not the true 33 s.
  EXPECT_EQ(ovc::probe_mp3(*std::make_unique<testkit::MemoryStream>(late), false).duration,
            int(double(late.size()) * 8 / 128000));
}

TEST_F(Mp3Probe, StackedLeadingTags) {
  Bytes data = title_tag("First");
  append(data, title_tag("Second"));
  append(data, frames(300));
  ovc::ProbeResult r = probe_bytes(data, dir.path());
  EXPECT_EQ(r.duration, 7);  // 300 * 1152 / 44100 = 7.8
  // When both tags carry a title, the first one wins.
  EXPECT_EQ(r.tags.title, "First");
}

TEST_F(Mp3Probe, HugeFirstTagIsSkippedAndTheSecondParsed) {
  std::string path = dir.file("huge.mp3");
  {
    // The inner block closes the stream, so the whole file is written out before the probe opens
    // it.
    std::ofstream out(path, std::ios::binary);
    Bytes h = id3_header(40u << 20);
    out.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    std::string zeros(40u << 20, '\0');
    out.write(zeros.data(), std::streamsize(zeros.size()));
    Bytes rest = title_tag("After");
    append(rest, frames(300));
    out.write(reinterpret_cast<const char*>(rest.data()), std::streamsize(rest.size()));
  }
  Probed p = probe_file(path);
  EXPECT_EQ(p.result.tags.title, "After");
  EXPECT_EQ(p.result.duration, 7);
  // The file is over 40 MiB, so staying under 1 MiB shows that the large tag is stepped over and
  // not read through.
  EXPECT_LT(p.bytes_read, 1u << 20);
}

TEST_F(Mp3Probe, Version24FooterIsSkipped) {
  Bytes data = title_tag("Footer");
  // The bytes become a version 2.4 tag with the footer flag set. Version 2.4 also packs frame
  // sizes seven bits to a byte, but the size here is 7, which reads the same both ways.
  data[3] = 4;
  data[5] = 0x10;
  // The footer repeats the header with its letters reversed. Its ten bytes are not part of the
  // stored size, so the audio starts at 10 + 64 + 10 = 84.
  Bytes footer = {'3', 'D', 'I', 4, 0, 0x10, data[6], data[7], data[8], data[9]};
  append(data, footer);
  append(data, frames(300));
  ovc::ProbeResult r = probe_bytes(data, dir.path());
  EXPECT_EQ(r.tags.title, "Footer");
  EXPECT_EQ(r.duration, 7);
}

TEST_F(Mp3Probe, TagsOnlyWhenWanted) {
  Bytes data = title_tag("Hidden");
  append(data, frames(300));
  // Without tags wanted, the leading tag must still be stepped over to reach the audio.
  ovc::ProbeResult r = probe_bytes(data, dir.path(), false);
  EXPECT_EQ(r.duration, 7);
  EXPECT_FALSE(r.tags.any_set());
}

TEST_F(Mp3Probe, NothingToMeasure) {
  // Three bytes are one short of a frame header. The cases below have a tag and no audio, a tag
  // that claims more than the file holds, and bytes without any sync.
  EXPECT_EQ(probe_bytes(Bytes{0xFF, 0xFB, 0x90}, dir.path()).duration, 0);
  ovc::ProbeResult only_tag = probe_bytes(title_tag("Lonely"), dir.path());
  EXPECT_EQ(only_tag.duration, 0);
  EXPECT_EQ(only_tag.tags.title, "Lonely");
  Bytes cut = title_tag("Cut", 5000);
  cut.resize(2000);
  EXPECT_EQ(probe_bytes(cut, dir.path()).duration, 0);
  EXPECT_EQ(probe_bytes(Bytes(100000, 0x42), dir.path()).duration, 0);
  // One lone frame among junk is not a stream.
  Bytes lone(50000, 0);
  Bytes f = frame();
  std::copy(f.begin(), f.end(), lone.begin() + 30000);
  EXPECT_EQ(probe_bytes(lone, dir.path()).duration, 0);
}

TEST_F(Mp3Probe, UnderOneSecondGivesOne) {
  EXPECT_EQ(probe_bytes(frames(5), dir.path()).duration, 1);
}

TEST_F(Mp3Probe, SyncFoundPastTheFirstWindow) {
  Bytes data(100000, 0);
  append(data, frames(400));
  // The 100,000 leading zeros must not count as audio: with them, the byte estimate would give 16
  // s.
  EXPECT_EQ(probe_bytes(data, dir.path()).duration, 10);  // 400 * 1152 / 44100 = 10.4
}

class Mp3Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(Mp3Fixtures, LengthMatchesReference) {
  const std::string name = GetParam();
  Probed p = probe_file(testkit::fixture("audio", name));
  double ref = testkit::reference_seconds(name);
  EXPECT_NEAR(p.result.duration, int(ref), 1) << name << " reference " << ref;
  // The tolerance of one second would let a result of 0 pass for a clip of about a second, so zero
  // is ruled out separately.
  EXPECT_GT(p.result.duration, 0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, Mp3Fixtures,
                         ::testing::Values("cbr_info.mp3", "cbr_noinfo.mp3", "vbr_xing.mp3",
                                           "vbr_noxing.mp3", "mpeg2.mp3", "mpeg25.mp3",
                                           "mono_crc.mp3", "short.mp3", "lame_tags.mp3",
                                           "id3v2_latin1.mp3", "v1_only.mp3", "eyed3_utf16.mp3",
                                           "eyed3_v24.mp3", "ape.mp3", "lyrics.mp3",
                                           "layer2.mp3"),
                         [](const auto& info) {
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // cbr_info.mp3 becomes cbr_info_mp3.
                           std::string s = info.param;
                           for (char& c : s)
                             if (c == '.') c = '_';
                           return s;
                         });

TEST(Mp3FixtureTags, MatchWhatTheToolsWrote) {
  // Expected text is UTF-8. One literal is split before "code" because a hex escape takes in any
  // hex digits that follow, so the c would otherwise join the \xAF.
  struct Case {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* genre;
    int year, track;
  } cases[] = {
      {"lame_tags.mp3", "Lame Title", "Lame Artist", "Lame Album", "Rock", 1999, 7},
      {"id3v2_latin1.mp3", "Caf\xC3\xA9 Noir", "Zo\xC3\xAB Artist", "\xC3\x86gir Album", "Rock",
       2003, 3},
      {"v1_only.mp3", "Old Title", "Old Artist", "Old Album", "Metal", 1987, 5},
      {"eyed3_utf16.mp3", "\xC3\x9Cn\xC3\xAF" "code T\xC3\xAFtle", "\xCE\xA3 Artist",
       "\xC3\x84 Album", "Synthpop", 2011, 4},
      {"eyed3_v24.mp3", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4"
                        "\xE3\x83\x88\xE3\x83\xAB",
       "Bj\xC3\xB6rk", "\xCE\xA9mega", "Trip-Hop", 2019, 11},
      {"ape.mp3", "Ape V1", "", "", "", 0, 0},
      {"lyrics.mp3", "Lyrics V1", "", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    ovc::TagInfo t = probe_file(testkit::fixture("audio", c.file)).result.tags;
    EXPECT_EQ(t.title, c.title) << c.file;
    EXPECT_EQ(t.artist, c.artist) << c.file;
    EXPECT_EQ(t.album, c.album) << c.file;
    // The tag may hold the genre in another form than its name, so it is resolved before the
    // comparison.
    EXPECT_EQ(ovc::resolve_genre(t.genre), c.genre) << c.file << " " << t.genre;
    EXPECT_EQ(t.year, c.year) << c.file;
    EXPECT_EQ(t.track, c.track) << c.file;
  }
}

TEST(Mp3FixtureTrailers, TrailingTagBytesAreNotAudio) {
  // Both carry over 60 KiB of trailer on a 128 kbit/s stream without a frame
  // count: about 4 s too long if counted as audio.
  for (const char* name : {"ape.mp3", "lyrics.mp3"}) {
    Probed p = probe_file(testkit::fixture("audio", name));
    // The match is exact here, as the one second of slack in the reference test could hide part of
    // a trailer counted as audio.
    EXPECT_EQ(p.result.duration, 6) << name;
  }
}

}  // namespace
