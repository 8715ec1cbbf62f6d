// Lengths and tags of files written by the real encoders and muxers, against
// the lengths that outside readers give for the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "foundation/file.h"
#include "library/probe.h"
#include "support/testkit.h"

using namespace ovc;

namespace {

using Prober = std::function<ProbeResult(const File&)>;

// The defaults are empty strings, not null, because the members are compared with the prober's
// strings, and comparing a std::string with a null pointer is undefined.
struct Tags {
  const char* title = "";
  const char* artist = "";
  const char* album = "";
  const char* genre = "";
  int year = 0;
  int track = 0;
};

// A case with kNone still checks its tags: the prober must leave the texts empty and both numbers
// at 0.
const Tags kNone{};
const Tags kFull{"Blue Train", "Ana Lüders", "Night Songs", "Jazz", 2019, 7};

struct Case {
  const char* file;
  Prober probe;
  Tags tags;
};

// Prober takes a File alone, so these two wrappers fix the second argument of probe_asf. The true
// form is used where tags are expected from a .wma, the false form for the .wmv case, which
// expects none.
ProbeResult asf_tags(const File& f) { return probe_asf(f, true); }
ProbeResult asf_plain(const File& f) { return probe_asf(f, false); }

// Reads pairs of name and seconds split by white space, so a name can't contain a space. Reading
// stops at the first pair that doesn't parse, and a repeated name keeps its last value. A file
// that can't be opened gives an empty map, which the test refuses before it looks at any case.
std::map<std::string, double> reference_lengths() {
  std::map<std::string, double> refs;
  std::ifstream in(testkit::fixture("containers", "refs.txt"));
  std::string name;
  double seconds;
  while (in >> name >> seconds) refs[name] = seconds;
  return refs;
}

// EXPECT_TRUE is used because gtest's ASSERT macros can't return from a function that has a
// result. A failed open is therefore recorded, and the prober still runs on the File.
ProbeResult probe_path(const std::string& path, const Prober& probe) {
  File file;
  EXPECT_TRUE(file.open(path)) << path;
  return probe(file);
}

// The file name serves twice, as the key into refs.txt and as the name of the fixture to open. A
// new case needs both, or the test fails at the check for a missing reference.
const Case kCases[] = {
    // The first of two TITLE comments wins; keys count in any letter case;
    // the genre (13) resolves to Pop; TRACKNUMBER 7/12 gives 7.
    {"tagged.flac", probe_flac, {"Blue Train", "Ana Lüders", "Night Songs", "Pop", 2019, 7}},
    {"pipe.flac", probe_flac, kNone},
    // The ID3v2 tag in front is passed over, not read.
    {"id3.flac", probe_flac, {"Blue Train", "Ana Lüders", "Night Songs", "Pop", 2019, 7}},
    {"vorbis.ogg", probe_ogg, kFull},
    {"opus.opus", probe_ogg, kFull},
    {"two.ogg", probe_ogg, kNone},
    {"theora.ogg", probe_ogg, kNone},
    {"moov_last.m4a", probe_mp4, {"Blue Train", "Ana Lüders", "Night Songs", "Indie", 2019, 7}},
    {"moov_first.m4a", probe_mp4, {"Blue Train", "Ana Lüders", "Night Songs", "Indie", 2019, 7}},
    {"gnre.m4a", probe_mp4, {"Gnre Song", "", "", "Rock", 0, 0}},
    {"fragmented.mp4", probe_mp4, kNone},
    {"tagged.wma", asf_tags, kFull},
    {"pipe.wma", asf_tags, kNone},
    {"video.wmv", asf_plain, kNone},
    {"ffmpeg.mkv", probe_mkv, kNone},
    {"mkvmerge.mkv", probe_mkv, kNone},
    {"pipe.mkv", probe_mkv, kNone},
    {"webm.webm", probe_mkv, kNone},
    {"video.avi", probe_avi, kNone},
    {"meta.flv", probe_flv, kNone},
    {"pipe.flv", probe_flv, kNone},
    {"video.vob", probe_mpeg_ps, kNone},
    {"dvd.vob", probe_mpeg_ps, kNone},
    {"mpeg1.mpg", probe_mpeg_ps, kNone},
    {"wrap.mpg", probe_mpeg_ps, kNone},
    {"audio.vob", probe_mpeg_ps, kNone},
    {"ts188.ts", probe_mpeg_ts, kNone},
    {"ts192.m2ts", probe_mpeg_ts, kNone},
    {"wrap.ts", probe_mpeg_ts, kNone},
    {"plain.aac", probe_adts, kNone},
    {"tagged.aac", probe_adts, kNone},
    {"ac3.ac3", probe_ac3, kNone},
    {"eac3.ac3", probe_ac3, kNone},
};

}  // namespace

