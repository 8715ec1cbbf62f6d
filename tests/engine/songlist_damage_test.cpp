// The song database at start: damaged ones are moved aside, sound, empty and
// missing ones are not; an old one beside the data folder is moved in.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/app.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

std::string quick_check(const std::string& db) {
  return testkit::run("sqlite3 -readonly " + testkit::shell_quote(db) +
                      " 'PRAGMA quick_check(1)' 2>&1")
      .out;
}

}  // namespace

TEST(SonglistDamage, DamagedDatabasesAreMovedAsideOthersKept) {
  struct Case {
    const char* fixture;  // null: no file at all
    bool damaged;
  } cases[] = {
      {"random.db", true},   {"truncated.db", true}, {"overwritten.db", true},
      {"badheader.db", true}, {"healthy.db", false}, {"empty.db", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture ? c.fixture : "(missing)");
    testkit::TempDir tmp;
    const std::string dir = tmp.file("data");
    fs::create_directory(dir);
    const std::string songlist = dir + "/songlist.db", aside = dir + "/songlist.damaged.db";
    std::string original;
    if (c.fixture) {
      original = testkit::slurp(testkit::fixture("songlists", c.fixture));
      testkit::write_file(songlist, original);
    }
    // A set moved aside at an earlier start, to be replaced.
    testkit::write_file(aside, "older damaged list");
    testkit::write_file(aside + "-shm", "older shm");

    ovc::App a;
    ASSERT_TRUE(a.start(dir, nullptr));
    a.shutdown();

    EXPECT_EQ(a.songlist_damaged.load(), c.damaged);
    ASSERT_TRUE(fs::exists(songlist));
    EXPECT_EQ(quick_check(songlist), "ok\n");
    if (c.damaged) {
      EXPECT_TRUE(testkit::slurp(aside) == original);
      EXPECT_FALSE(fs::exists(aside + "-shm"));
      EXPECT_FALSE(testkit::slurp(songlist) == original);
    } else {
      EXPECT_EQ(testkit::slurp(aside), "older damaged list");
      if (c.fixture && std::string(c.fixture) == "healthy.db") {
        EXPECT_EQ(testkit::run("sqlite3 " + testkit::shell_quote(songlist) +
                               " 'SELECT count(*) FROM songs'").out,
                  "3000\n");
      }
    }
  }
}

TEST(SonglistDamage, JournalFilesGoWithTheDamagedDatabase) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  fs::create_directory(dir);
  const std::string songlist = dir + "/songlist.db", aside = dir + "/songlist.damaged.db";
  testkit::write_file(songlist, testkit::slurp(testkit::fixture("songlists", "random.db")));
  testkit::write_file(songlist + "-wal", "wal of the damaged list");
  testkit::write_file(songlist + "-shm", "shm of the damaged list");
  ovc::App a;
  ASSERT_TRUE(a.start(dir, nullptr));
  a.shutdown();
  EXPECT_TRUE(a.songlist_damaged);
  EXPECT_EQ(testkit::slurp(aside + "-wal"), "wal of the damaged list");
  // SQLite's own look at the damaged file may rewrite the shared-memory index.
  EXPECT_TRUE(fs::exists(aside + "-shm"));
  EXPECT_EQ(quick_check(songlist), "ok\n");
}

TEST(SonglistDamage, OldListBesideTheFolderIsMovedIn) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  fs::create_directory(dir);
  // Older builds joined the folder and the name with a backslash.
  const std::string legacy = dir + "\\songlist.db";
  const std::string healthy = testkit::slurp(testkit::fixture("songlists", "healthy.db"));
  testkit::write_file(legacy, healthy);
  testkit::write_file(legacy + "-shm", "");
  {
    ovc::App a;
    ASSERT_TRUE(a.start(dir + "/", nullptr));
    a.shutdown();
    EXPECT_FALSE(a.songlist_damaged);
  }
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_FALSE(fs::exists(legacy + "-shm"));
  EXPECT_EQ(testkit::run("sqlite3 " + testkit::shell_quote(dir + "/songlist.db") +
                         " 'SELECT count(*) FROM songs'").out,
            "3000\n");
  std::string logs;
  for (const auto& e : fs::directory_iterator(dir + "/logs")) logs += testkit::slurp(e.path());
  EXPECT_NE(logs.find("[start] song list moved into the data folder: " + dir + "/songlist.db\r\n"),
            std::string::npos);

  // With a list already in the folder the old one stays where it is.
  testkit::write_file(legacy, "stale");
  ovc::App b;
  ASSERT_TRUE(b.start(dir, nullptr));
  b.shutdown();
  EXPECT_EQ(testkit::slurp(legacy), "stale");
}
