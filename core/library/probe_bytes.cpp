/*
 * Clamps reads to the file's length and decodes small header fields. WindowReader::at fills its
 * window through read, so a window near the end of the file is shorter than its span, and
 * after_id3v2 builds on id3v2_size.
 */
#include "library/probe_bytes.h"

#include <cstring>

#include "foundation/text.h"

namespace ovc::probe_bytes {

std::vector<unsigned char> read(const File& file, uint64_t offset, size_t len) {
  // Sizes come from the file's own headers: never reserve more than it holds.
  uint64_t left = offset < file.length() ? file.length() - offset : 0;
  if (len > left) len = size_t(left);
  std::vector<unsigned char> bytes(len);
  bytes.resize(len ? file.read_at(offset, bytes.data(), len) : 0);
  return bytes;
}

std::string utf16le(const unsigned char* bytes, size_t len) {
  std::u16string units;
  units.reserve(len / 2);
  // An odd last byte is left out: len 5 gives the units at 0 and 2.
  for (size_t i = 0; i + 1 < len; i += 2) {
    char16_t unit = char16_t(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return u16_to_utf8(units.data(), units.size());
}

const unsigned char* WindowReader::at(uint64_t offset, size_t need) {
  // Tested in this order so that neither subtraction wraps. A refill replaces the buffer, which
  // ends the life of pointers from earlier calls.
  if (offset < start_ || offset - start_ > window_.size() || window_.size() - (offset - start_) < need) {
    window_ = read(file_, offset, span_);
    start_ = offset;
    if (window_.size() < need) return nullptr;
  }
  return window_.data() + (offset - start_);
}

uint32_t id3v2_size(const unsigned char* header) {
  // Seven bits per byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
  return uint32_t(header[6] & 0x7F) << 21 | uint32_t(header[7] & 0x7F) << 14 |
         uint32_t(header[8] & 0x7F) << 7 | uint32_t(header[9] & 0x7F);
}

uint64_t after_id3v2(const File& file) {
  unsigned char head[10];
  if (file.read_at(0, head, 10) != 10 || std::memcmp(head, "ID3", 3) != 0) return 0;
  return uint64_t(id3v2_size(head)) + 10;
}

}  // namespace ovc::probe_bytes
