// The song-list package: a cleaned, compacted copy of the song database in a
// one-member ZIP archive, the form in which the service takes the song list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/formats.h"

namespace ovc {

class File;

struct UploadPackage {
  std::string zip_path;
  int64_t songs = 0;
  uint64_t db_bytes = 0;  // the cleaned copy; 0 when it could not be measured
  uint64_t zip_bytes = 0;
};

// Builds dir/vdjsonglist.zip from the song database at db_path; the
// database itself is only read. out and err may be null.
bool make_upload_zip(const std::string& db_path, const std::string& dir, const UploadTypes& types,
                     UploadPackage* out, std::string* err);

// Writes at zip a ZIP archive whose one Deflate member, entry_name, holds the
// bytes of src. No ZIP64, no data descriptor, no extra field, no comment.
bool zip_one_file(const std::string& src, const std::string& entry_name, const std::string& zip,
                  uint64_t& zip_bytes, std::string* err);
// The same from a file already open; src_name is only for the messages. A
// read that ends before the length taken at open fails the archive.
bool zip_one_file(const File& src, const std::string& src_name, const std::string& entry_name,
                  const std::string& zip, uint64_t& zip_bytes, std::string* err);

// Whether a member of this size, compressed size and name length can be
// described by the 32-bit fields of a plain ZIP archive (0xFFFFFFFF itself
// means "look in the ZIP64 record" to readers).
bool zip32_fits(uint64_t size, uint64_t compressed, size_t name_length);

// Appends value least significant byte first.
void put32(std::vector<unsigned char>& bytes, uint32_t value);
void put16(std::vector<unsigned char>& bytes, uint16_t value);

// The schema hash of the song database schema the service accepts.
extern const char kAcceptedSchemaDigest[];

}  // namespace ovc