TEST(ContainerProbe, LengthsAndTagsMatchOutsideReaders) {
  std::map<std::string, double> refs = reference_lengths();
  ASSERT_FALSE(refs.empty());
  for (const Case& c : kCases) {
    // Names the fixture in any failure below, since the same assertions run for all cases.
    SCOPED_TRACE(c.file);
    auto ref = refs.find(c.file);
    if (ref == refs.end()) {
      // Only the Theora file depends on an optional encoder.
      EXPECT_STREQ(c.file, "theora.ogg");
      continue;
    }
    ProbeResult r = probe_path(testkit::fixture("containers", c.file), c.probe);
    // A reference of 0 demands a length of exactly 0. Otherwise the length must be positive and
    // within one second: against 3.4, both 3 and 4 pass (0.4 and 0.6 away) and 5 fails (1.6 away).
    // The separate check for a positive length stops 0 from passing against a short reference such
    // as 0.5.
    if (ref->second == 0) {
      EXPECT_EQ(r.duration, 0);
    } else {
      EXPECT_GT(r.duration, 0);
      EXPECT_LE(std::fabs(r.duration - ref->second), 1.0) << "reference " << ref->second;
    }
    EXPECT_EQ(r.tags.title, c.tags.title);
    EXPECT_EQ(r.tags.artist, c.tags.artist);
    EXPECT_EQ(r.tags.album, c.tags.album);
    EXPECT_EQ(r.tags.genre, c.tags.genre);
    EXPECT_EQ(r.tags.year, c.tags.year);
    EXPECT_EQ(r.tags.track, c.tags.track);
  }
}

// Copies a fixture's bytes unchanged under a new name, so a different result for the same bytes
// can come only from the name. moov_first.m4a shows it: its title is reported as a.m4a and left
// empty as a.mp4. The name a.FLAC covers an extension in capitals.
TEST(ContainerProbe, MediaProbingPicksTheProberByExtension) {
  struct Case {
    const char* fixture;
    const char* name;  // the copy's name
    bool tagged;
  } cases[] = {
      {"tagged.flac", "a.FLAC", true},
      {"vorbis.ogg", "a.oga", true},
      {"opus.opus", "a.opus", true},
      {"moov_first.m4a", "a.m4a", true},
      // The same file as video: length only.
      {"moov_first.m4a", "a.mp4", false},
      {"moov_first.m4a", "a.m4v", false},
      {"tagged.wma", "a.wma", true},
      {"tagged.wma", "a.wmv", false},
      {"tagged.wma", "a.asf", false},
      {"webm.webm", "a.webm", false},
      {"ffmpeg.mkv", "a.mkv", false},
      {"video.avi", "a.avi", false},
      {"meta.flv", "a.flv", false},
      {"mpeg1.mpg", "a.mpeg", false},
      {"video.vob", "a.vob", false},
      {"ts188.ts", "a.ts", false},
      {"ts192.m2ts", "a.m2ts", false},
      {"plain.aac", "a.aac", false},
      {"eac3.ac3", "a.ac3", false},
  };
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    ASSERT_TRUE(testkit::write_file(path, testkit::slurp(testkit::fixture("containers", c.fixture))));
    ProbeResult r = probe_media(path, ProbeOptions());
    // The length must be exactly 3 here, with no tolerance, so a fixture added to this table has
    // to be one that probes as 3 seconds.
    EXPECT_EQ(r.duration, 3);
    // Only the presence of a title is checked; the tag values themselves are compared in the test
    // above.
    EXPECT_EQ(r.tags.title.empty(), !c.tagged);
  }
}
