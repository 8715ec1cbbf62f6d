// Runs saved inputs through a fuzz target's checks in the ordinary test build,
// so a finding once fixed stays fixed without a fuzzing build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/testkit.h"

namespace testkit {

// The inputs the fuzzer `target` (e.g. "zip_fuzz") flagged, as kept in the tests.
inline std::vector<std::string> fuzz_findings(const std::string& target) {
  return files_in(tests_source_dir() + "/fuzz/regressions/" + target);
}

// Feeds `prefix` and then the bytes of one file to a fuzz target's checks.
template <class Body>
void replay_file(const std::string& path, Body body, const std::string& prefix = "") {
  SCOPED_TRACE(path);
  std::string bytes = prefix + slurp(path);
  body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace testkit
