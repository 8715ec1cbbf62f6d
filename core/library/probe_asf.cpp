// Advanced Systems Format (WMA, WMV): the length from the File Properties
// Object, the tags of WMA files from the two content description objects. All
// of it lies in the header object at the start of the file.
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

using probe_bytes::le16;
using probe_bytes::le32;
using probe_bytes::le64;
using probe_bytes::utf16le;

namespace {

const uint64_t kMaxHeader = 67108864;

// GUIDs as stored: the first three groups little-endian, the rest as written.
const unsigned char kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const unsigned char kContentDescription[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char kExtendedContent[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                            0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

void read_descriptors(const unsigned char* obj, size_t size, TagInfo& tags) {
  uint32_t count = le16(obj + 24);
  size_t pos = 26;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 2 > size) break;
    size_t name_len = le16(obj + pos);
    if (pos + 2 + name_len + 4 > size) break;
    std::string name = utf16le(obj + pos + 2, name_len);
    pos += 2 + name_len;
    unsigned type = le16(obj + pos);
    size_t value_len = le16(obj + pos + 2);
    pos += 4;
    if (value_len > size - pos) break;
    const unsigned char* value = obj + pos;
    pos += value_len;

    std::string text;
    long long number = -1;
    if (type == 0) {
      text = utf16le(value, value_len);
      if (!text.empty()) number = std::strtoll(text.c_str(), nullptr, 10);
    } else if (type == 3 && value_len >= 4) {
      number = le32(value);
    } else if (type == 5 && value_len >= 2) {
      number = le16(value);
    }

    if (name == "WM/AlbumTitle") {
      tags.album = text;
    } else if (name == "WM/Genre") {
      tags.genre = text;
    } else if (name == "WM/AlbumArtist") {
      if (tags.artist.empty()) tags.artist = text;
    } else if (name == "WM/Year" || name == "date" || name == "WM/OriginalReleaseYear") {
      // The tag record holds years 1000 to 2999 only, as every other reader gives them.
      if (number >= 1000 && number <= 2999 && tags.year == 0) tags.year = int32_t(number);
    } else if (name == "WM/TrackNumber") {
      if (number >= 1 && number <= 9999) tags.track = int32_t(number);
    } else if (name == "WM/Track") {
      // This one counts from 0.
      if (number >= 1 && number <= 9999) tags.track = int32_t(number + 1);
    }
  }
}

}  // namespace

ProbeResult probe_asf(const File& file, bool want_tags) {
  ProbeResult result;
  std::vector<unsigned char> start = probe_bytes::read(file, 0, 30);
  if (start.size() < 30 || std::memcmp(start.data(), kHeaderObject, 16) != 0) return result;
  uint64_t header_size = le64(start.data() + 16);
  if (header_size < 30 || header_size > kMaxHeader) return result;
  std::vector<unsigned char> header = probe_bytes::read(file, 0, size_t(header_size));
  if (header.size() != header_size || header_size < 54) return result;

  const unsigned char* h = header.data();
  size_t n = header.size();
  double seconds = 0;
  TagInfo tags;
  for (size_t pos = 30; pos + 24 <= n;) {
    const unsigned char* obj = h + pos;
    uint64_t size = le64(obj + 16);
    if (size < 24 || size > n - pos) break;
    if (std::memcmp(obj, kFileProperties, 16) == 0 && size >= 104) {
      // Bit 0 of the flags: a broadcast, whose play duration means nothing.
      if ((le32(obj + 88) & 1) == 0) {
        // Play duration in 100 ns units, less the preroll in milliseconds.
        seconds = double(le64(obj + 64)) / 10000000.0 - double(le64(obj + 80)) / 1000.0;
      }
    } else if (want_tags && std::memcmp(obj, kContentDescription, 16) == 0 && size >= 34) {
      size_t title_len = le16(obj + 24);
      size_t author_len = le16(obj + 26);
      if (size >= 34 + title_len + author_len) {
        tags.title = utf16le(obj + 34, title_len);
        tags.artist = utf16le(obj + 34 + title_len, author_len);
      }
    } else if (want_tags && std::memcmp(obj, kExtendedContent, 16) == 0 && size >= 26) {
      read_descriptors(obj, size_t(size), tags);
    }
    pos += size_t(size);
  }
  result.duration = capped_seconds_rule(seconds);
  if (result.duration > 0) result.tags = std::move(tags);
  return result;
}

}  // namespace ovc
