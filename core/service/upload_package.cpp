#include "service/upload_package.h"

#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "foundation/file.h"
#include "library/songdb.h"

namespace ovc {

// The schema that a fresh song database is created with; the service takes
// no other.
const char kAcceptedSchemaDigest[] = "7205ca3580c1d492fc90413e4f5fc2b7079a4e7589619db43e3c340f81b12026";

namespace {

constexpr size_t kChunk = 1 << 20;
constexpr uint64_t kZip32Limit = 0xFFFFFFFFull;

void fail(std::string* err, const std::string& message) {
  if (err) *err = message;
}

// The copy and every file SQLite may have left beside it; a stale journal or
// write-ahead log next to a new copy would be read as part of it.
void remove_copy(const std::string& copy) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((copy + suffix).c_str());
}

}  // namespace

void put32(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void put16(std::vector<unsigned char>& bytes, uint16_t value) {
  bytes.push_back(static_cast<unsigned char>(value));
  bytes.push_back(static_cast<unsigned char>(value >> 8));
}

bool zip32_fits(uint64_t size, uint64_t compressed, size_t name_length) {
  // The central directory's offset (30 + n + c) is a 32-bit field too.
  return size < kZip32Limit && compressed < kZip32Limit && 30 + name_length + compressed < kZip32Limit;
}

bool zip_one_file(const std::string& src, const std::string& entry_name, const std::string& zip,
                  uint64_t& zip_bytes, std::string* err) {
  File f;
  if (!f.open(src)) {
    fail(err, "can't read " + src);
    return false;
  }
  return zip_one_file(f, src, entry_name, zip, zip_bytes, err);
}

bool zip_one_file(const File& src, const std::string& src_name, const std::string& entry_name,
                  const std::string& zip, uint64_t& zip_bytes, std::string* err) {
  const uint64_t size = src.length();
  if (size >= kZip32Limit) {
    fail(err, "song list too large for a zip");
    return false;
  }

  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    fail(err, "zlib init failed");
    return false;
  }
  std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
  std::vector<unsigned char> packed;
  packed.reserve(static_cast<size_t>(size / 3) + 1024);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t offset = 0;
  bool deflate_failed = false;
  // An empty source still needs its final (empty) Deflate block.
  bool finished = false;
  while (!finished) {
    size_t got = 0;
    if (offset < size) {
      got = src.read_at(offset, in.get(), kChunk);
      if (got == 0) break;
    }
    crc = crc32(crc, in.get(), static_cast<uInt>(got));
    offset += got;
    const bool last = offset >= size;
    zs.next_in = in.get();
    zs.avail_in = static_cast<uInt>(got);
    do {
      zs.next_out = chunk.get();
      zs.avail_out = static_cast<uInt>(kChunk);
      int rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        deflate_failed = true;
        break;
      }
      packed.insert(packed.end(), chunk.get(), chunk.get() + (kChunk - zs.avail_out));
    } while (zs.avail_out == 0);
    if (deflate_failed) break;
    finished = last;
  }
  deflateEnd(&zs);
  // A read that stops short (the file shrank, an I/O error) would otherwise
  // leave a truncated stream under a header that claims the whole file.
  if (offset != size || deflate_failed) {
    fail(err, "can't read " + src_name);
    return false;
  }
  const uint64_t c = packed.size();
  const size_t n = entry_name.size();
  if (!zip32_fits(size, c, n) || n > 0xFFFF) {
    fail(err, "song list too large for a zip");
    return false;
  }

  std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  const auto dos_time = static_cast<uint16_t>(lt.tm_hour * 2048 + lt.tm_min * 32 + lt.tm_sec / 2);
  const auto dos_date = static_cast<uint16_t>((lt.tm_year + 1900 - 1980) * 512 + (lt.tm_mon + 1) * 32 + lt.tm_mday);

  std::vector<unsigned char> local;
  put32(local, 0x04034B50);
  put16(local, 20);
  put16(local, 0);
  put16(local, 8);
  put16(local, dos_time);
  put16(local, dos_date);
  put32(local, static_cast<uint32_t>(crc));
  put32(local, static_cast<uint32_t>(c));
  put32(local, static_cast<uint32_t>(size));
  put16(local, static_cast<uint16_t>(n));
  put16(local, 0);
  local.insert(local.end(), entry_name.begin(), entry_name.end());

  std::vector<unsigned char> central;
  put32(central, 0x02014B50);
  put16(central, 20);
  put16(central, 20);
  put16(central, 0);
  put16(central, 8);
  put16(central, dos_time);
  put16(central, dos_date);
  put32(central, static_cast<uint32_t>(crc));
  put32(central, static_cast<uint32_t>(c));
  put32(central, static_cast<uint32_t>(size));
  put16(central, static_cast<uint16_t>(n));
  put16(central, 0);
  put16(central, 0);
  put16(central, 0);
  put16(central, 0);
  put32(central, 0);
  put32(central, 0);
  central.insert(central.end(), entry_name.begin(), entry_name.end());

  std::vector<unsigned char> end;
  put32(end, 0x06054B50);
  put16(end, 0);
  put16(end, 0);
  put16(end, 1);
  put16(end, 1);
  put32(end, static_cast<uint32_t>(46 + n));
  put32(end, static_cast<uint32_t>(30 + n + c));
  put16(end, 0);

  std::FILE* out = std::fopen(zip.c_str(), "wb");
  if (!out) {
    fail(err, "can't write " + zip);
    return false;
  }
  bool ok = true;
  for (const std::vector<unsigned char>* block : {&local, &packed, &central, &end})
    if (ok && !block->empty()) ok = std::fwrite(block->data(), 1, block->size(), out) == block->size();
  const bool closed = std::fclose(out) == 0;
  if (!ok || !closed) {
    fail(err, "writing " + zip + " failed");
    return false;
  }
  zip_bytes = 30 + n + c + 46 + n + 22;
  return true;
}

