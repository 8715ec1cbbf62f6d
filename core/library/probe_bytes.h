// Byte readers shared by the container probers: bounded reads from a File and
// the texts that the container headers hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/file.h"

namespace ovc::probe_bytes {

// The bytes actually read: shorter than len at the end of the file or after a
// failed read, so callers check sizes against what they got.
std::vector<unsigned char> read(const File& file, uint64_t offset, size_t len);

// UTF-8 of UTF-16LE bytes, up to a zero unit or the last whole unit; not trimmed.
std::string utf16le(const unsigned char* bytes, size_t len);

// The 28-bit size in an ID3v2 header (bytes 6 to 9), which counts the bytes
// after the 10-byte header.
uint32_t id3v2_size(const unsigned char* header);

// Where the stream starts after an ID3v2 tag at the head of the file (its
// header plus the size it gives), or 0 when the file starts with none.
uint64_t after_id3v2(const File& file);

// Reads a file in windows, for walks over every frame header of a long
// stream that keep one window in memory at a time.
class WindowReader {
 public:
  WindowReader(const File& file, size_t span) : file_(file), span_(span) {}
  // `need` bytes at `offset`: from the current window when they lie inside it,
  // else from a new window read from `offset`; null when that one is shorter.
  const unsigned char* at(uint64_t offset, size_t need);

 private:
  const File& file_;
  size_t span_;
  uint64_t start_ = 0;
  std::vector<unsigned char> window_;
};

// The fixed-width readers, under the names the probers use.
using ovc::be16;
using ovc::be24;
using ovc::be32;
using ovc::be64;
using ovc::le16;
using ovc::le32;
using ovc::le64;

}  // namespace ovc::probe_bytes
