// The scan pass: makes the songs table match the music folders from names,
// sizes and modification times alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "library/index_event.h"

struct sqlite3;

namespace ovc {

class IndexFormats;

struct ScanResult {
  uint64_t music = 0;
  uint64_t karaoke = 0;
  uint64_t video = 0;
  int32_t deleted = 0;
  std::vector<std::string> missing_roots;
  bool stopped = false;
};

ScanResult index_scan(sqlite3* db, const std::vector<std::string>& roots, const IndexFormats& formats,
                      bool retry_unreadable, const IndexEventFn& on_event, const std::atomic<bool>* stop);

// Roots with trailing separators stripped, empty ones dropped, and nested or
// repeated roots (compared ignoring ASCII case) removed; order kept.
std::vector<std::string> clean_scan_roots(const std::vector<std::string>& roots);

}  // namespace ovc
