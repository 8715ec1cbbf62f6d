// Reading ZIP archives: the central directory, and one member at a time as a
// byte stream, for the methods zipped karaoke uses (stored, Deflate, Deflate64).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file.h"

namespace ovc {

// One member as the central directory lists it.
struct ZipEntryInfo {
  std::string name;  // as stored: no conversion, no check
  uint16_t method = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  // Absolute offset of the local header, corrected for data in front of the
  // archive (a self-extracting stub).
  uint64_t local_header_offset = 0;
};

// The members in directory order.
using ZipListing = std::vector<ZipEntryInfo>;

// Fills listing (emptied first); true when at least one member was listed.
bool zip_list(const File& file, ZipListing& listing);

// Opens one member of file's listing as a stream, or none. The stream borrows
// file, which must outlive it.
std::unique_ptr<ByteStream> zip_open_entry(const File& file, const ZipEntryInfo& entry);

}  // namespace ovc
