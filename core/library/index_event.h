// Progress record of the scan and read passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ovc {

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

}  // namespace ovc
