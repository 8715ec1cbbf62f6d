// The ZIP reader's fuzz body, shared by the fuzz target and the regression
// test that replays its findings.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/zip.h"

namespace fuzz {

// Checks what the reader promises; a broken promise aborts, which the fuzzer
// reports as a crash.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Lists the archive held in data and reads every member it can open.
inline void zip_one_input(const uint8_t* data, size_t size) {
  static int fd = memfd_create("zip-fuzz", MFD_CLOEXEC);
  require(fd >= 0, "memfd");
  require(ftruncate(fd, 0) == 0, "ftruncate");
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    require(n > 0, "pwrite");
    done += static_cast<size_t>(n);
  }
  ovc::File file;
  require(file.open("/proc/self/fd/" + std::to_string(fd)), "open");
  ovc::ZipListing listing;
  bool listed = ovc::zip_list(file, listing);
  require(listed == !listing.empty(), "listing agrees with its result");

  std::vector<unsigned char> buf(70000);
  size_t members = 0;
  for (ovc::ZipEntryInfo entry : listing) {
    if (++members > 32) break;
    // Keeps a claimed Deflate64 size within the fuzzer's memory limit; the
    // reader's own cap of 512 MiB is tested elsewhere.
    if (entry.method == 9 && entry.uncompressed_size > (8u << 20)) entry.uncompressed_size = 8u << 20;
    auto stream = ovc::zip_open_entry(file, entry);
    if (!stream) continue;
    uint64_t total = 0;
    size_t piece = 1 + (entry.name.size() * 977 + members * 131) % buf.size();
    for (size_t n; total < (16u << 20) && (n = stream->read(buf.data(), piece)) > 0;) {
      require(n <= piece, "read stays within the buffer");
      total += n;
    }
    if (entry.method == 0) {
      require(stream->total_size() == entry.compressed_size, "stored size");
      require(total <= entry.compressed_size, "stored member stays within its size");
      require(stream->random_access(), "stored members read at offsets");
      size_t n = stream->read_at(total / 2, buf.data(), buf.size());
      require(n <= entry.compressed_size - total / 2, "read_at stays within the member");
    }
    if (entry.method == 9) {
      require(stream->total_size() == total, "decoded size");
      require(total <= entry.uncompressed_size, "decoded within the claimed size");
    }
    stream->skip(1000);
  }
}

}  // namespace fuzz
