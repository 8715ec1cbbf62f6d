// Container structures that the encoders on this machine never write (long
// lengths, broadcast flags, rare layouts, damage), built byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/file.h"
#include "library/probe.h"
#include "support/testkit.h"

using namespace ovc;

namespace {

using Bytes = std::string;

// The casts to char keep the low eight bits of each shifted value, so anything above the field's
// width is dropped silently: be16(0x12345) gives 23 45. The caller has to pass a number that fits.
Bytes be16(uint32_t v) { return {char(v >> 8), char(v)}; }
Bytes be24(uint32_t v) { return {char(v >> 16), char(v >> 8), char(v)}; }
Bytes be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
Bytes be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }
Bytes le16(uint32_t v) { return {char(v), char(v >> 8)}; }
Bytes le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
Bytes le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
Bytes zeros(size_t n) { return Bytes(n, '\0'); }
// The closing 16-bit zero is part of the result, so sizes taken from it count the terminator:
// "Band" becomes 10 bytes, not 8.
Bytes utf16le(const std::string& ascii) {
  Bytes out;
  for (char c : ascii) out += le16(uint8_t(c));
  return out + le16(0);
}

// Writes the bytes to a file, optionally stretched to `length` with a hole,
// and probes it.
ProbeResult probe_bytes(const Bytes& bytes, const std::function<ProbeResult(const File&)>& probe,
                        uint64_t length = 0) {
  // Declared before the File, so it is destroyed after it: the directory outlives the open file.
  testkit::TempDir dir;
  std::string path = dir.file("media");
  // The EXPECT forms are needed here because gtest's ASSERT macros return without a value, which a
  // function returning a ProbeResult does not allow. A failure is recorded and the probe still
  // runs.
  EXPECT_TRUE(testkit::write_file(path, bytes));
  // The default length of 0 never exceeds the size, so the file then stays exactly as written. A
  // larger length adds a tail that reads as zeros and takes no memory in the test.
  if (length > bytes.size()) {
    EXPECT_EQ(truncate(path.c_str(), off_t(length)), 0);
  }
  File file;
  EXPECT_TRUE(file.open(path));
  return probe(file);
}

// FLAC -----------------------------------------------------------------------

uint8_t crc8(const Bytes& b) {
  // Bitwise CRC with polynomial 7, start value 0 and the highest bit first. For the single byte
  // 0x01, seven shifts give 0x80, and the eighth pushes the bit out and leaves 7.
  uint8_t crc = 0;
  for (char c : b) {
    crc ^= uint8_t(c);
    for (int i = 0; i < 8; ++i) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 7 : crc << 1);
  }
  return crc;
}

// The UTF-8 style coding of frame and sample numbers.
Bytes coded_number(uint64_t v) {
  if (v < 0x80) return Bytes(1, char(v));
  // The number of continuation bytes, each holding six bits. 409600 lies below 0x200000 and takes
  // three, so four bytes in all: F1 A4 80 80.
  int extra = v < 0x800 ? 1 : v < 0x10000 ? 2 : v < 0x200000 ? 3 : v < 0x4000000 ? 4 : v < 0x80000000 ? 5 : 6;
  Bytes out(1, '\0');
  for (int i = 0; i < extra; ++i) {
    // Inserting right behind the first byte pushes the earlier, lower groups back, so the most
    // significant group ends up in front.
    out.insert(out.begin() + 1, char(0x80 | (v & 0x3F)));
    v >>= 6;
  }
  // The shift sets one leading 1 bit for each byte of the code, followed by a 0, and the cast cuts
  // off the rest. For 199, one extra byte gives 0xC0, the remaining value is 3, and the result is
  // C3 87.
  out[0] = char((0xFF00 >> (extra + 1)) | v);
  return out;
}

// Builds the marker and one STREAMINFO block of 34 bytes. The 20-bit rate is spread over three
// bytes that share their last bits with the channel count: 44100 (0xAC44) with two channels
// becomes 0A C4 42. A total of 0 means that the length is unknown.
Bytes flac_stream(uint32_t min_block, uint32_t max_block, uint32_t rate, uint64_t total) {
  Bytes info = be16(min_block) + be16(max_block) + zeros(6);
  info += char(rate >> 12);
  info += char(rate >> 4);
  info += char((rate & 0xF) << 4 | 1 << 1);  // two channels
  info += char(0xF0 | (total >> 32));         // 16 bits per sample
  info += be32(uint32_t(total)) + zeros(16);
  // The high bit of the type byte marks the last metadata block, so frames may follow straight
  // after it.
  return "fLaC" + Bytes(1, char(0x80)) + be24(uint32_t(info.size())) + info;
}

// Writes a frame header with a zeroed body. The number is a frame index when variable is false and
// a sample index when it is true. block_extra carries the explicit block size that some block
// codes call for, stored as the size minus one.
Bytes flac_frame(bool variable, uint64_t number, unsigned block_code, const Bytes& block_extra) {
  Bytes h = {char(0xFF), char(variable ? 0xF9 : 0xF8), char(block_code << 4), char(0x18)};
  h += coded_number(number) + block_extra;
  // The checksum covers all the header bytes before it, so it has to be computed after the number
  // and the extra bytes are in place.
  return h + char(crc8(h)) + zeros(40);
}

