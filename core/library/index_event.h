// Progress record of the scan and read passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/clock.h"

namespace ovc {

// What a running pass is told to do; read between songs.
enum IndexControl : int {
  kIndexRun = 0,
  kIndexPause = 1,
  kIndexAbort = 2,
};

struct IndexEvent {
  int32_t kind = 0;  // 0 scan progress, 1 scan done, 2 read progress, 3 read done
  std::string folder;
  uint64_t music = 0;
  uint64_t karaoke = 0;
  uint64_t video = 0;
  uint64_t remaining = 0;
  uint64_t total = 0;
  double eta_s = -1;
};

using IndexEventFn = std::function<void(const IndexEvent&)>;

// Lets one progress event through per interval; the first always passes.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(int64_t interval_ns) : interval_ns_(interval_ns) {}
  // True when an event may go out at `now`.
  bool due(int64_t now) {
    if (!first_ && now - last_ <= interval_ns_) return false;
    first_ = false;
    last_ = now;
    return true;
  }

 private:
  int64_t interval_ns_;
  int64_t last_ = 0;
  bool first_ = true;
};

}  // namespace ovc
