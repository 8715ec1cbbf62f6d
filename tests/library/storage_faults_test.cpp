// Scans and read passes on a disk that fails: every read, write and sync of
// the work is made to fail in turn. The database must stay sound, no song of
// a failed pass may be lost, and the next pass must complete.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "library/formats.h"
#include "library/read_pass.h"
#include "library/scan.h"
#include "library/songdb.h"
#include "support/faulty_vfs.h"
#include "support/testkit.h"

namespace fs = std::filesystem;
using testkit::FaultOp;

namespace {

using testkit::make_sized_file;
// The default size lets the fixture create a song file from its path alone.
constexpr auto make_file = [](const std::string& path, size_t size = 4096) { make_sized_file(path, size); };

// Returns -1 when the statement can't be prepared or yields no row. The tests expect only 0, 12 or
// 24, so a failed query can't pass for a right count.
int64_t scalar(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// A failed query and a NULL column both give "". The text is copied into v before the finalize,
// because SQLite frees the column's memory with the statement.
std::string text(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string v;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const auto* p = sqlite3_column_text(st, 0);
    v = p ? reinterpret_cast<const char*>(p) : "";
  }
  sqlite3_finalize(st);
  return v;
}

::testing::AssertionResult sound(const std::string& path) {
  // Callers close their own handle first, so this looks at what a new connection finds on disk,
  // not at what an old one still had cached.
  sqlite3* db = ovc::songdb_open(path, nullptr);
  if (!db) return ::testing::AssertionFailure() << "can't reopen";
  const std::string check = text(db, "PRAGMA integrity_check");
  // This insert is a command to the full-text index, not a new row: it compares the index with its
  // content and returns an error if they differ. The result is judged after the close, so that no
  // path leaks the handle.
  const int fts = sqlite3_exec(db, "INSERT INTO songs_search(songs_search) VALUES('integrity-check')", nullptr, nullptr,
                               nullptr);
  sqlite3_close(db);
  if (check != "ok") return ::testing::AssertionFailure() << "integrity_check: " << check;
  if (fts != SQLITE_OK) return ::testing::AssertionFailure() << "search index out of step";
  return ::testing::AssertionSuccess();
}

// The 24 files are spread over d0 to d5 by i % 6, four in each: d0 gets songs 0, 6, 12 and 18. The
// fault layer is installed once for the suite. Disarming in TearDown matters when an ASSERT leaves
// a test early, as an armed fault would otherwise reach the next one.
class StorageFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::faulty_vfs_install(); }
  void SetUp() override {
    music = dir.path() + "/Music";
    for (int i = 0; i < 24; ++i) make_file(music + "/d" + std::to_string(i % 6) + "/Artist - Song " + std::to_string(i) + ".mp3");
    db_path = dir.file("songlist.db");
  }
  void TearDown() override { testkit::faulty_vfs_disarm(); }

  // A database holding the first scan of half the library, as it stood before.
  void fresh_database() {
    // The -wal and -shm files must go with the database, or SQLite could take an old log for part
    // of the new file. Removing a file that isn't there is no error.
    for (const char* s : {"", "-wal", "-shm"}) fs::remove(db_path + s);
    sqlite3* db = ovc::songdb_open(db_path, nullptr);
    // Three folders of four files make the 12 songs the scan test counts later.
    ovc::index_scan(db, {music + "/d0", music + "/d1", music + "/d2"}, ovc::IndexFormats::defaults(), false, {},
                    nullptr);
    // Marks the 12 rows with values the test can recognise, so a row that is lost and added anew
    // doesn't go unnoticed.
    sqlite3_exec(db, "UPDATE songs SET len = 100, kw_xtra = 'tagged', last_seen = last_seen - 60", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }

  testkit::TempDir dir;
  std::string music;
  std::string db_path;
};

