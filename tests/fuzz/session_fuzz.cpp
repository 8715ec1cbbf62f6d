/*
 * Passes each libFuzzer input to the session text checks, which abort on failure.
 */
#include "wire_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::session_one_input(data, size);
  return 0;
}
