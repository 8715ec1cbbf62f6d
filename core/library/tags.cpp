/*
 * Turns the bytes of ID3v2 and ID3v1 tags into UTF-8 title, artist, album, genre, year and track.
 * Each parser collects what it finds in a fresh TagInfo and then merges that into the caller's
 * with fill_from, which fills only fields still unset, so the source parsed first wins. In
 * between, id3_text picks the character decoder, and trimming and number parsing reduce unusable
 * values to "" or 0, which stand for "not set". ID3v1 stores its genre as a name, whereas an ID3v2
 * genre stays as written in the frame; resolve_genre is the separate step that makes a name of it.
 */
#include "library/tags.h"

#include <array>
#include <vector>

#include "foundation/text.h"
#include "library/probe_bytes.h"

namespace ovc {

namespace {

// ID3v1 genres with the common Winamp extensions. 126 is empty on purpose:
// its old name is not one the library shows to guests.
constexpr std::array<const char*, 148> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alternative Rock", "Bass", "Soul",
    "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin",
    "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A Cappella", "Euro-House", "Dance Hall", "", "Drum & Bass", "Club-House",
    "Hardcore Techno", "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "Jpop", "Synthpop"};

// Windows-1252 for 0x80 to 0x9F; the five undefined bytes keep their own code point.
constexpr std::array<char16_t, 32> kCp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Empty text is not a number; otherwise "()" in a genre would read as genre 0.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Decimal value of an all-digit text, saturated so that long digit runs stay out of range.
long digits_value(const std::string& s) {
  long v = 0;
  for (unsigned char c : s) {
    v = v * 10 + (c - '0');
    // Checked after each digit, so v peaks at 10000009 and fits even a 32-bit long.
    if (v > 1000000) return 1000000;
  }
  return v;
}

// Stops at the first zero unit, so of several zero-separated strings only the first is kept. An
// odd last byte is ignored.
std::string utf16_to_utf8(const unsigned char* bytes, size_t len, bool big_endian) {
  std::u16string units;
  units.reserve(len / 2);
  for (size_t i = 0; i + 2 <= len; i += 2) {
    char16_t u = big_endian ? char16_t((bytes[i] << 8) | bytes[i + 1])
                            : char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return u16_to_utf8(units.data(), units.size());
}

size_t until_zero(const unsigned char* bytes, size_t len) {
  size_t n = 0;
  while (n < len && bytes[n] != 0) ++n;
  return n;
}

// The first byte of a text frame names its encoding: 0 single-byte, 1 UTF-16 with a byte order
// mark, 2 big-endian UTF-16, 3 UTF-8. Any other value gives empty text, which set_text then
// ignores.
std::string id3_text(const unsigned char* bytes, size_t len) {
  if (len == 0) return {};
  const unsigned char* p = bytes + 1;
  size_t n = len - 1;
  switch (bytes[0]) {
    case 0:
      return latin1_to_utf8(p, until_zero(p, n));
    case 1:
      if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return utf16_to_utf8(p + 2, n - 2, false);
      if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf16_to_utf8(p + 2, n - 2, true);
      // Without a mark the units are read as little-endian.
      return utf16_to_utf8(p, n, false);
    case 2:
      // A big-endian mark is not expected here but is skipped when present, so that it does not
      // become part of the text.
      if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf16_to_utf8(p + 2, n - 2, true);
      return utf16_to_utf8(p, n, true);
    case 3: {
      if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
        n -= 3;
      }
      std::u16string u = utf8_to_u16(reinterpret_cast<const char*>(p), until_zero(p, n));
      return u16_to_utf8(u.data(), u.size());
    }
    default:
      return {};
  }
}

// Reads the track out of "7/12" as 7; text without leading digits gives 0. The bound on v stops
// the loop at six digits, which keeps the int from overflowing.
int parse_int_prefix(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int v = 0;
  while (i < text.size() && is_digit(text[i]) && v <= 99999) v = v * 10 + (text[i++] - '0');
  return v;
}

// Undoes unsynchronisation, which puts a zero after 0xFF. The test looks at the input, not the
// output, so FF 00 00 becomes FF 00: only the inserted zero goes.
std::vector<unsigned char> deunsync(const unsigned char* bytes, size_t len) {
  std::vector<unsigned char> out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    if (bytes[i] == 0 && i > 0 && bytes[i - 1] == 0xFF) continue;
    out.push_back(bytes[i]);
  }
  return out;
}

// Blank text leaves the field alone, so a later empty frame cannot erase an earlier value, while a
// later non-blank one replaces it.
void set_text(std::string& field, std::string text) {
  text = trim_ascii(std::move(text));
  if (!text.empty()) field = std::move(text);
}

using probe_bytes::be32;

// Seven bits count in each byte and the top bit is masked off: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t synchsafe(const unsigned char* p) {
  return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) |
         (uint32_t(p[2] & 0x7F) << 7) | (p[3] & 0x7F);
}

bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// Takes both the four-letter ids and the three-letter ones of v2.2; other ids are ignored.
void use_frame(const std::string& id, const unsigned char* data, size_t len, TagInfo& tag) {
  if (id == "TIT2" || id == "TT2") {
    set_text(tag.title, id3_text(data, len));
  } else if (id == "TPE1" || id == "TP1") {
    set_text(tag.artist, id3_text(data, len));
  } else if (id == "TALB" || id == "TAL") {
    set_text(tag.album, id3_text(data, len));
  } else if (id == "TCON" || id == "TCO") {
    set_text(tag.genre, id3_text(data, len));
  } else if (id == "TYER" || id == "TYE" || id == "TDRC" || id == "TDOR" || id == "TORY") {
    // Several frames can supply the year, and the first in tag order that parses wins, unlike the
    // texts and the track, where the last usable one does.
    if (tag.year == 0) tag.year = parse_year(id3_text(data, len));
  } else if (id == "TRCK" || id == "TRK") {
    int track = parse_int_prefix(id3_text(data, len));
    if (track != 0) tag.track = track;
  }
}

}  // namespace

void TagInfo::fill_from(const TagInfo& other) {
  if (title.empty()) title = other.title;
  if (artist.empty()) artist = other.artist;
  if (album.empty()) album = other.album;
  if (genre.empty()) genre = other.genre;
  if (year == 0) year = other.year;
  if (track == 0) track = other.track;
}

bool TagInfo::any_set() const {
  return !title.empty() || !artist.empty() || !album.empty() || !genre.empty() || year != 0 ||
         track != 0;
}

std::string latin1_to_utf8(const unsigned char* bytes, size_t len) {
  std::u16string units(len, u'\0');
  for (size_t i = 0; i < len; ++i) {
    unsigned char b = bytes[i];
    units[i] = (b >= 0x80 && b <= 0x9F) ? kCp1252[b - 0x80] : char16_t(b);
  }
  return u16_to_utf8(units.data(), units.size());
}

