/*
 * Checks the tag parsers on tags built byte by byte in memory, so no sound files are needed. The
 * builders nest: a text becomes a frame, frames are joined into a body, and the body gets a tag
 * header whose size is worked out from it. The result goes through the ID3v2 parser into an empty
 * TagInfo, while ID3v1 blocks are laid out at their fixed offsets. Tests of malformed input build
 * a valid tag first and then overwrite single bytes, so they depend on the offsets the builders
 * produce. The text, year and genre helpers are also tested directly.
 */
#include "library/tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Seven bits go into each byte and the top bit stays clear: 257 becomes 00 00 02 01. Values of
// 2^28 and more lose their upper bits.
Bytes synchsafe(uint32_t v) {
  return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F),
          uint8_t(v & 0x7F)};
}

// The plain form, eight bits to a byte: 257 becomes 00 00 01 01.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A v2.3/v2.4 frame: 4-character id, size as given (plain or synchsafe), flags, data.
Bytes frame(const std::string& id, const Bytes& data, int version = 3, uint8_t format = 0) {
  Bytes f = bytes(id);
  // The size counts the data without the ten-byte header. Below 128 both forms give the same
  // bytes, so short frames can't show which one the parser reads.
  append(f, version == 4 ? synchsafe(uint32_t(data.size())) : be32(uint32_t(data.size())));
  f.push_back(0);
  f.push_back(format);
  append(f, data);
  return f;
}

// The leading 0 is the encoding byte for Latin-1, and it counts towards the frame's size.
Bytes text_frame(const std::string& id, const std::string& latin1, int version = 3) {
  Bytes d{0};
  append(d, bytes(latin1));
  return frame(id, d, version);
}

// A v2.2 frame has a six-byte header: three characters of id, three bytes of plain size, and no
// flags.
Bytes v22_frame(const std::string& id, const std::string& latin1) {
  Bytes d{0};
  append(d, bytes(latin1));
  Bytes f = bytes(id);
  f.push_back(uint8_t(d.size() >> 16));
  f.push_back(uint8_t(d.size() >> 8));
  f.push_back(uint8_t(d.size()));
  append(f, d);
  return f;
}

Bytes tag(int version, const Bytes& body, uint8_t flags = 0, size_t padding = 0) {
  Bytes t = bytes("ID3");
  t.push_back(uint8_t(version));
  t.push_back(0);
  t.push_back(flags);
  // The size covers body and padding but not the ten bytes of the tag header itself.
  append(t, synchsafe(uint32_t(body.size() + padding)));
  append(t, body);
  t.resize(t.size() + padding, 0);
  return t;
}

// Drops the parser's return value; tests that need it call the parser themselves.
ovc::TagInfo read_v2(const Bytes& t) {
  ovc::TagInfo info;
  ovc::parse_id3v2(t.data(), t.size(), info);
  return info;
}

// Title, artist, album and year start at 3, 33, 63 and 93, and the genre is the last byte. The
// default genre 255 has no name, so a block counts as empty unless a test fills something in.
Bytes v1(const std::string& title, int year_digits = 0, uint8_t b125 = 0, uint8_t b126 = 0,
         uint8_t genre = 255) {
  Bytes t(128, 0);
  t[0] = 'T';
  t[1] = 'A';
  t[2] = 'G';
  for (size_t i = 0; i < title.size() && i < 30; ++i) t[3 + i] = uint8_t(title[i]);
  if (year_digits) {
    // Exactly four characters are copied, so year_digits must have four digits; 0 leaves the field
    // zeroed.
    std::string y = std::to_string(year_digits);
    for (size_t i = 0; i < 4; ++i) t[93 + i] = uint8_t(y[i]);
  }
  t[125] = b125;
  t[126] = b126;
  t[127] = genre;
  return t;
}

