// Replays every input the ZIP and Deflate64 fuzzers ever flagged, and the
// fixtures they were seeded with, through the same checks the fuzzers make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/deflate64_harness.h"
#include "fuzz/zip_harness.h"
#include "support/testkit.h"

namespace {

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path().string());
  return out;
}

template <class Body>
void replay(const std::vector<std::string>& paths, Body body) {
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    std::string bytes = testkit::slurp(p);
    body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

}  // namespace

TEST(FuzzFindings, ZipReader) {
  auto paths = files_in(testkit::tests_source_dir() + "/fuzz/regressions/zip_fuzz");
  for (const char* f : {"stored.zip", "deflate.zip", "deflate64.zip", "len285.zip", "bzip2.zip"})
    paths.push_back(testkit::fixture("zips", f));
  replay(paths, fuzz::zip_one_input);
}

TEST(FuzzFindings, Deflate64Decoder) {
  auto paths = files_in(testkit::tests_source_dir() + "/fuzz/regressions/deflate64_fuzz");
  paths.push_back(testkit::fixture("zips", "len285.deflate64"));
  replay(paths, fuzz::deflate_one_input);
}
