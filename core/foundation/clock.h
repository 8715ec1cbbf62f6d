// The two clocks of the core: the wall clock for what is stored or shown
// (Unix seconds) and the steady clock for intervals and time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace ovc {

// Seconds since 1970 by the wall clock.
inline std::int64_t unix_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The steady clock, which no clock change moves, in nanoseconds and milliseconds.
inline std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
inline std::int64_t steady_ms() { return steady_ns() / 1000000; }

}  // namespace ovc