// 0x80 and 0x93 become the euro sign and a curly quote, while 0x81, which Windows-1252 leaves
// undefined, stays U+0081. A zero byte is passed through, so cutting a text at its terminator is
// not this function's work.
TEST(TagText, Latin1UsesWindows1252ForItsPrintableBytes) {
  const unsigned char cafe[] = {0x43, 0x61, 0x66, 0xE9};
  EXPECT_EQ(ovc::latin1_to_utf8(cafe, 4), "Caf\xC3\xA9");
  const unsigned char euro = 0x80, undefined = 0x81, quote = 0x93;
  EXPECT_EQ(ovc::latin1_to_utf8(&euro, 1), "\xE2\x82\xAC");
  EXPECT_EQ(ovc::latin1_to_utf8(&undefined, 1), "\xC2\x81");
  EXPECT_EQ(ovc::latin1_to_utf8(&quote, 1), "\xE2\x80\x9C");
  const unsigned char with_zero[] = {'a', 0, 'b'};
  EXPECT_EQ(ovc::latin1_to_utf8(with_zero, 3), std::string("a\0b", 3));
}

// Control characters such as 01 are trimmed along with spaces. Bytes from 0x80 up must stay:
// compared as signed chars they would seem smaller than a space, and the last letter would lose
// its second byte.
TEST(TagText, TrimKeepsHighBytes) {
  EXPECT_EQ(ovc::trim_ascii(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(ovc::trim_ascii("\xC3\xA9 "), "\xC3\xA9");
  EXPECT_EQ(ovc::trim_ascii("   "), "");
}

TEST(TagText, ParseYear) {
  // A year is four digits from 1000 to 2999 that no further digit follows, so "1999-05-01" gives
  // 1999 but "19999" gives 0.
  const std::pair<const char*, int> cases[] = {
      {"1999", 1999}, {"1999-05-01", 1999}, {"1999 ", 1999}, {"  2024\n", 2024}, {"19999", 0},
      {"99", 0},      {"0999", 0},          {"3000", 0},     {"2999", 2999},     {"abcd", 0},
      {"", 0},        {"199x", 0}};
  for (const auto& [text, year] : cases) EXPECT_EQ(ovc::parse_year(text), year) << text;
}

TEST(TagText, ResolveGenre) {
  // Text after the parentheses beats the number, and a number with a name beats RX or CR even when
  // it comes later, as in "(RX)(17)". A number without a name is passed over, so "(200)(RX)" gives
  // Remix. A doubled parenthesis stands for a literal one.
  const std::pair<const char*, const char*> cases[] = {
      {"17", "Rock"},
      {"(17)", "Rock"},
      {"(17)Rock & Roll", "Rock & Roll"},
      {"(9)(RX)", "Metal"},
      {"(RX)", "Remix"},
      {"(CR)(RX)", "Cover"},
      {"((Live)", "(Live)"},
      {"200", ""},
      {"Synthwave", "Synthwave"},
      {"(", "("},
      {"( 17 )", ""},
      {"()", ""},
      {" (147) ", "Synthpop"},
      {"126", ""},
      {"(200)", ""},
      {"(200)(RX)", "Remix"},
      {"99999999999999999999", ""},
      {"(RX)(17)", "Rock"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(ovc::resolve_genre(text), name) << text;
}

// A gap is an empty text or a zero number; whatever is already set stays.
TEST(TagInfo, FillFromOnlyFillsGaps) {
  ovc::TagInfo a;
  a.title = "A";
  a.year = 2000;
  ovc::TagInfo b;
  b.title = "B";
  b.artist = "Art";
  b.year = 1990;
  b.track = 3;
  a.fill_from(b);
  EXPECT_EQ(a.title, "A");
  EXPECT_EQ(a.artist, "Art");
  EXPECT_EQ(a.year, 2000);
  EXPECT_EQ(a.track, 3);
  EXPECT_FALSE(ovc::TagInfo{}.any_set());
}

// The later title replaces "A", but the blank TPE1 doesn't erase the artist, nor the "x" the
// track. "abcd" is no year, so 2001 is the first valid one and 1999 comes too late.
TEST(Id3v2, LastTextFrameWinsFirstValidYearWins) {
  Bytes body = text_frame("TIT2", "A");
  append(body, text_frame("TIT2", "B"));
  append(body, text_frame("TYER", "abcd"));
  append(body, text_frame("TYER", "2001"));
  append(body, text_frame("TYER", "1999"));
  append(body, text_frame("TRCK", "7/12"));
  append(body, text_frame("TRCK", "x"));
  append(body, text_frame("TPE1", "  Artist  "));
  append(body, text_frame("TPE1", "   "));
  append(body, text_frame("TALB", "Album"));
  append(body, text_frame("TCON", "(17)"));
  ovc::TagInfo t = read_v2(tag(3, body, 0, 64));
  EXPECT_EQ(t.title, "B");
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.track, 7);
  EXPECT_EQ(t.artist, "Artist");
  EXPECT_EQ(t.album, "Album");
  EXPECT_EQ(t.genre, "(17)");  // resolved by the consumer
}

TEST(Id3v2, TrackNumberPrefix) {
  // At most six digits are taken, so 1234567 gives 123456. Leading spaces are skipped, but a tab
  // is not.
  const std::pair<const char*, int> cases[] = {
      {"  12", 12}, {"1234567", 123456}, {"007", 7}, {"/3", 0}, {"", 0}, {"\t5", 0}};
  for (const auto& [text, track] : cases)
    EXPECT_EQ(read_v2(tag(3, text_frame("TRCK", text))).track, track) << text;
}

// The return value tells whether the tag held a field the parser knows, not whether info changed:
// the first tag gives true although "Kept" stays. TXXX is not such a field.
TEST(Id3v2, EarlierTagWinsButStillReportsFields) {
  ovc::TagInfo info;
  info.title = "Kept";
  Bytes t = tag(3, text_frame("TIT2", "Other"));
  EXPECT_TRUE(ovc::parse_id3v2(t.data(), t.size(), info));
  EXPECT_EQ(info.title, "Kept");
  Bytes empty = tag(3, text_frame("TXXX", "x"));
  EXPECT_FALSE(ovc::parse_id3v2(empty.data(), empty.size(), info));
}

TEST(Id3v2, Version22Frames) {
  Bytes body = v22_frame("TT2", "Old Title");
  append(body, v22_frame("TP1", "Old Artist"));
  append(body, v22_frame("TAL", "Old Album"));
  append(body, v22_frame("TYE", "1996"));
  append(body, v22_frame("TRK", "4"));
  append(body, v22_frame("TCO", "Pop"));
  ovc::TagInfo t = read_v2(tag(2, body, 0, 20));
  EXPECT_EQ(t.title, "Old Title");
  EXPECT_EQ(t.artist, "Old Artist");
  EXPECT_EQ(t.album, "Old Album");
  EXPECT_EQ(t.year, 1996);
  EXPECT_EQ(t.track, 4);
  EXPECT_EQ(t.genre, "Pop");
}

// Some v2.2 ids turn up in later tags, filled to four characters with a space or a zero byte.
TEST(Id3v2, ThreeCharacterIdentifierInsideLaterVersions) {
  Bytes f = text_frame("TT2 ", "Spaced");
  EXPECT_EQ(read_v2(tag(3, f)).title, "Spaced");
  // The length 4 is needed: without it the string would end before the zero byte.
  Bytes z = text_frame(std::string("TT2\0", 4), "Zeroed");
  EXPECT_EQ(read_v2(tag(4, z)).title, "Zeroed");
  // A lower-case identifier is skipped by its size, and the walk goes on.
  Bytes body = text_frame("tit2", "bad");
  append(body, text_frame("TIT2", "good"));
  EXPECT_EQ(read_v2(tag(3, body)).title, "good");
}

TEST(Id3v2, TagUnsynchronisationV23) {
  // FF 00 becomes FF before frames are read: the frame size counts the
  // de-unsynchronised bytes.
  Bytes data{0, 'A', 0xFF, 'B'};
  Bytes f = frame("TIT2", data);
  // The 14 bytes of the frame become 15 when stored, while its size field still says 4 data bytes.
  // A parser that took the size before removing the 00 would lose the final B.
  Bytes stored;
  for (unsigned char c : f) {
    stored.push_back(c);
    if (c == 0xFF) stored.push_back(0);
  }
  ovc::TagInfo t = read_v2(tag(3, stored, 0x80));
  EXPECT_EQ(t.title, "A\xC3\xBF" "B");
}

TEST(Id3v2, FrameUnsynchronisationV24) {
  // Here the frame size counts the bytes as stored, so all five, the 00 among them.
  Bytes data{0, 'A', 0xFF, 0x00, 'B'};
  Bytes body = frame("TIT2", data, 4, 0x02);
  EXPECT_EQ(read_v2(tag(4, body)).title, "A\xC3\xBF" "B");
  // The tag header flag applies to every v2.4 frame as well.
  Bytes plain = frame("TPE1", data, 4, 0);
  EXPECT_EQ(read_v2(tag(4, plain, 0x80)).artist, "A\xC3\xBF" "B");
  // Without either flag the 00 stays and ends the Latin-1 text.
  EXPECT_EQ(read_v2(tag(4, plain)).artist, "A\xC3\xBF");
}

TEST(Id3v2, ExtendedHeaders) {
  // Size field and six more bytes make ten, and the first frame starts right after them.
  Bytes v3ext = be32(6);  // size excluding its own four bytes
  v3ext.resize(10, 0);
  append(v3ext, text_frame("TIT2", "Three"));
  EXPECT_EQ(read_v2(tag(3, v3ext, 0x40)).title, "Three");

  // In v2.4 the same number 6 covers everything: four size bytes, the count of flag bytes and one
  // flag byte.
  Bytes v4ext = synchsafe(6);  // size including its own four bytes
  v4ext.push_back(1);
  v4ext.push_back(0);
  append(v4ext, text_frame("TIT2", "Four", 4));
  EXPECT_EQ(read_v2(tag(4, v4ext, 0x40)).title, "Four");

  ovc::TagInfo info;
  // Two bytes can't hold the size field, and 1000 reaches far past the body. Both tags are refused
  // whole, since nothing tells where the frames begin.
  Bytes tiny = tag(3, Bytes{0, 0}, 0x40);
  EXPECT_FALSE(ovc::parse_id3v2(tiny.data(), tiny.size(), info));
  Bytes too_big = be32(1000);
  append(too_big, text_frame("TIT2", "x"));
  Bytes t = tag(3, too_big, 0x40);
  EXPECT_FALSE(ovc::parse_id3v2(t.data(), t.size(), info));
  EXPECT_TRUE(info.title.empty());
}

TEST(Id3v2, FormatFlags) {
  // The bits moved between versions: 0x40 means encrypted in v2.3 but grouped in v2.4. Compressed
  // and encrypted frames are left out, while a group byte is only stepped over.
  Bytes grouped{0x42, 0, 'G'};  // group id byte first
  EXPECT_EQ(read_v2(tag(3, frame("TIT2", grouped, 3, 0x20))).title, "G");
  EXPECT_EQ(read_v2(tag(3, frame("TIT2", Bytes{0, 'C'}, 3, 0x80))).title, "");
  EXPECT_EQ(read_v2(tag(3, frame("TIT2", Bytes{0, 'E'}, 3, 0x40))).title, "");
  EXPECT_EQ(read_v2(tag(4, frame("TIT2", grouped, 4, 0x40))).title, "G");
  EXPECT_EQ(read_v2(tag(4, frame("TIT2", Bytes{0, 'C'}, 4, 0x08))).title, "");
  EXPECT_EQ(read_v2(tag(4, frame("TIT2", Bytes{0, 'E'}, 4, 0x04))).title, "");
  // Flag 0x01 puts four length bytes before the text. The frame after this one is too short to
  // hold them and gives no title.
  Bytes with_length{0, 0, 0, 2, 0, 'L'};
  EXPECT_EQ(read_v2(tag(4, frame("TIT2", with_length, 4, 0x01))).title, "L");
  EXPECT_EQ(read_v2(tag(4, frame("TIT2", Bytes{0, 'L'}, 4, 0x01))).title, "");
  // With both flags set, the group byte comes before the length.
  Bytes both{0x42, 0, 0, 0, 2, 0, 'B'};
  EXPECT_EQ(read_v2(tag(4, frame("TIT2", both, 4, 0x41))).title, "B");
  // The status byte is never looked at.
  Bytes f = frame("TIT2", Bytes{0, 'S'});
  // Byte 8 follows four bytes of id and four of size, so it is the first of the two flag bytes.
  f[8] = 0xFF;
  EXPECT_EQ(read_v2(tag(3, f)).title, "S");
}

// A v2.4 frame whose size bytes are 00 00 01 01: synchsafe 129, plain 257.
Bytes odd_size_tag(unsigned char byte_after_129, size_t data_size) {
  // Put together by hand because frame() would write a size that fits the data. If 129 is the true
  // size, the next frame starts at data[129], so that byte decides. data_size must be above 129.
  Bytes body = bytes("TIT2");
  append(body, Bytes{0, 0, 1, 1, 0, 0});
  Bytes data(data_size, 'x');
  data[0] = 0;  // Latin-1
  data[1] = 'P';
  data[129] = byte_after_129;
  append(body, data);
  return tag(4, body);
}

TEST(Id3v2, Version24PlainSizeFallback) {
  // A lowercase letter at data byte 129 cannot start a frame: the plain size is meant.
  Bytes t = odd_size_tag('q', 257);
  ovc::TagInfo info = read_v2(t);
  // All 257 bytes less the encoding byte leave 256 characters: P, 127 x, q and 127 x. The
  // synchsafe size leaves 128.
  EXPECT_EQ(info.title, "P" + std::string(127, 'x') + "q" + std::string(127, 'x'));
  // 0 or an upper-case letter there: synchsafe.
  EXPECT_EQ(read_v2(odd_size_tag(0, 257)).title.size(), 128u);
  EXPECT_EQ(read_v2(odd_size_tag('T', 257)).title.size(), 128u);
  // The plain size does not fit: synchsafe.
  EXPECT_EQ(read_v2(odd_size_tag('q', 200)).title.size(), 128u);
}

TEST(Id3v2, TextEncodings) {
  // The first byte names the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2 big-endian
  // UTF-16, 3 UTF-8. UTF-16 without its mark is read as little-endian, half a unit at the end is
  // dropped, and broken UTF-8 becomes U+FFFD. Text ends at the first terminator, and an encoding
  // such as 5 gives none.
  struct Case {
    Bytes data;
    std::string text;
  } cases[] = {
      {{1, 0xFE, 0xFF, 0x00, 0x41}, "A"},
      {{1, 0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, "AB"},
      {{1, 0x41, 0x00}, "A"},
      {{1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {{1, 0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, "A"},
      {{1, 0xFF, 0xFE, 0x41, 0x00, 0x42}, "A"},
      {{1, 0xFF}, ""},
      {{2, 0xFE, 0xFF, 0x00, 0x43}, "C"},
      {{2, 0x00, 0xE9}, "\xC3\xA9"},
      {{3, 0xEF, 0xBB, 0xBF, 'u', 0xC3, 0xA9}, "u\xC3\xA9"},
      {{3, 'a', 0xC3, 0, 'b'}, "a\xEF\xBF\xBD"},
      {{0, 'L', 0xE9, 0, 'Z'}, "L\xC3\xA9"},
      {{5, 'x'}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_v2(tag(3, frame("TIT2", c.data))).title, c.text) << int(c.data[0]);
}

TEST(Id3v2, MalformedTagsStayInside) {
  ovc::TagInfo info;
  Bytes t = tag(3, text_frame("TIT2", "Cut"));
  // A size larger than the bytes given is cut to them.
  t[9] = 0x7F;
  EXPECT_TRUE(ovc::parse_id3v2(t.data(), t.size(), info));
  // A frame reaching past the body ends the walk.
  Bytes body = text_frame("TIT2", "Kept");
  Bytes big = frame("TPE1", Bytes{0, 'A'});
  // Claims 0x50, so 80 bytes, where 18 are left: two of its own and the 16 of the TALB frame. The
  // title read before it is kept.
  big[7] = 0x50;
  append(body, big);
  append(body, text_frame("TALB", "never"));
  ovc::TagInfo t2 = read_v2(tag(3, body));
  EXPECT_EQ(t2.title, "Kept");
  EXPECT_TRUE(t2.artist.empty() && t2.album.empty());
  // One byte short of a header, a version above 4, and a wrong signature.
  for (Bytes bad : {Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0}, Bytes{'I', 'D', '3', 5, 0, 0, 0, 0, 0, 0},
                    Bytes{'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0}})
    EXPECT_FALSE(ovc::parse_id3v2(bad.data(), bad.size(), info));
}

TEST(Id3v1, Fields) {
  // A zero at byte 125 followed by 9 is how ID3v1.1 stores the track.
  Bytes t = v1("Caf\xE9 \x80", 1984, 0, 9, 17);
  for (size_t i = 0; i < 6; ++i) t[33 + i] = uint8_t("Artist"[i]);
  for (size_t i = 0; i < 30; ++i) t[63 + i] = 'A';  // no terminator: all 30 bytes
  ovc::TagInfo info;
  EXPECT_TRUE(ovc::parse_id3v1(t.data(), info));
  EXPECT_EQ(info.title, "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(info.artist, "Artist");
  EXPECT_EQ(info.album, std::string(30, 'A'));
  EXPECT_EQ(info.year, 1984);
  EXPECT_EQ(info.track, 9);
  EXPECT_EQ(info.genre, "Rock");
}

TEST(Id3v1, GenreAndTrackEdges) {
  ovc::TagInfo a;
  // Genre 126 has no name and adds nothing, but the title alone makes the tag count.
  EXPECT_TRUE(ovc::parse_id3v1(v1("x", 0, 0, 0, 126).data(), a));
  EXPECT_EQ(a.genre, "");
  EXPECT_EQ(a.track, 0);
  ovc::TagInfo b;
  ovc::parse_id3v1(v1("x", 0, 'c', 5, 200).data(), b);
  EXPECT_EQ(b.genre, "");
  EXPECT_EQ(b.track, 0);  // byte 125 is comment text: ID3v1.0
  ovc::TagInfo c;
  ovc::parse_id3v1(v1("", 0, 0, 0, 147).data(), c);
  EXPECT_EQ(c.genre, "Synthpop");
  ovc::TagInfo d;
  // The signature is right, yet no field is set, so the answer is false, just as for a block
  // without "TAG".
  EXPECT_FALSE(ovc::parse_id3v1(v1("", 0, 0, 0, 255).data(), d));
  Bytes not_tag(128, 0);
  EXPECT_FALSE(ovc::parse_id3v1(not_tag.data(), d));
}

// Names run from 0 to 147, with a hole at 126. Anything outside gives an empty string, not a null
// pointer, so callers can use the result as it is.
TEST(Genre, TableSpellings) {
  EXPECT_STREQ(ovc::genre_name(0), "Blues");
  EXPECT_STREQ(ovc::genre_name(78), "Rock & Roll");
  EXPECT_STREQ(ovc::genre_name(123), "A Cappella");
  EXPECT_STREQ(ovc::genre_name(126), "");
  EXPECT_STREQ(ovc::genre_name(127), "Drum & Bass");
  EXPECT_STREQ(ovc::genre_name(136), "Christian Gangsta Rap");
  EXPECT_STREQ(ovc::genre_name(147), "Synthpop");
  EXPECT_STREQ(ovc::genre_name(148), "");
  EXPECT_STREQ(ovc::genre_name(-1), "");
}

}  // namespace
