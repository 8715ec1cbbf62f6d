// Replays every input the container fuzzers flagged, and the container
// fixtures, through the same checks the fuzzers make.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/container_harness.h"
#include "support/fuzz_replay.h"
#include "support/testkit.h"

namespace {

using Body = void (*)(const uint8_t*, size_t);

// The keys are the names handed to testkit::fuzz_findings and also the values of kFixtureTargets.
// A value there without a key here makes kTargets.at() throw in the Fixtures test, so the two
// tables have to change together.
const std::map<std::string, Body> kTargets = {
    {"flac_fuzz", fuzz::flac_one_input},       {"ogg_fuzz", fuzz::ogg_one_input},
    {"mp4_fuzz", fuzz::mp4_one_input},         {"asf_fuzz", fuzz::asf_one_input},
    {"mkv_fuzz", fuzz::mkv_one_input},         {"avi_fuzz", fuzz::avi_one_input},
    {"flv_fuzz", fuzz::flv_one_input},         {"mpeg_ps_fuzz", fuzz::mpeg_ps_one_input},
    {"mpeg_ts_fuzz", fuzz::mpeg_ts_one_input}, {"adts_fuzz", fuzz::adts_one_input},
    {"ac3_fuzz", fuzz::ac3_one_input},
};

// Which target's checks each fixture goes through, by its extension.
const std::map<std::string, std::string> kFixtureTargets = {
    {".flac", "flac_fuzz"},    {".ogg", "ogg_fuzz"},     {".opus", "ogg_fuzz"},
    {".m4a", "mp4_fuzz"},      {".mp4", "mp4_fuzz"},     {".wma", "asf_fuzz"},
    {".wmv", "asf_fuzz"},      {".mkv", "mkv_fuzz"},     {".webm", "mkv_fuzz"},
    {".avi", "avi_fuzz"},      {".flv", "flv_fuzz"},     {".vob", "mpeg_ps_fuzz"},
    {".mpg", "mpeg_ps_fuzz"},  {".ts", "mpeg_ts_fuzz"},  {".m2ts", "mpeg_ts_fuzz"},
    {".aac", "adts_fuzz"},     {".ac3", "ac3_fuzz"},
};

}  // namespace

// A target with no recorded findings adds no checks and passes. Failures come from inside
// replay_file and the target's body, as the loop asserts nothing itself.
TEST(ContainerFuzzFindings, Regressions) {
  for (const auto& [target, body] : kTargets) {
    for (const std::string& p : testkit::fuzz_findings(target)) {
      testkit::replay_file(p, body);
    }
  }
}

TEST(ContainerFuzzFindings, Fixtures) {
  size_t seen = 0;
  for (const std::string& p : testkit::files_in(testkit::fixtures_dir() + "/containers")) {
    // The lookup is exact, with the dot and in lower case, so a file such as refs.txt finds no
    // entry and is passed over.
    auto target = kFixtureTargets.find(std::filesystem::path(p).extension().string());
    if (target == kFixtureTargets.end()) continue;
    testkit::replay_file(p, kTargets.at(target->second));
    ++seen;
  }
  // Without this floor, an empty or misplaced fixture folder would pass with nothing replayed. At
  // least 31 files must have gone through a target.
  EXPECT_GT(seen, 30u);
}
