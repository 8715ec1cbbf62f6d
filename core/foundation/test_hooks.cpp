#include "foundation/test_hooks.h"

#ifdef OVC_TEST_HOOKS

#include <atomic>
#include <cstdlib>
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

void apply_environment() {
  const char* ca = std::getenv("OVC_TEST_CA_FILE");
  const char* to = std::getenv("OVC_TEST_CONNECT_TO");
  if (ca || to) {
    Transport t = transport();
    if (ca) t.ca_file = ca;
    if (to) {
      t.connect_to.clear();
      std::string list = to;
      size_t from = 0;
      while (from <= list.size()) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        if (comma > from) t.connect_to.push_back(list.substr(from, comma - from));
        from = comma + 1;
      }
    }
    set_transport(t);
  }
  if (const char* second = std::getenv("OVC_TEST_SECOND_MS")) {
    char* end = nullptr;
    long long ms = std::strtoll(second, &end, 10);
    if (end != second && *end == '\0' && ms > 0) {
      LoopTiming l = loop_timing();
      l.second_ms = ms;
      set_loop_timing(l);
    }
  }
}

namespace {
std::atomic<bool> thread_start_fails{false};
}  // namespace

void fail_next_thread_start() { thread_start_fails = true; }

bool take_thread_start_failure() { return thread_start_fails.exchange(false); }

}  // namespace ovc::test_hooks

#endif
