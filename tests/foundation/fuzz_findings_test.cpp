// Replays every input the ZIP and Deflate64 fuzzers ever flagged, and the
// fixtures they were seeded with, through the same checks the fuzzers make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/deflate64_harness.h"
#include "fuzz/zip_harness.h"
#include "support/fuzz_replay.h"
#include "support/testkit.h"

namespace {

template <class Body>
void replay(const std::vector<std::string>& paths, Body body) {
  for (const auto& p : paths) testkit::replay_file(p, body);
}

}  // namespace

TEST(FuzzFindings, ZipReader) {
  auto paths = testkit::fuzz_findings("zip_fuzz");
  for (const char* f : {"stored.zip", "deflate.zip", "deflate64.zip", "len285.zip", "bzip2.zip"})
    paths.push_back(testkit::fixture("zips", f));
  replay(paths, fuzz::zip_one_input);
}

TEST(FuzzFindings, Deflate64Decoder) {
  auto paths = testkit::fuzz_findings("deflate64_fuzz");
  paths.push_back(testkit::fixture("zips", "len285.deflate64"));
  replay(paths, fuzz::deflate_one_input);
}
