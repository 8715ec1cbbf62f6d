#include "foundation/test_hooks.h"

#ifdef OVC_TEST_HOOKS

#include <atomic>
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

std::atomic<bool> clock_on{false};
std::atomic<int64_t> clock_now{0};
std::atomic<int64_t> clock_deadline{-1};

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

namespace {

std::mutex& auto_loop_mutex() {
  static std::mutex m;
  return m;
}

AutoLoop& auto_loop_value() {
  static AutoLoop a;
  return a;
}

}  // namespace

void set_auto_loop(const AutoLoop& a) {
  std::lock_guard<std::mutex> lock(auto_loop_mutex());
  auto_loop_value() = a;
}

void clear_auto_loop() { set_auto_loop(AutoLoop{}); }

AutoLoop auto_loop() {
  std::lock_guard<std::mutex> lock(auto_loop_mutex());
  return auto_loop_value();
}

void set_fake_clock(bool on, int64_t start_ms) {
  clock_now = start_ms;
  clock_deadline = -1;
  clock_on = on;
}

bool fake_clock_on() { return clock_on; }
int64_t fake_clock_ms() { return clock_now; }
void advance_fake_clock(int64_t ms) { clock_now += ms; }
void note_fake_deadline(int64_t ms) { clock_deadline = ms; }
int64_t last_fake_deadline() { return clock_deadline; }

namespace {
std::atomic<bool> thread_start_fails{false};
}  // namespace

void fail_next_thread_start() { thread_start_fails = true; }

bool take_thread_start_failure() { return thread_start_fails.exchange(false); }

}  // namespace ovc::test_hooks

#endif