TEST(FlacProbe, UnknownTotalIsTakenFromTheLastFrame) {
  // Rate 4096 makes each 4096-sample block one second.
  struct Case {
    const char* name;
    Bytes frame;
    uint32_t min_block, max_block;
    // Samples up to the end of the last frame, divided by 4096. The variable case gives 409600 +
    // 4096 = 413696, so 101. Code 11 means 2048 samples, so the last case gives 99 x 2048 + 2048 =
    // 204800, so 50.
    int seconds;
  } cases[] = {
      // Fixed block size 4096 (code 12), frame number 99: 99 x 4096 + 4096 samples.
      {"fixed", flac_frame(false, 99, 12, ""), 4096, 4096, 100},
      // Variable blocking: the number counts samples; block size 4096 in 16 bits.
      {"variable", flac_frame(true, 409600, 7, be16(4095)), 4096, 4096, 101},
      // A fixed stream whose STREAMINFO gives no single block size uses the frame's.
      {"frame size", flac_frame(false, 99, 11, ""), 1024, 4096, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The zero total forces the search for a last frame, and the 1000 zeros before the frame make
    // the probe find it by its header and not by its position.
    Bytes file = flac_stream(c.min_block, c.max_block, 4096, 0) + zeros(1000) + c.frame;
    EXPECT_EQ(probe_bytes(file, probe_flac).duration, c.seconds);
  }
  // A damaged CRC is no frame header, so the one before it counts.
  Bytes bad = flac_frame(false, 199, 12, "");
  // Byte 5 is the second byte of the coded 199, and the stored checksum behind it no longer
  // matches. Were the frame accepted, it would read as number 198 and give 199 seconds instead of
  // 10.
  bad[5] ^= 1;
  Bytes file = flac_stream(4096, 4096, 4096, 0) + flac_frame(false, 9, 12, "") + bad;
  EXPECT_EQ(probe_bytes(file, probe_flac).duration, 10);
  EXPECT_EQ(probe_bytes(flac_stream(4096, 4096, 4096, 0) + zeros(100), probe_flac).duration, 0);
}

TEST(FlacProbe, NeedsTheMarkerAfterAnyId3Tag) {
  Bytes stream = flac_stream(4096, 4096, 44100, 44100 * 5);
  // ID3 sizes use seven bits per byte, so 0 0 1 0 means 128, the number of zeros that follow. Read
  // as a plain integer it would be 256 and the stream would be missed. The explicit length of 6
  // keeps the zero bytes of the literal.
  Bytes id3 = Bytes("ID3\x04\0\0", 6) + Bytes{0, 0, 1, 0} + zeros(128);
  EXPECT_EQ(probe_bytes(id3 + stream, probe_flac).duration, 5);
  // The marker must follow the tag directly; ten bytes of padding are enough to give no length.
  EXPECT_EQ(probe_bytes(id3 + zeros(10) + stream, probe_flac).duration, 0);
  EXPECT_EQ(probe_bytes("fLaX" + stream.substr(4), probe_flac).duration, 0);
}

// A count_override other than 0 replaces the true number of comments, to build blocks whose count
// is wrong.
Bytes comment_block(const std::vector<std::string>& comments, uint32_t count_override = 0) {
  Bytes b = le32(6) + "vendor" + le32(count_override ? count_override : uint32_t(comments.size()));
  for (const std::string& c : comments) b += le32(uint32_t(c.size())) + c;
  return b;
}

TEST(VorbisComment, FirstUsableCommentOfAKindWins) {
  TagInfo tags;
  // Unusable entries must not take the place of later ones: "date=abcd" has no year, so YEAR=1999
  // is used and DATE=2001 comes too late, and the empty ARTIST= leaves room for the next. Names
  // match in any case, blanks around values are trimmed, and (13) is looked up as a genre number.
  Bytes b = comment_block({"nothing here", "title=  First  ", "TITLE=Second", "Genre=(13)",
                           "date=abcd", "YEAR=1999", "DATE=2001", "tracknumber=3/12",
                           "ARTIST=", "ARTIST=Someone"});
  vorbis_comment(reinterpret_cast<const unsigned char*>(b.data()), b.size(), tags);
  EXPECT_EQ(tags.title, "First");
  EXPECT_EQ(tags.genre, "Pop");
  EXPECT_EQ(tags.year, 1999);
  EXPECT_EQ(tags.track, 3);
  EXPECT_EQ(tags.artist, "Someone");

  // A negative track number is none.
  TagInfo negative;
  Bytes minus = comment_block({"TRACKNUMBER=-3", "TRACKNUMBER=4"});
  vorbis_comment(reinterpret_cast<const unsigned char*>(minus.data()), minus.size(), negative);
  EXPECT_EQ(negative.track, 4);

  // What was there already stays; a count larger than the block stops at its end.
  TagInfo kept;
  kept.title = "Kept";
  Bytes more = comment_block({"TITLE=New", "ALBUM=Album"}, 1000);
  vorbis_comment(reinterpret_cast<const unsigned char*>(more.data()), more.size(), kept);
  EXPECT_EQ(kept.title, "Kept");
  EXPECT_EQ(kept.album, "Album");

  // A comment that claims more than is left ends the reading.
  TagInfo cut;
  // An empty vendor string and two announced comments, the first claiming 100 bytes where 7 are
  // left.
  Bytes damaged = le32(0) + le32(2) + le32(100) + "TITLE=x";
  vorbis_comment(reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(), cut);
  EXPECT_TRUE(cut.title.empty());
  // A vendor length beyond the block reads nothing.
  Bytes vendor = le32(0xFFFFFFF0) + le32(0);
  // The same record can be used again because the damaged block before it had to leave the title
  // empty.
  vorbis_comment(reinterpret_cast<const unsigned char*>(vendor.data()), vendor.size(), cut);
  EXPECT_TRUE(cut.title.empty());
}

// Ogg ------------------------------------------------------------------------

Bytes ogg_page(uint32_t serial, uint64_t granule, const std::vector<Bytes>& packets) {
  Bytes lacing, body;
  for (const Bytes& p : packets) {
    size_t n = p.size();
    while (n >= 255) lacing += char(255), n -= 255;
    // This closing value is written even when it is 0, because a value below 255 is what ends a
    // packet. 300 bytes give 255, 45, and exactly 255 bytes give 255, 0.
    lacing += char(n);
    body += p;
  }
  // The segment count is a single byte, so the packets of one page may need at most 255 lacing
  // values. Page sequence number and checksum stay zero, so these tests need a probe that does not
  // insist on them.
  return "OggS" + Bytes(2, '\0') + le64(granule) + le32(serial) + zeros(8) + char(lacing.size()) + lacing + body;
}

Bytes opus_head(uint16_t pre_skip) {
  // The 44100 here describes the original input. Opus granule positions count at 48 kHz whatever
  // this field says, which is why the tests multiply seconds by 48000.
  return "OpusHead" + Bytes(1, 1) + Bytes(1, 2) + le16(pre_skip) + le32(44100) + zeros(3);
}

TEST(OggProbe, OpusLengthLeavesOutThePreSkip) {
  Bytes tags = "OpusTags" + comment_block({"TITLE=Opus Song"});
  Bytes file = ogg_page(7, 0, {opus_head(312)}) + ogg_page(7, 0, {tags}) +
               ogg_page(7, 48000ull * 60 + 312, {zeros(100)});
  ProbeResult r = probe_bytes(file, probe_ogg);
  EXPECT_EQ(r.duration, 60);
  EXPECT_EQ(r.tags.title, "Opus Song");

  // The last page of the stream, not that of a stream multiplexed with it;
  // a page on which no packet ends (granule all ones) does not count.
  Bytes two = ogg_page(7, 0, {opus_head(0)}) + ogg_page(9, 0, {zeros(30)}) + ogg_page(7, 0, {tags}) +
              ogg_page(7, 48000ull * 30, {zeros(100)}) + ogg_page(7, ~0ull, {Bytes(255, 'x')}) +
              ogg_page(9, 48000ull * 90, {zeros(100)});
  // Taking the last page of the file would give the 90 seconds of stream 9. The page of stream 7
  // before it has no usable position, so the search goes back to the one at 30 seconds.
  EXPECT_EQ(probe_bytes(two, probe_ogg).duration, 30);
}

TEST(OggProbe, UnknownFirstPacketsGiveNoLength) {
  Bytes vorbis_id = Bytes(1, 1) + "vorbis" + le32(0) + Bytes(1, 2) + le32(44100) + zeros(16);
  Bytes end = ogg_page(3, 44100 * 4, {zeros(10)});
  // Vorbis granules count samples at the rate in the identification header: 176400 / 44100 = 4.
  EXPECT_EQ(probe_bytes(ogg_page(3, 0, {vorbis_id, zeros(20)}) + end, probe_ogg).duration, 4);
  // Video first (Theora's identification header).
  Bytes theora = Bytes(1, char(0x80)) + "theora" + zeros(40);
  EXPECT_EQ(probe_bytes(ogg_page(3, 0, {theora, zeros(20)}) + end, probe_ogg).duration, 0);
  // The packet has the right signature but ends before the sample rate, so there is nothing to
  // divide by.
  EXPECT_EQ(probe_bytes(ogg_page(3, 0, {Bytes(1, 1) + "vorbis", zeros(20)}) + end, probe_ogg).duration, 0);
}

// MP4 ------------------------------------------------------------------------

Bytes box(const std::string& type, const Bytes& payload) {
  // The size field counts its own eight bytes of header, so an empty payload gives a box of size
  // 8.
  return be32(uint32_t(8 + payload.size())) + type + payload;
}
Bytes mvhd(uint32_t timescale, uint32_t duration) {
  // The version 0 layout: twelve bytes for version, flags and two 32-bit dates come before the
  // time scale.
  return box("mvhd", zeros(12) + be32(timescale) + be32(duration) + zeros(80));
}
Bytes item(const std::string& type, uint32_t data_type, const Bytes& value) {
  // A data type of 1 is used for text and 0 for binary values; the four zeros after it are the
  // locale.
  return box(type, box("data", be32(data_type) + zeros(4) + value));
}
Bytes moov(const Bytes& header, const Bytes& items) {
  // The meta box has four bytes of version and flags before its children. A walk that does not
  // step over them would read the size of hdlr from the wrong place.
  return box("moov", header + box("udta", box("meta", zeros(4) + box("hdlr", zeros(25)) + box("ilst", items))));
}

TEST(Mp4Probe, TextGenreWinsOverTheNumberedOne) {
  struct Case {
    const char* name;
    Bytes items;
    const char* genre;
  } cases[] = {
      {"gnre 18", item("gnre", 0, be16(18)), "Rock"},
      {"then text", item("gnre", 0, be16(18)) + item("\xA9gen", 1, "Indie"), "Indie"},
      {"text first", item("\xA9gen", 1, "Indie") + item("gnre", 0, be16(18)), "Indie"},
      // The number is the index plus one, so 0 names nothing.
      {"gnre 0", item("gnre", 0, be16(0)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeResult r = probe_bytes(box("ftyp", "M4A ") + moov(mvhd(1000, 5000), c.items), probe_mp4);
    EXPECT_EQ(r.duration, 5);
    EXPECT_EQ(r.tags.genre, c.genre);
  }
}

TEST(Mp4Probe, ItemsAndMovieHeaders) {
  // The second title replaces the first, unlike in Vorbis comments, and is trimmed. The track item
  // holds number 4 of 9. The literals of the date and artist items are split after \xA9 because d
  // and A are hex digits and would otherwise become part of the escape. The artist box has no data
  // child, so it gives no name.
  Bytes items = item("\xA9nam", 1, "Old") + item("\xA9nam", 1, "  New\n") + item("trkn", 0, be16(0) + be16(4) + be16(9)) +
                item("\xA9" "day", 1, "2003-04-05T00:00:00Z") + box("\xA9" "ART", box("name", zeros(8)));
  ProbeResult r = probe_bytes(moov(mvhd(600, 600 * 61), items), probe_mp4);
  EXPECT_EQ(r.duration, 61);
  EXPECT_EQ(r.tags.title, "New");
  EXPECT_EQ(r.tags.track, 4);
  EXPECT_EQ(r.tags.year, 2003);
  EXPECT_EQ(r.tags.artist, "");

  // A time scale of 0 cannot be divided by, so the length is reported as 0.
  EXPECT_EQ(probe_bytes(moov(mvhd(0, 5000), ""), probe_mp4).duration, 0);
  // Version 1: 64-bit times.
  Bytes v1 = box("moov", box("mvhd", Bytes(1, 1) + zeros(19) + be32(10) + be64(10ull * 7200) + zeros(80)));
  // 72000 units at 10 per second. The version byte moves the scale to offset 20 and widens the
  // duration to eight bytes.
  EXPECT_EQ(probe_bytes(v1, probe_mp4).duration, 7200);
  // A child that claims more than moov holds ends the walk.
  Bytes broken = box("moov", be32(5000) + "trak" + mvhd(1000, 9000));
  // If the walk carried on behind the bad child header, it would find the intact mvhd and report 9
  // seconds.
  EXPECT_EQ(probe_bytes(broken, probe_mp4).duration, 0);
}

TEST(Mp4Probe, MediaDataBeforeTheMovieIsNotRead) {
  // A 2 GB mdat with a 64-bit size, left as a hole in the file.
  const uint64_t mdat = 2'000'000'000;
  // A 32-bit size of 1 says that the real size follows the type as 64 bits. That size counts from
  // the start of the mdat box, its 16 header bytes included.
  Bytes head = box("ftyp", "M4A ") + be32(1) + "mdat" + be64(mdat);
  Bytes tail = moov(mvhd(44100, 44100 * 200), item("\xA9nam", 1, "Far"));
  testkit::TempDir dir;
  std::string path = dir.file("far.m4a");
  ASSERT_TRUE(testkit::write_file(path, head));
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The movie goes where mdat ends: 12 bytes of ftyp plus 2,000,000,000. Writing past the end
  // leaves the gap as a hole, so the file takes little disk space.
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(box("ftyp", "M4A ").size() + mdat)), ssize_t(tail.size()));
  ::close(fd);
  File file;
  ASSERT_TRUE(file.open(path));
  // The counter is read just before the probe, and the difference is compared, so earlier reads do
  // not matter.
  uint64_t before = file_bytes_read();
  ProbeResult r = probe_mp4(file);
  EXPECT_EQ(r.duration, 200);
  EXPECT_EQ(r.tags.title, "Far");
  // The bound holds if the walk seeks from box to box by size; reading through the media data
  // would exceed it by far.
  EXPECT_LT(file_bytes_read() - before, 4096u);
}

// ASF ------------------------------------------------------------------------

const Bytes kAsfHeader("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
// The explicit length is needed because the identifier contains zero bytes, at which a plain C
// string would end.
const Bytes kAsfFileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const Bytes kAsfContent("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const Bytes kAsfExtended("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

// The stored size covers the whole object: 16 bytes of identifier, 8 of size, then the data.
Bytes asf_object(const Bytes& guid, const Bytes& data) { return guid + le64(24 + data.size()) + data; }
Bytes asf_file(const std::vector<Bytes>& objects) {
  Bytes body;
  for (const Bytes& o : objects) body += o;
  // 30 is the fixed part of the header: identifier 16, size 8, object count 4 and two more bytes.
  // The 64 zeros at the end lie outside the stated size.
  return kAsfHeader + le64(30 + body.size()) + le32(uint32_t(objects.size())) + Bytes("\x01\x02", 2) + body +
         zeros(64);
}
Bytes file_properties(double seconds, uint64_t preroll_ms, uint32_t flags) {
  // The play duration is in units of 100 ns and includes the preroll. 9000 s with 3000 ms is
  // stored as 90,030,000,000, from which the probe must take 3 s off again.
  uint64_t play = uint64_t((seconds + preroll_ms / 1000.0) * 10'000'000);
  return asf_object(kAsfFileProperties, zeros(40) + le64(play) + le64(play) + le64(preroll_ms) + le32(flags) + zeros(12));
}
Bytes content(const std::string& title, const std::string& author) {
  Bytes t = utf16le(title), a = utf16le(author);
  // Five 16-bit byte lengths come first and the strings after them in the same order. The three
  // that are not used stay 0.
  return asf_object(kAsfContent, le16(t.size()) + le16(a.size()) + zeros(6) + t + a);
}
Bytes descriptor(const std::string& name, uint16_t type, const Bytes& value) {
  Bytes n = utf16le(name);
  // Lengths are in bytes, terminator included. The tests use type 0 for text, 3 for 32-bit and 5
  // for 16-bit numbers, and the value has to be built to match.
  return le16(n.size()) + n + le16(type) + le16(value.size()) + value;
}
Bytes extended(const std::vector<Bytes>& descriptors) {
  Bytes d;
  for (const Bytes& x : descriptors) d += x;
  return asf_object(kAsfExtended, le16(descriptors.size()) + d);
}

TEST(AsfProbe, LengthIsPlayDurationLessPreroll) {
  Bytes tags = content("Title", "Author");
  ProbeResult r = probe_bytes(asf_file({file_properties(9000, 3000, 2), tags}), [](const File& f) { return probe_asf(f, true); });
  EXPECT_EQ(r.duration, 9000);
  EXPECT_EQ(r.tags.title, "Title");
  EXPECT_EQ(r.tags.artist, "Author");
  // Tags only for WMA files.
  r = probe_bytes(asf_file({file_properties(9000, 3000, 2), tags}), [](const File& f) { return probe_asf(f, false); });
  EXPECT_EQ(r.duration, 9000);
  EXPECT_EQ(r.tags.title, "");
  // A broadcast, and a file longer than a day, have no length and so no tags.
  for (const Bytes& props : {file_properties(9000, 3000, 3), file_properties(90000, 0, 2)}) {
    // Flags 3 differs from 2 in the lowest bit, which marks a broadcast. The other file lasts
    // 90,000 s, more than the 86,400 of a day.
    r = probe_bytes(asf_file({props, tags}), [](const File& f) { return probe_asf(f, true); });
    EXPECT_EQ(r.duration, 0);
    EXPECT_EQ(r.tags.title, "");
  }
  // A header object that claims more than the file holds.
  Bytes file = asf_file({file_properties(60, 0, 2)});
  // The single object takes 104 bytes, so the header claims 134 while the file ends at 80.
  EXPECT_EQ(probe_bytes(file.substr(0, 80), [](const File& f) { return probe_asf(f, true); }).duration, 0);
}

TEST(AsfProbe, ExtendedDescriptors) {
  struct Case {
    const char* name;
    // In the "cut" case, 22 bytes leave the name length (2), the name (18) and the type (2). The
    // value's length and the value itself are gone.
    std::vector<Bytes> descriptors;
    int track, year;
    const char* artist;
  } cases[] = {
      {"WM/Track counts from 0", {descriptor("WM/Track", 3, le32(4))}, 5, 0, ""},
      {"WM/Track 0 is unset", {descriptor("WM/Track", 3, le32(0))}, 0, 0, ""},
      {"text track", {descriptor("WM/TrackNumber", 0, utf16le("7/12"))}, 7, 0, ""},
      {"word track", {descriptor("WM/TrackNumber", 5, le16(12))}, 12, 0, ""},
      {"year 0", {descriptor("WM/Year", 3, le32(0)), descriptor("date", 0, utf16le("2004"))}, 0, 2004, ""},
      {"first year wins", {descriptor("WM/Year", 0, utf16le("1999")), descriptor("date", 0, utf16le("2004"))}, 0, 1999, ""},
      // Years the tag record cannot hold are passed over.
      {"year 999", {descriptor("WM/Year", 3, le32(999)), descriptor("date", 0, utf16le("2004"))}, 0, 2004, ""},
      {"year 5000", {descriptor("WM/Year", 0, utf16le("5000"))}, 0, 0, ""},
      {"album artist", {descriptor("WM/AlbumArtist", 0, utf16le("Band"))}, 0, 0, "Band"},
      // A value that does not fit ends the reading.
      {"cut", {descriptor("WM/Track", 3, le32(4)).substr(0, 22)}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file properties are part of each case because a file without a length gets no tags.
    ProbeResult r = probe_bytes(asf_file({file_properties(100, 0, 2), extended(c.descriptors)}),
                                [](const File& f) { return probe_asf(f, true); });
    EXPECT_EQ(r.duration, 100);
    EXPECT_EQ(r.tags.track, c.track);
    EXPECT_EQ(r.tags.year, c.year);
    EXPECT_EQ(r.tags.artist, c.artist);
  }
  // The author of the content description wins over the album artist.
  ProbeResult r = probe_bytes(asf_file({file_properties(100, 0, 2), extended({descriptor("WM/AlbumArtist", 0, utf16le("Band"))}),
                                        content("T", "Singer")}),
                              [](const File& f) { return probe_asf(f, true); });
  EXPECT_EQ(r.tags.artist, "Singer");
}

// Matroska -------------------------------------------------------------------

Bytes ebml(uint32_t id, const Bytes& data) {
  // Identifiers are written without their leading zero bytes: 0x4282 takes two bytes and 0x2AD7B1
  // three. In the size, the leading 0x01 announces eight bytes, of which the other seven hold the
  // value.
  Bytes out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (id >> shift || !out.empty()) out += char(id >> shift);
  }
  // An 8-byte size, as muxers that fill it in later write it.
  return out + char(0x01) + be24(0) + be32(uint32_t(data.size())) + data;
}
Bytes mkv(const Bytes& segment_children) {
  Bytes header = ebml(0x1A45DFA3, ebml(0x4282, "matroska"));
  // A Segment of unknown size, as a live muxer writes it.
  return header + be32(0x18538067) + Bytes("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + segment_children;
}
Bytes float_bits(float f) {
  uint32_t bits;
  // Copying the bytes gives the bit pattern without an aliasing violation; the shifts in be32 then
  // fix the byte order whatever the machine's own.
  std::memcpy(&bits, &f, 4);
  return be32(bits);
}

TEST(MkvProbe, DurationTimesScale) {
  Bytes seek = ebml(0x114D9B74, zeros(30));
  // The scale 0x0F4240 is 1,000,000 ns, stored in three bytes: 180000 x 1 ms = 180 s. The seek
  // element before Info has a known size and has to be skipped.
  Bytes info = ebml(0x1549A966, ebml(0x2AD7B1, Bytes(1, char(0x0F)) + be16(0x4240)) + ebml(0x4489, float_bits(180000.0f)));
  EXPECT_EQ(probe_bytes(mkv(seek + info), probe_mkv).duration, 180);
  // Default scale (1 ms), 8-byte double.
  double d = 61500.0;
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  // 61,500 ms is 61.5 s, and the fraction is dropped.
  EXPECT_EQ(probe_bytes(mkv(ebml(0x1549A966, ebml(0x4489, be64(bits)))), probe_mkv).duration, 61);
  // No Duration; a Cluster before Info; an element of unknown size before Info.
  EXPECT_EQ(probe_bytes(mkv(ebml(0x1549A966, ebml(0x2AD7B1, Bytes(1, 1)))), probe_mkv).duration, 0);
  // This Info would give 180 seconds, so the 0 shows that the search ends at the first Cluster.
  EXPECT_EQ(probe_bytes(mkv(ebml(0x1F43B675, zeros(10)) + info), probe_mkv).duration, 0);
  EXPECT_EQ(probe_bytes(mkv(be32(0x114D9B74) + Bytes("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + info), probe_mkv).duration, 0);
}

// AVI ------------------------------------------------------------------------

Bytes riff(const std::string& id, const Bytes& data) {
  // Odd data gets a padding byte that the size does not count. A reader has to round up to reach
  // the next chunk.
  return id + le32(uint32_t(data.size())) + data + (data.size() & 1 ? Bytes(1, '\0') : "");
}
Bytes avi(uint32_t usec, uint32_t frames, const Bytes& extra) {
  Bytes avih = riff("avih", le32(usec) + zeros(12) + le32(frames) + zeros(36));
  // Scale 1 and rate 25 mean 25 frames a second, which agrees with the 40000 microseconds per
  // frame used in the tests.
  Bytes strh = riff("strh", "vids" + Bytes("mp4v") + zeros(12) + le32(1) + le32(25) + zeros(4) + le32(frames) + zeros(20));
  Bytes hdrl = riff("LIST", "hdrl" + avih + riff("LIST", "strl" + strh));
  return riff("RIFF", "AVI " + hdrl + extra + riff("LIST", "movi" + zeros(64)));
}

TEST(AviProbe, StreamHeadersAndOpenDmlTotal) {
  EXPECT_EQ(probe_bytes(avi(40000, 4500, ""), probe_avi).duration, 180);
  // The total in dmlh wins over the 4500 frames of the other headers: 9000 x 40 ms = 360 s.
  EXPECT_EQ(probe_bytes(avi(40000, 4500, riff("LIST", "odml" + riff("dmlh", le32(9000) + zeros(244)))), probe_avi).duration,
            360);
  // Eleven bytes are one short of the RIFF size and form type.
  EXPECT_EQ(probe_bytes(avi(0, 4500, "").substr(0, 11), probe_avi).duration, 0);
}

// FLV ------------------------------------------------------------------------

Bytes flv_tag(uint8_t type, uint32_t ms, const Bytes& data) {
  // The low 24 bits of the time stamp come first and the top 8 after them. 20,000,000 ms is
  // 0x1312D00, so the extension byte is 1; without it the stamp would read as 3,222,784 ms.
  Bytes t = Bytes(1, char(type)) + be24(uint32_t(data.size())) + be24(ms & 0xFFFFFF) + char(ms >> 24) + zeros(3) + data;
  // The size written behind a tag covers its 11 header bytes and its data but not itself. It
  // allows a reader to step back from the end of the file to the last tag.
  return t + be32(uint32_t(t.size()));
}
Bytes flv(const Bytes& tags) { return "FLV" + Bytes("\x01\x05", 2) + be32(9) + be32(0) + tags; }
Bytes metadata(double seconds) {
  uint64_t bits;
  std::memcpy(&bits, &seconds, 8);
  // A script tag with the name onMetaData and an array of one entry, whose key is "duration" and
  // whose value is a big-endian double. The last three bytes close the array.
  return flv_tag(18, 0, Bytes(1, 2) + be16(10) + "onMetaData" + Bytes(1, 8) + be32(1) + be16(8) + "duration" +
                            Bytes(1, 0) + be64(bits) + Bytes("\0\0\x09", 3));
}

TEST(FlvProbe, MetadataOrLastTimeStamp) {
  Bytes media = flv_tag(9, 0, zeros(50)) + flv_tag(9, 61500, zeros(50));
  EXPECT_EQ(probe_bytes(flv(metadata(125.5) + media), probe_flv).duration, 125);
  // A length above 0 but below one second is reported as 1, since 0 stands for an unknown length.
  EXPECT_EQ(probe_bytes(flv(metadata(0.25) + media), probe_flv).duration, 1);
  // A duration of 0 counts as missing, so the last tag's 61,500 ms is used.
  EXPECT_EQ(probe_bytes(flv(metadata(0) + media), probe_flv).duration, 61);
  EXPECT_EQ(probe_bytes(flv(media), probe_flv).duration, 61);
  // The extension byte carries bits 24 to 31 of the time stamp.
  EXPECT_EQ(probe_bytes(flv(flv_tag(9, 20'000'000, zeros(5))), probe_flv).duration, 20000);
  // A last-tag size that points before the file.
  EXPECT_EQ(probe_bytes(flv(flv_tag(9, 9000, zeros(5))) + be32(5000), probe_flv).duration, 0);
}

// MPEG program and transport streams -----------------------------------------

Bytes pts_bytes(uint64_t pts, unsigned marker) {
  // Splits the 33 bits into groups of 3, 15 and 15, each followed by a 1 bit. The marker fills the
  // top four bits: 2 for a PTS alone, 3 for a PTS with a DTS behind it, 1 for that DTS. The
  // highest value, 2^33 - 1, with marker 3 gives 3F FF FF FF FF.
  return {char(marker << 4 | ((pts >> 29) & 0x0E) | 1), char(pts >> 22), char(((pts >> 14) & 0xFE) | 1), char(pts >> 7),
          char(((pts << 1) & 0xFE) | 1)};
}
Bytes pes(uint8_t stream, uint64_t pts, size_t payload = 20) {
  // The packet length counts what follows it: three bytes of flags and header length, five of time
  // stamp, then the payload.
  Bytes h = Bytes("\0\0\x01", 3) + char(stream) + be16(uint32_t(8 + payload)) + Bytes("\x80\x80\x05", 3) + pts_bytes(pts, 2);
  return h + Bytes(payload, char(0xAA));
}

TEST(MpegProbe, PesTimeStamps) {
  struct Case {
    const char* name;
    Bytes bytes;
    // The padding stream packet holds well-formed time stamp bytes, yet must report none: the
    // stream number decides before the contents do.
    bool found;
    uint64_t pts;
  } cases[] = {
      {"mpeg-2", pes(0xE0, 123456789), true, 123456789},
      {"private stream 1", pes(0xBD, 90000), true, 90000},
      {"padding stream", pes(0xBE, 90000), false, 0},
      {"mpeg-2 without pts", Bytes("\0\0\x01\xC0\0\x10\x80\x00\x00", 9) + zeros(10), false, 0},
      // MPEG-1: stuffing, a buffer-size field, then PTS and DTS.
      {"mpeg-1", Bytes("\0\0\x01\xE0\0\x20\xFF\xFF\x60\x00", 10) + pts_bytes(8589934591ull, 3) + pts_bytes(1, 1), true,
       8589934591ull},
      {"mpeg-1 no stamp", Bytes("\0\0\x01\xE0\0\x20\x0F", 7) + zeros(10), false, 0},
      {"too short", Bytes("\0\0\x01\xE0\0\x20\x80\x80", 8), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [pts, found] = pes_pts(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(found, c.found);
    if (c.found) {
      EXPECT_EQ(pts, c.pts);
    }
  }
}

TEST(MpegProbe, ProgramStreamSpan) {
  Bytes pack = Bytes("\0\0\x01\xBA", 4) + zeros(10);
  // The first packet's stream, 0xE0, sets the span: 95 seconds. The other stream runs from 0 to
  // 300 and must not widen it at either end.
  EXPECT_EQ(probe_bytes(pack + pes(0xE0, 900000) + pes(0xC0, 0) + pes(0xE0, 900000 + 90000 * 95) + pes(0xC0, 90000 * 300),
                        probe_mpeg_ps)
                .duration,
            95);
  // Across the 33-bit wrap: (85,000 + 2^33 - 8,589,930,000) / 90,000 = 0.9955 s.
  EXPECT_EQ(probe_bytes(pes(0xE0, 8589930000ull) + pes(0xE0, 85000), probe_mpeg_ps).duration, 1);
  // The stream's last packet lies before the final 2 MiB.
  EXPECT_EQ(probe_bytes(pes(0xE0, 0) + pes(0xE0, 90000 * 10), probe_mpeg_ps, 3 << 20).duration, 0);
  EXPECT_EQ(probe_bytes(pack + zeros(100), probe_mpeg_ps).duration, 0);
}

Bytes ts_packet(uint16_t pid, const Bytes& payload, bool start = true) {
  // The start flag shares its byte with the high bits of the packet identifier. The last header
  // byte, 0x10, means payload without an adaptation field.
  Bytes p = Bytes(1, 0x47) + char((start ? 0x40 : 0) | pid >> 8) + char(pid) + char(0x10) + payload;
  // Pads to the fixed packet size; with four bytes of header, the payload may be at most 184
  // bytes.
  return p + Bytes(188 - p.size(), char(0xFF));
}

Bytes ts_stream(size_t prefix) {
  // The table packet on identifier 0 holds no time stamp, so 0x100 is the first stream with one.
  // It runs from 1 to 43 seconds, giving 42, while 0x101 would give 80. The packet without the
  // start flag continues a payload and has no stamp to read.
  std::vector<Bytes> packets = {ts_packet(0, zeros(20)), ts_packet(0x100, pes(0xE0, 90000)),
                                ts_packet(0x101, pes(0xC0, 0)), ts_packet(0x100, zeros(50), false),
                                ts_packet(0x100, pes(0xE0, 90000 * 43)), ts_packet(0x101, pes(0xC0, 90000 * 80))};
  Bytes out;
  for (const Bytes& p : packets) out += zeros(prefix) + p;
  return out;
}

TEST(MpegProbe, TransportStreamSpanOfTheFirstPid) {
  EXPECT_EQ(probe_bytes(ts_stream(0), probe_mpeg_ts).duration, 42);
  // M2TS: a 4-byte time code before each packet.
  EXPECT_EQ(probe_bytes(ts_stream(4), probe_mpeg_ts).duration, 42);
  // Only two packets.
  EXPECT_EQ(probe_bytes(ts_stream(0).substr(0, 376), probe_mpeg_ts).duration, 0);
  // No sync bytes where packets would start.
  EXPECT_EQ(probe_bytes(zeros(3) + ts_stream(0), probe_mpeg_ts).duration, 0);
}

TEST(MpegProbe, TransportStreamTailStaysOnThePacketGrid) {
  // Over 2 MiB of 192-byte packets: the tail read starts on a packet boundary.
  Bytes body;
  Bytes filler = zeros(4) + ts_packet(0x100, zeros(10), false);
  body += zeros(4) + ts_packet(0x100, pes(0xE0, 0));
  while (body.size() < (3u << 20)) body += filler;
  body += zeros(4) + ts_packet(0x100, pes(0xE0, 90000 * 77));
  // The file is 16,385 packets long, 3,145,920 bytes. Exactly 2 MiB before its end lies 64 bytes
  // inside a packet, so the start of the tail has to be moved to a multiple of 192.
  EXPECT_EQ(probe_bytes(body, probe_mpeg_ts).duration, 77);
}

// ADTS, AC-3, E-AC-3 ---------------------------------------------------------

Bytes adts_frame(uint32_t length, unsigned rate_index = 4) {
  // The 13-bit frame length, header included, is spread over three bytes as 2, 8 and 3 bits. 100
  // becomes 0, 12 and 4. Rate index 4 is 44100 Hz.
  Bytes h = {char(0xFF), char(0xF1), char(0x40 | rate_index << 2), char(0x80 | (length >> 11)), char(length >> 3),
             char((length & 7) << 5 | 0x1F), char(0xFC)};
  // A length below the 7 header bytes, used for the damaged frame, still writes a whole header;
  // without the test the unsigned subtraction would wrap.
  return h + zeros(length > 7 ? length - 7 : 0);
}

TEST(AdtsProbe, FramesAreCounted) {
  Bytes frames;
  for (int i = 0; i < 430; ++i) frames += adts_frame(100);  // 430 x 1024 / 44100 = 9.985 s
  EXPECT_EQ(probe_bytes(frames, probe_adts).duration, 9);
  EXPECT_EQ(probe_bytes(frames + "APETAGEX" + zeros(40), probe_adts).duration, 9);
  // A last frame cut after its header still counts: 431 frames, 10.008 s.
  EXPECT_EQ(probe_bytes(frames + adts_frame(2000).substr(0, 9), probe_adts).duration, 10);
  // One impossible frame length in the middle gives no length at all, not that of the first 200
  // frames.
  Bytes damaged = frames.substr(0, 200 * 100) + adts_frame(5) + frames.substr(200 * 100);
  EXPECT_EQ(probe_bytes(damaged, probe_adts).duration, 0);
  EXPECT_EQ(probe_bytes("junk" + frames, probe_adts).duration, 0);
  Bytes id3 = Bytes("ID3\x03\0\0", 6) + Bytes{0, 0, 0, 20} + zeros(20);
  EXPECT_EQ(probe_bytes(id3 + frames, probe_adts).duration, 9);
}

TEST(Ac3Probe, FileSizeOverBitrate) {
  // 192 kbit/s (frame-size code 20), 48 kHz, bitstream identifier 8.
  Bytes header = Bytes("\x0B\x77\0\0", 4) + char(0x00 | 20) + char(8 << 3) + zeros(10);
  // 4,320,000 bytes x 8 / 192,000 bits per second = 180 s. The bytes behind the header are a hole,
  // so the result rests on the file size.
  EXPECT_EQ(probe_bytes(header, probe_ac3, 4'320'000).duration, 180);
  EXPECT_EQ(probe_bytes(zeros(100) + header, probe_ac3, 4'320'100).duration, 180);
  // The two top bits hold the sample rate code, and 3 is reserved.
  Bytes reserved_rate = Bytes("\x0B\x77\0\0", 4) + char(0xC0 | 20) + char(8 << 3) + zeros(10);
  EXPECT_EQ(probe_bytes(reserved_rate, probe_ac3, 4'320'000).duration, 0);
}

Bytes eac3_frame(unsigned stream_type, unsigned substream, unsigned rate_code, unsigned blocks_code) {
  const uint32_t words = 64;
  // The frame size is stored in 16-bit words minus one, so 63 stands for 128 bytes. Its upper
  // three bits share a byte with the stream type and substream number. The identifier 16 in the
  // last byte marks the enhanced format.
  Bytes h = Bytes("\x0B\x77", 2) + char(stream_type << 6 | substream << 3 | (words - 1) >> 8) + char(words - 1) +
            char(rate_code << 6 | blocks_code << 4) + char(16 << 3);
  return h + zeros(words * 2 - h.size());
}

TEST(Ac3Probe, EnhancedFramesOfTheIndependentStream) {
  Bytes frames;
  // 1250 frames of 1536 samples at 48 kHz: 40 s, each with a dependent
  // substream frame beside it that repeats the same time.
  for (int i = 0; i < 1250; ++i) frames += eac3_frame(0, 0, 0, 3) + eac3_frame(1, 0, 0, 3);
  // 1250 x 1536 / 48000 = 40. Counting the dependent frames too would give 80.
  EXPECT_EQ(probe_bytes(frames, probe_ac3).duration, 40);
  // Reduced rate: code 3, the block code 1 gives 22050 Hz with 1536 samples.
  Bytes reduced;
  for (int i = 0; i < 100; ++i) reduced += eac3_frame(0, 0, 3, 1);  // 6.97 s
  EXPECT_EQ(probe_bytes(reduced, probe_ac3).duration, 6);
  // With rate code 3 the next field selects the reduced rate, and its value 3 is reserved. As the
  // first frame it leaves the file without a length, although valid frames follow.
  EXPECT_EQ(probe_bytes(eac3_frame(0, 0, 3, 3) + reduced, probe_ac3).duration, 0);
}

}  // namespace
