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

}  // namespace ovc::test_hooks

#endif
