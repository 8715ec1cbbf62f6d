// Finding the local song for a path that a guest's request names, and the
// song details of local paths.
#include <gtest/gtest.h>

#include <mutex>

#include "engine/app.h"
#include "support/engine_kit.h"
#include "support/faulty_vfs.h"

namespace {

using testkit::SeedSong;

std::vector<SeedSong> library() {
  std::vector<SeedSong> s = {
      {"/Users/dj/Pop", "Solo.mp3", "Solo Artist", "Solo Title", 200, 1},
      {"/Users/dj/Karaoke/Pop", "Song.mp3", "", "", -1, 1},
      {"/Users/dj/Karaoke/Rock", "Song.mp3", "", "", -1, 1},
      {"/A/Pop", "Tie.mp3", "", "", -1, 1},
      {"/B/Pop", "Tie.mp3", "", "", -1, 1},
      {"/Music/Pop", "Cased.mp3", "", "", -1, 1},
      // A backslash is part of a Linux file name.
      {"/Music", "AC\\DC.mp3", "AC/DC", "Back in Black", 255, 1},
      {"/Music/AC", "DC.mp3", "Other", "Other", 100, 1},
      {"/a/Björk", "Hit.mp3", "", "", -1, 1},
      {"/a/Other", "Hit.mp3", "", "", -1, 1},
      {"/far/Away", "Split.mp3", "", "", -1, 1},
  };
  // More songs of one name than the lookup looks at; the one whose folder
  // matches comes last.
  for (int i = 0; i < 200; ++i) s.push_back({"/many/f" + std::to_string(i), "Many.mp3", "", "", -1, 1});
  s.push_back({"/many/wanted", "Many.mp3", "", "", -1, 1});
  // Two songs of one name stored pages apart.
  s.push_back({"/near/Rock", "Split.mp3", "", "", -1, 1});
  return s;
}

class LocalSong : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testkit::faulty_vfs_install();
    engine = new testkit::EngineWithSongs(library());
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(engine->started()); }

  static std::string lookup(const std::string& requested) {
    ovc::App& a = ovc::app();
    return a.with_databases([&] { return a.local_song_nolock(requested); });
  }

  static testkit::EngineWithSongs* engine;
};

testkit::EngineWithSongs* LocalSong::engine = nullptr;

TEST_F(LocalSong, ResolvesRequestedPaths) {
  struct Case {
    const char* requested;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"https://pics.example/Solo.mp3", "https://pics.example/Solo.mp3"},
      {"Solo.mp3", "Solo.mp3"},  // no folder: not looked up, though the name is unique
      {"C:\\Music\\Pop\\Solo.mp3", "/Users/dj/Pop/Solo.mp3"},  // one song of that name
      {"D:\\Karaoke\\Pop\\Song.mp3", "/Users/dj/Karaoke/Pop/Song.mp3"},    // nearer folders win
      {"E:/x/Karaoke/Rock/Song.mp3", "/Users/dj/Karaoke/Rock/Song.mp3"},
      {"D:/X/Pop/Tie.mp3", "D:/X/Pop/Tie.mp3"},  // equally near: left alone
      {"/A/Pop/Tie.mp3", "/A/Pop/Tie.mp3"},      // an exact match beats a tie
      {"/music/POP/cased.MP3", "/Music/Pop/Cased.mp3"},  // stored spelling comes back
      {"//Solo.mp3", "/Users/dj/Pop/Solo.mp3"},  // no components, one candidate
      {"//Tie.mp3", "//Tie.mp3"},                // no components, several: a tie
      {"Z:\\Missing\\Nothing.mp3", "Z:\\Missing\\Nothing.mp3"},
      // A local path whose file name holds a backslash is that song, not the
      // song in the folder before the backslash.
      {"/Music/AC\\DC.mp3", "/Music/AC\\DC.mp3"},
      {"C:\\Music\\AC\\DC.mp3", "/Music/AC/DC.mp3"},
      // Only ASCII letters are lowered when folders are compared.
      {"X:\\Björk\\Hit.mp3", "/a/Björk/Hit.mp3"},
      {"X:\\BJÖRK\\Hit.mp3", "X:\\BJÖRK\\Hit.mp3"},
      // Only the first 200 songs of a name are scored.
      {"Q:\\wanted\\Many.mp3", "Q:\\wanted\\Many.mp3"},
      {"Q:\\f7\\Many.mp3", "/many/f7/Many.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(c.requested), c.expected) << c.requested;
}

// Songs of the name read only in part would pick among the part: each read of
// them failed in turn, the path stays as it came.
TEST_F(LocalSong, LeavesThePathWhenTheSongsOfItsNameCantAllBeRead) {
  // Of the two songs of its name, the one in the nearer folder is stored
  // pages after the other.
  const std::string requested = "E:/x/Rock/Split.mp3";
  ASSERT_EQ(lookup(requested), "/near/Rock/Split.mp3");
  ovc::App& a = ovc::app();
  sqlite3* song_db = a.with_databases([&] { return a.song_db; });
  testkit::faulty_vfs_watch(song_db, "SELECT raw_path, raw_file FROM songs WHERE raw_file = ?");
  testkit::faulty_vfs_reset_counts();
  lookup(requested);
  const int64_t reads = testkit::faulty_vfs_count(testkit::FaultOp::read);
  ASSERT_GT(reads, 0) << "the songs of the name were never read from the disk";
  for (int64_t n = 1; n <= reads; ++n) {
    testkit::faulty_vfs_arm(testkit::FaultOp::read, n, SQLITE_IOERR);
    EXPECT_EQ(lookup(requested), requested) << "read " << n << " of " << reads << " failed";
    EXPECT_TRUE(testkit::faulty_vfs_fired()) << "read " << n;
    testkit::faulty_vfs_disarm();
  }
  testkit::faulty_vfs_unwatch();
  EXPECT_EQ(lookup(requested), "/near/Rock/Split.mp3");
}

TEST_F(LocalSong, ReadsDetailsOfExactLocalPathsOnly) {
  ovc::App& a = ovc::app();
  a.with_databases([&] {
    std::string artist = "keep", title = "keep";
    int len = 7, ftype = 7;
    EXPECT_FALSE(a.song_info_nolock("Solo.mp3", artist, title, len, ftype));
    EXPECT_FALSE(a.song_info_nolock("/Users/dj/Other/Solo.mp3", artist, title, len, ftype));
    EXPECT_EQ(artist + title + std::to_string(len) + std::to_string(ftype), "keepkeep77");

    EXPECT_TRUE(a.song_info_nolock("/users/DJ/pop/solo.mp3", artist, title, len, ftype));
    EXPECT_EQ(artist, "Solo Artist");
    EXPECT_EQ(title, "Solo Title");
    EXPECT_EQ(len, 200);
    EXPECT_EQ(ftype, 1);

    // The file name keeps its backslash.
    EXPECT_TRUE(a.song_info_nolock("/Music/AC\\DC.mp3", artist, title, len, ftype));
    EXPECT_EQ(title, "Back in Black");
    // A service-style path is no local path.
    EXPECT_FALSE(a.song_info_nolock("C:\\Users\\dj\\Pop\\Solo.mp3", artist, title, len, ftype));
  });
}

TEST(LocalSongWithoutDatabase, PassesPathsThrough) {
  ovc::App idle;
  std::string artist, title;
  int len = 0, ftype = 0;
  EXPECT_EQ(idle.local_song_nolock("C:\\Music\\Song.mp3"), "C:\\Music\\Song.mp3");
  EXPECT_FALSE(idle.song_info_nolock("/Music/Song.mp3", artist, title, len, ftype));
}

}  // namespace
