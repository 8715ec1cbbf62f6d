// The song database at start: damaged ones are moved aside, sound, empty and
// missing ones are not; an old one beside the data folder is moved in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "engine/app.h"
#include "library/songdb.h"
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

namespace {

// A song list as this program keeps it (WAL mode), large enough to be
// checked after start has returned; damaged: garbage over pages in the
// middle of the table.
void make_large_list(const std::string& path, bool damaged) {
  sqlite3* db = ovc::songdb_open(path, nullptr);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(sqlite3_exec(db,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                         " INSERT INTO songs(raw_path, raw_file, artist, title, ftype, len, mtime, last_seen, kw_xtra)"
                         " SELECT '/music/folder ' || (i % 40), 'song ' || i || '.mp3', 'artist ' || i,"
                         " printf('%.200c', 't'), 2, 180, 1, 1, '' FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GE(static_cast<long long>(fs::file_size(path)), ovc::App::kLateCheckBytes);
  if (damaged) {
    const std::string garbage = testkit::run("head -c 12288 /dev/urandom | base64 -w0").out;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>(fs::file_size(path) / 2 / 4096 * 4096), SEEK_SET);
    std::fwrite(garbage.data(), 1, 12288, f);
    std::fclose(f);
  }
}

}  // namespace

// A large list is checked after start has returned: the summary and anyone
// opening the file wait for the check, and a damaged list is moved aside as
// it would be at start.
TEST(SonglistDamage, LargeListsAreCheckedAfterStart) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    testkit::TempDir tmp;
    const std::string dir = tmp.file("data");
    fs::create_directory(dir);
    const std::string songlist = dir + "/songlist.db", aside = dir + "/songlist.damaged.db";
    make_large_list(songlist, damaged);
    const std::string original = testkit::slurp(songlist);
    if (damaged) {
      ASSERT_NE(quick_check(songlist), "ok\n");
    }

    ovc::App a;
    ASSERT_TRUE(a.start(dir, nullptr));
    // Asked at once: the answer is about the list in use after the check.
    EXPECT_EQ(a.library_json().rfind(damaged ? "{\"total\":0," : "{\"total\":20000,", 0), 0u)
        << a.library_json();
    EXPECT_EQ(a.songlist_path(), songlist);
    EXPECT_EQ(a.songlist_damaged.load(), damaged);
    a.shutdown();

    EXPECT_EQ(quick_check(songlist), "ok\n");
    EXPECT_EQ(fs::exists(aside), damaged);
    if (damaged) {
      EXPECT_TRUE(testkit::slurp(aside) == original);
    }
  }
}
