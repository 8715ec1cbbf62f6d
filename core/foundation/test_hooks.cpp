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

}  // namespace ovc::test_hooks

#endif
