// Building the upload package on a disk that fails: every read, write and
// sync of the song-list copy is made to fail in turn. A build that reports
// success must have packaged every song it counts, one that fails must say
// why, and the song list itself must stay sound and whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "service/upload_package.h"
#include "support/engine_kit.h"
#include "support/faulty_vfs.h"
#include "support/testkit.h"

namespace {

using testkit::FaultOp;
using testkit::shell_quote;

std::vector<testkit::SeedSong> library() {
  std::vector<testkit::SeedSong> songs;
  for (int i = 0; i < 300; ++i) {
    testkit::SeedSong s;
    s.folder = "/music/f" + std::to_string(i % 7);
    s.file = "Artist " + std::to_string(i) + " - Song.mp3";
    s.artist = "Artist " + std::to_string(i);
    s.title = "Song";
    s.len = i % 10 == 0 ? -1 : 200;  // some not read yet: left out of the package
    s.ftype = 1 + i % 5;
    songs.push_back(s);
  }
  return songs;
}

class UploadFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::faulty_vfs_install(); }
  void SetUp() override {
    ASSERT_TRUE(testkit::seed_songs(db, library()));
    ::mkdir(dir.c_str(), 0700);
    types.music = types.karaoke = types.video = true;
  }
  void TearDown() override { testkit::faulty_vfs_disarm(); }

  // Integrity check and song count of the packaged copy, as unzip and the
  // sqlite3 program see it.
  std::string packaged() {
    const std::string to = tmp.file("x");
    return testkit::run("rm -rf " + shell_quote(to) + " && mkdir " + shell_quote(to) + " && unzip -qq " +
                        shell_quote(dir + "/vdjsonglist.zip") + " -d " + shell_quote(to) + " && sqlite3 " +
                        shell_quote(to + "/vdjsonglist.db") + " 'PRAGMA integrity_check; SELECT COUNT(*) FROM songs;'")
        .out;
  }

  testkit::MemoryDir tmp;
  std::string db = tmp.file("songlist.db");
  std::string dir = tmp.file("upload");
  ovc::UploadTypes types;
};

TEST_F(UploadFaults, ABuildOnAFailingDiskNeverReportsSongsItDidNotPackage) {
  testkit::faulty_vfs_reset_counts();
  ovc::UploadPackage clean;
  ASSERT_TRUE(ovc::make_upload_zip(db, dir, types, &clean, nullptr));
  ASSERT_EQ(clean.songs, 270);
  const int64_t counts[] = {testkit::faulty_vfs_count(FaultOp::read), testkit::faulty_vfs_count(FaultOp::write),
                            testkit::faulty_vfs_count(FaultOp::sync)};
  const std::string whole = "ok\n270\n";
  ASSERT_EQ(packaged(), whole);

  const FaultOp ops[] = {FaultOp::read, FaultOp::write, FaultOp::sync};
  int failed = 0;
  for (int k = 0; k < 3; ++k) {
    for (int error : {SQLITE_IOERR, SQLITE_FULL}) {
      if (error == SQLITE_FULL && ops[k] != FaultOp::write) continue;
      for (int64_t n = 1; n <= counts[k] + 1; ++n) {
        SCOPED_TRACE("op " + std::to_string(k) + " error " + std::to_string(error) + " at " + std::to_string(n));
        ovc::UploadPackage p;
        std::string err;
        testkit::faulty_vfs_arm(ops[k], n, error, error == SQLITE_FULL);
        const bool ok = ovc::make_upload_zip(db, dir, types, &p, &err);
        testkit::faulty_vfs_disarm();
        if (ok) {
          EXPECT_EQ(p.songs, 270) << "a package that counts other songs than it holds";
          EXPECT_EQ(packaged(), whole);
        } else {
          ++failed;
          EXPECT_FALSE(err.empty());
        }
      }
    }
  }
  EXPECT_GT(failed, 0);
  // The song list was only read: whole and sound.
  EXPECT_EQ(testkit::sqlite_cli(db, "PRAGMA integrity_check; SELECT COUNT(*) FROM songs;"), "ok\n300\n");
  ASSERT_TRUE(ovc::make_upload_zip(db, dir, types, nullptr, nullptr));
  EXPECT_EQ(packaged(), whole);
}

}  // namespace
