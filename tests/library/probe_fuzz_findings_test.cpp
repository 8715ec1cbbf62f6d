// Replays every input the tag and prober fuzzers flagged, and the fixtures,
// through the same checks the fuzzers make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/probe_harness.h"
#include "support/fuzz_replay.h"
#include "support/testkit.h"

namespace {

// prefix is the fuzz input's mode byte, put in front of a fixture's bytes.
template <class Body>
void replay(const std::string& target, const std::vector<std::string>& fixtures,
            const std::string& prefix, Body body) {
  for (const auto& p : testkit::fuzz_findings(target)) testkit::replay_file(p, body);
  for (const auto& f : fixtures) testkit::replay_file(testkit::fixture("audio", f), body, prefix);
}

}  // namespace

TEST(ProbeFuzzFindings, Id3) {
  replay("id3_fuzz", {}, "", fuzz::id3_one_input);
}

TEST(ProbeFuzzFindings, Mp3) {
  const std::vector<std::string> files = {"cbr_info.mp3", "vbr_noxing.mp3", "eyed3_v24.mp3",
                                          "ape.mp3", "lyrics.mp3", "mpeg25.mp3"};
  replay("mp3_fuzz", files, std::string(1, '\0'), fuzz::mp3_one_input);
  replay("mp3_fuzz", files, std::string(1, '\1'), fuzz::mp3_one_input);
}

TEST(ProbeFuzzFindings, Wav) {
  replay("wav_fuzz", {"list.wav"}, "", fuzz::wav_one_input);
}

TEST(ProbeFuzzFindings, Aiff) {
  replay("aiff_fuzz", {"tagged.aiff", "plain.aifc"}, "", fuzz::aiff_one_input);
}