namespace {

bool build_upload_zip(const std::string& db_path, const std::string& dir, const UploadTypes& types,
                      UploadPackage* out, std::string* err) {
  if (!types.music && !types.karaoke && !types.video) {
    fail(err, "no kinds of song chosen to upload");
    return false;
  }
  // A backslash is an ordinary file-name character here, so the paths are
  // joined with "/" whatever dir holds.
  const std::string copy = dir + "/vdjsonglist.db";
  const std::string zip = dir + "/vdjsonglist.zip";
  remove_copy(copy);
  ::unlink(zip.c_str());

  sqlite3* db = songdb_copy(db_path, copy, err);
  if (!db) return false;
  std::string text;
  if (!songdb_trim_for_upload(db, types, &text)) {
    sqlite3_close(db);
    fail(err, "cleaning the copy failed: " + text);
    return false;
  }

  if (songdb_schema_hash(db) != kAcceptedSchemaDigest) {
    sqlite3_close(db);
    fail(err, "the song list's schema isn't the one the server accepts");
    return false;
  }

  const int64_t songs = songdb_count(db);
  sqlite3_close(db);
  // A copy that can't be counted can't be trusted to be read either, and the
  // DJ would be told that no song went up.
  if (songs < 0) {
    fail(err, "can't count the songs of " + copy);
    return false;
  }

  uint64_t db_bytes = 0;
  File measured;
  if (measured.open(copy)) db_bytes = measured.length();

  uint64_t zip_bytes = 0;
  const bool zipped = measured.is_open()
                          ? zip_one_file(measured, copy, "vdjsonglist.db", zip, zip_bytes, err)
                          : zip_one_file(copy, "vdjsonglist.db", zip, zip_bytes, err);
  measured.close();
  if (!zipped) return false;
  remove_copy(copy);
  if (out) {
    out->zip_path = zip;
    out->songs = songs;
    out->db_bytes = db_bytes;
    out->zip_bytes = zip_bytes;
  }
  return true;
}

}  // namespace

bool make_upload_zip(const std::string& db_path, const std::string& dir, const UploadTypes& types,
                     UploadPackage* out, std::string* err) {
  if (build_upload_zip(db_path, dir, types, out, err)) return true;
  // What a failed build wrote is of no use, and on a disk that is filling up
  // it would take the room the song list and the requests need. A build with
  // no kinds chosen touched nothing.
  if (types.music || types.karaoke || types.video) {
    remove_copy(dir + "/vdjsonglist.db");
    ::unlink((dir + "/vdjsonglist.zip").c_str());
  }
  return false;
}

}  // namespace ovc
