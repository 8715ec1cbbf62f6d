#include "foundation/test_hooks.h"

#ifdef OVC_TEST_HOOKS

#include <mutex>

namespace ovc::test_hooks {
namespace {

std::mutex& transport_mutex() {
  static std::mutex m;
  return m;
}

Transport& transport_value() {
  static Transport t;
  return t;
}

std::mutex& loop_mutex() {
  static std::mutex m;
  return m;
}

LoopTiming& loop_value() {
  static LoopTiming t;
  return t;
}

}  // namespace

void set_transport(const Transport& t) {
  std::lock_guard<std::mutex> lock(transport_mutex());
  transport_value() = t;
}

void clear_transport() { set_transport(Transport{}); }

Transport transport() {
  std::lock_guard<std::mutex> lock(transport_mutex());
  return transport_value();
}

void set_loop_timing(const LoopTiming& t) {
  std::lock_guard<std::mutex> lock(loop_mutex());
  loop_value() = t;
}

void clear_loop_timing() { set_loop_timing(LoopTiming{}); }

LoopTiming loop_timing() {
  std::lock_guard<std::mutex> lock(loop_mutex());
  return loop_value();
}

}  // namespace ovc::test_hooks

#endif