TEST_F(StorageFaults, AScanThatFailsLosesNoSong) {
  // Count the operations of a clean scan to know the range to walk.
  fresh_database();
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  // Reset after the open, because the rounds below also arm the fault after theirs: operation n is
  // then the same one in both.
  testkit::faulty_vfs_reset_counts();
  ovc::index_scan(db, {music}, ovc::IndexFormats::defaults(), false, {}, nullptr);
  // The counts are taken before the close, which may write and sync on its own account.
  const int64_t writes = testkit::faulty_vfs_count(FaultOp::write);
  const int64_t syncs = testkit::faulty_vfs_count(FaultOp::sync);
  const int64_t reads = testkit::faulty_vfs_count(FaultOp::read);
  sqlite3_close(db);
  // With no writes counted, the walk would prove nothing and still pass.
  ASSERT_GT(writes, 0);

  struct Walk {
    FaultOp op;
    int64_t total;
  } walks[] = {{FaultOp::write, writes}, {FaultOp::sync, syncs}, {FaultOp::read, reads}};
  for (const auto& w : walks) {
    for (int error : {SQLITE_IOERR, SQLITE_FULL}) {
      // The extra round puts the fault one past the last operation counted: with 10 writes, n runs
      // from 1 to 11.
      for (int64_t n = 1; n <= w.total + 1; ++n) {
        fresh_database();
        db = ovc::songdb_open(db_path, nullptr);
        ASSERT_NE(db, nullptr);
        // The I/O error is armed as not sticky, while the full disk is sticky, as a disk that has
        // filled up stays full.
        testkit::faulty_vfs_arm(w.op, n, error, /*sticky=*/error == SQLITE_FULL);
        ovc::index_scan(db, {music}, ovc::IndexFormats::defaults(), false, {}, nullptr);
        // Disarmed before the checks, whose own queries would otherwise run into the fault.
        testkit::faulty_vfs_disarm();
        EXPECT_NE(sqlite3_get_autocommit(db), 0) << "a transaction was left open at " << n;
        // The songs read before are all still there with what was read.
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM songs WHERE len = 100 AND kw_xtra = 'tagged'"), 12)
            << "op " << static_cast<int>(w.op) << " error " << error << " at " << n;
        sqlite3_close(db);
        ASSERT_TRUE(sound(db_path)) << "at " << n;

        // A scan without faults, on a new connection, must pick up whatever the failed one left
        // out.
        db = ovc::songdb_open(db_path, nullptr);
        ovc::index_scan(db, {music}, ovc::IndexFormats::defaults(), false, {}, nullptr);
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM songs"), 24);
        sqlite3_close(db);
      }
    }
  }
}

TEST_F(StorageFaults, AReadPassThatFailsLeavesSongsToReadAgain) {
  fresh_database();
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  ovc::index_scan(db, {music}, ovc::IndexFormats::defaults(), false, {}, nullptr);
  sqlite3_close(db);
  // The copy is made after the close, when no connection holds the database any more, and each
  // round starts from it instead of scanning again.
  const std::string scanned = db_path + ".scanned";
  fs::copy_file(db_path, scanned);

  auto restore = [&] {
    for (const char* s : {"", "-wal", "-shm"}) fs::remove(db_path + s);
    fs::copy_file(scanned, db_path);
  };
  restore();
  db = ovc::songdb_open(db_path, nullptr);
  testkit::faulty_vfs_reset_counts();
  ovc::index_read(db, {}, {}, nullptr);
  const int64_t writes = testkit::faulty_vfs_count(FaultOp::write);
  const int64_t syncs = testkit::faulty_vfs_count(FaultOp::sync);
  sqlite3_close(db);

  struct Walk {
    FaultOp op;
    int64_t total;
  } walks[] = {{FaultOp::write, writes}, {FaultOp::sync, syncs}};
  for (const auto& w : walks) {
    for (int error : {SQLITE_IOERR, SQLITE_FULL}) {
      for (int64_t n = 1; n <= w.total + 1; ++n) {
        restore();
        db = ovc::songdb_open(db_path, nullptr);
        // Only writes and syncs are made to fail here.
        testkit::faulty_vfs_arm(w.op, n, error, error == SQLITE_FULL);
        ovc::index_read(db, {}, {}, nullptr);
        testkit::faulty_vfs_disarm();
        EXPECT_NE(sqlite3_get_autocommit(db), 0) << "a transaction was left open at " << n;
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM songs"), 24);
        sqlite3_close(db);
        ASSERT_TRUE(sound(db_path)) << "at " << n;
        db = ovc::songdb_open(db_path, nullptr);
        ovc::index_read(db, {}, {}, nullptr);
        // A len of -1 marks a song still to be read, so none may be left after a pass without
        // faults.
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM songs WHERE len = -1"), 0) << "at " << n;
        sqlite3_close(db);
      }
    }
  }
}

}  // namespace