// Strips spaces and control characters at both ends. The casts matter: where char is signed, the
// bytes of a UTF-8 letter would be negative and get trimmed as well.
std::string trim_ascii(std::string text) {
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  size_t start = 0;
  while (start < end && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
  return text.substr(start, end - start);
}

// Accepts a date that starts with a year, so "2004-05-12" gives 2004. A fifth digit, as in
// "20041", or a value outside 1000 to 2999 gives 0.
int parse_year(const std::string& raw) {
  std::string text = trim_ascii(raw);
  if (text.size() < 4) return 0;
  for (int i = 0; i < 4; ++i)
    if (!is_digit(text[i])) return 0;
  if (text.size() > 4 && is_digit(text[4])) return 0;
  int y = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  return (y >= 1000 && y <= 2999) ? y : 0;
}

const char* genre_name(int index) {
  if (index < 0 || index >= int(kGenres.size())) return "";
  return kGenres[index];
}

// Leading "(...)" groups are peeled off first, and any text after them wins: "(4)Eurodisco" gives
// "Eurodisco". With nothing left, the first number decides, so "(17)" gives "Rock", and only
// without a usable number does RX or CR count.
std::string resolve_genre(const std::string& raw) {
  std::string text = trim_ascii(raw);
  long number = -1;
  std::string word;
  while (!text.empty() && text[0] == '(') {
    // A doubled parenthesis escapes a literal one: "((Live)" becomes "(Live)" and is taken as
    // plain text.
    if (text.size() >= 2 && text[1] == '(') {
      text.erase(0, 1);
      break;
    }
    size_t close = text.find(')');
    if (close == std::string::npos) break;
    std::string inner = text.substr(1, close - 1);
    if (all_digits(inner) && number < 0) {
      number = digits_value(inner);
    } else if (word.empty() && inner == "RX") {
      word = "Remix";
    } else if (word.empty() && inner == "CR") {
      word = "Cover";
    }
    text = trim_ascii(text.substr(close + 1));
  }
  if (!text.empty()) {
    if (!all_digits(text)) return text;
    long v = digits_value(text);
    return v <= 147 ? genre_name(int(v)) : "";
  }
  if (number >= 0 && number <= 147) return genre_name(int(number));
  return word;
}

bool parse_id3v2(const unsigned char* data, size_t len, TagInfo& out) {
  if (len < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return false;
  const int version = data[3];
  if (version < 2 || version > 4) return false;
  const unsigned char flags = data[5];
  const bool unsync = flags & 0x80;
  size_t size = synchsafe(data + 6);
  // A tag cut short by the buffer is still read as far as it goes. The length check at the top
  // keeps len - 10 from wrapping.
  if (size > len - 10) size = len - 10;

  std::vector<unsigned char> plain;
  const unsigned char* body = data + 10;
  size_t body_len = size;
  // Up to v2.3 the whole body is restored before any size in it is used; in v2.4 sizes count the
  // stored bytes, so each frame is restored on its own further down.
  if (version <= 3 && unsync) {
    plain = deunsync(body, body_len);
    body = plain.data();
    body_len = plain.size();
  }

  size_t pos = 0;
  if (version >= 3 && (flags & 0x40)) {
    if (body_len < 4) return false;
    // The v2.3 size leaves out its own four bytes, the v2.4 size includes them: a stored 6 skips
    // 10 bytes or 6. The sum is 64-bit so that a huge size cannot wrap past the check.
    uint64_t ext = version == 3 ? uint64_t(be32(body)) + 4 : synchsafe(body);
    if (body_len < ext) return false;
    pos = size_t(ext);
  }

  TagInfo tag;
  const size_t header = version == 2 ? 6 : 10;
  while (pos + header <= body_len) {
    const unsigned char* h = body + pos;
    // A zero where an id should start means padding, which ends the frames.
    if (h[0] == 0) break;
    std::string id;
    uint64_t frame_size;
    if (version == 2) {
      id.assign(reinterpret_cast<const char*>(h), 3);
      frame_size = (uint32_t(h[3]) << 16) | (uint32_t(h[4]) << 8) | h[5];
    } else {
      // A three-letter id padded with a space or zero is cut to three, so it still matches the
      // v2.2 names in use_frame.
      id.assign(reinterpret_cast<const char*>(h), (h[3] == ' ' || h[3] == 0) ? 3 : 4);
      if (version == 3) {
        frame_size = be32(h + 4);
      } else {
        // Some writers put plain big-endian sizes in v2.4 frames; trust the
        // plain reading only when the synchsafe one lands on something that
        // cannot start a frame.
        frame_size = synchsafe(h + 4);
        // For example, a plain size of 200 is stored as 00 00 00 C8, which reads as 72 synchsafe.
        // If the byte 72 past the header is a lower-case letter, 200 is used, provided it fits.
        // Sizes below 128 read the same both ways.
        uint64_t end = pos + header + frame_size;
        uint64_t plain_end = pos + header + uint64_t(be32(h + 4));
        if (end < body_len && body[end] != 0 && !is_upper(body[end]) && plain_end <= body_len)
          frame_size = be32(h + 4);
      }
    }
    // A frame that overruns the body ends the walk, but the frames before it still count.
    if (pos + header + frame_size > body_len) break;
    const size_t next = pos + header + size_t(frame_size);
    bool valid = true;
    for (unsigned char c : id)
      if (!is_upper(c) && !is_digit(c)) valid = false;
    if (!valid) {
      pos = next;
      continue;
    }

    const unsigned char* fdata = h + header;
    size_t flen = size_t(frame_size);
    // Lives outside the branches because fdata may point into it until use_frame is done.
    std::vector<unsigned char> frame_plain;
    bool skip = false;
    if (version == 3) {
      const unsigned char fmt = h[9];
      // Compressed or encrypted frames are passed over; a grouped one has an extra byte before its
      // data.
      if (fmt >= 0x40) {
        skip = true;
      } else if (fmt & 0x20) {
        if (flen == 0) {
          skip = true;
        } else {
          ++fdata;
          --flen;
        }
      }
    } else if (version == 4) {
      const unsigned char fmt = h[9];
      if (fmt & 0x0C) skip = true;
      if (!skip && (fmt & 0x40)) {
        if (flen == 0) {
          skip = true;
        } else {
          ++fdata;
          --flen;
        }
      }
      // The optional fields precede the data in this order: group byte, then four bytes of data
      // length. Both must be gone before the text is restored, or id3_text would take one of them
      // for the encoding.
      if (!skip && (fmt & 0x01)) {
        if (flen < 4) {
          skip = true;
        } else {
          fdata += 4;
          flen -= 4;
        }
      }
      if (!skip && (unsync || (fmt & 0x02))) {
        frame_plain = deunsync(fdata, flen);
        fdata = frame_plain.data();
        flen = frame_plain.size();
      }
    }
    if (!skip) use_frame(id, fdata, flen, tag);
    pos = next;
  }

  out.fill_from(tag);
  // Tells whether this tag held anything, even if every field of out was already set.
  return tag.any_set();
}

// Needs 128 readable bytes at t, the fixed size of the tag.
bool parse_id3v1(const unsigned char* t, TagInfo& out) {
  if (t[0] != 'T' || t[1] != 'A' || t[2] != 'G') return false;
  auto field = [t](size_t at, size_t n) {
    return trim_ascii(latin1_to_utf8(t + at, until_zero(t + at, n)));
  };
  TagInfo tag;
  tag.title = field(3, 30);
  tag.artist = field(33, 30);
  tag.album = field(63, 30);
  tag.year = parse_year(field(93, 4));
  // A zero at 125 followed by a non-zero byte marks the v1.1 layout, which gives the end of the
  // comment to the track number.
  if (t[125] == 0 && t[126] != 0) tag.track = t[126];
  if (t[127] <= 147) tag.genre = genre_name(t[127]);
  out.fill_from(tag);
  return tag.any_set();
}

}  // namespace ovc
