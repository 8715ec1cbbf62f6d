// ovc.db: schema, migration of older databases, settings and their flags.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/app.h"
#include "ovc.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

// Runs the sqlite3 command-line tool on the file, so checks see what is stored and not what the
// app holds in memory. Rows come back one to a line with columns split by "|", which is why
// expected values look like "1|100.0\n".
std::string sql(const std::string& db, const std::string& statements) {
  auto r = testkit::run("sqlite3 " + testkit::shell_quote(db) + " " + testkit::shell_quote(statements));
  EXPECT_EQ(r.status, 0) << statements;
  return r.out;
}

// A database from before requests could be reordered: no pos column.
void make_legacy(const std::string& db, const char* newest_first) {
  // Two of the five queue rows have state 2, the ones a start is expected to delete. The request
  // times 100 and 250 are what the missing positions are worked out from.
  std::string s =
      "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
      "CREATE TABLE requests (id INTEGER PRIMARY KEY, time INTEGER, guest_id TEXT, guest_ip TEXT,"
      " search_type INTEGER, search_terms TEXT, file TEXT, name TEXT, key INTEGER, message TEXT,"
      " selfie TEXT, received INTEGER, done INTEGER DEFAULT 0);"
      "CREATE TABLE queue (id INTEGER PRIMARY KEY AUTOINCREMENT, pos INTEGER, state INTEGER DEFAULT 0,"
      " singer TEXT, guest_id TEXT, request_id INTEGER, file TEXT, key INTEGER DEFAULT 0, added INTEGER);"
      "INSERT INTO requests(id, time, name) VALUES (1, 100, 'first'), (2, 250, 'second');"
      "INSERT INTO queue(pos, state, singer) VALUES (1, 0, 'waiting'), (2, 1, 'singing'),"
      " (3, 2, 'finished'), (4, 2, 'taken out'), (5, 0, 'also waiting');";
  if (newest_first)
    s += std::string("INSERT INTO settings VALUES ('requests_newest_first', '") + newest_first + "');";
  sql(db, s);
}

// Start and stop can be repeated on the same App and folder, which lets a test change the database
// by SQL in between. `dir_` is built from `tmp_`, so `tmp_` must stay declared before it.
class AppDb : public ::testing::Test {
 protected:
  void start() {
    ASSERT_TRUE(app_.start(dir_, nullptr));
  }
  void stop() { app_.shutdown(); }
  std::string db() const { return dir_ + "/ovc.db"; }

  testkit::TempDir tmp_;
  std::string dir_ = tmp_.file("data");
  ovc::App app_;
};

}  // namespace

TEST_F(AppDb, FirstStartCreatesTheTablesAndASecondChangesNothing) {
  start();
  stop();
  EXPECT_EQ(sql(db(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            "avatars\nqueue\nrequests\nsettings\n");
  // Takes the last column: `pos` stands at the end, where SQLite's ADD COLUMN would also put it in
  // an older table.
  EXPECT_EQ(sql(db(), "SELECT name || ' ' || type FROM pragma_table_info('requests') ORDER BY cid DESC LIMIT 1"),
            "pos REAL\n");
  // WAL mode is kept in the database file itself, so a separate process can see it after the app
  // has closed.
  EXPECT_EQ(sql(db(), "PRAGMA journal_mode"), "wal\n");
  const std::string schema = sql(db(), ".schema");
  start();
  stop();
  EXPECT_EQ(sql(db(), ".schema"), schema);
  EXPECT_EQ(sql(db(), "PRAGMA integrity_check"), "ok\n");
}

// A request without a position gets its time, or minus its time when newest first is stored as
// "1". With times 100 and 250 that gives -100 and -250, so ascending order puts the later request
// first. The value "true" does not count as on.
TEST_F(AppDb, LegacyDatabaseGetsPositionsAndLosesFinishedSingers) {
  struct Case {
    const char* newest_first;  // null: not stored
    const char* positions;
  } cases[] = {
      {nullptr, "1|100.0\n2|250.0\n"},
      {"0", "1|100.0\n2|250.0\n"},
      {"true", "1|100.0\n2|250.0\n"},
      {"1", "1|-100.0\n2|-250.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newest_first ? c.newest_first : "(none)");
    // The migration changes the file, so each case needs a folder and an old database of its own.
    testkit::TempDir tmp;
    const std::string dir = tmp.file("data");
    fs::create_directory(dir);
    make_legacy(dir + "/ovc.db", c.newest_first);
    ovc::App a;
    ASSERT_TRUE(a.start(dir, nullptr));
    a.shutdown();
    EXPECT_EQ(sql(dir + "/ovc.db", "SELECT id, pos FROM requests ORDER BY id"), c.positions);
    EXPECT_EQ(sql(dir + "/ovc.db", "SELECT singer, state FROM queue ORDER BY id"),
              "waiting|0\nsinging|1\nalso waiting|0\n");
    EXPECT_EQ(sql(dir + "/ovc.db", "SELECT count(*) FROM avatars"), "0\n");
  }
}

TEST_F(AppDb, OnlyMissingPositionsAreFilled) {
  start();
  stop();
  // Request 1 has a position that differs from its time, so 7.5 surviving shows it was not worked
  // out again; request 2 gets 300.0 from its time. The finished singer shows that the queue is
  // cleared on a database with the current schema too.
  sql(db(), "INSERT INTO requests(id, time, pos) VALUES (1, 100, 7.5), (2, 300, NULL);"
            "INSERT INTO queue(pos, state, singer) VALUES (1, 2, 'done');");
  start();
  stop();
  EXPECT_EQ(sql(db(), "SELECT id, pos FROM requests ORDER BY id"), "1|7.5\n2|300.0\n");
  EXPECT_EQ(sql(db(), "SELECT count(*) FROM queue"), "0\n");
}

TEST_F(AppDb, SettingsReadAndWrite) {
  // Before start there's no database: defaults come back and writes go nowhere.
  EXPECT_EQ(app_.setting("folders", "dflt"), "dflt");
  app_.set_setting("folders", "/music");
  start();
  // The write made before the start was dropped, not held back until the database opened.
  EXPECT_EQ(app_.setting("folders", "dflt"), "dflt");
  app_.set_setting("folders", "/music\n/karaoke");
  EXPECT_EQ(app_.setting("folders", ""), "/music\n/karaoke");
  app_.set_setting("folders", "/other");
  EXPECT_EQ(app_.setting("folders", ""), "/other");
  app_.set_setting("alert_text", "");
  EXPECT_EQ(app_.setting("alert_text", "dflt"), "");  // empty is a value, not a miss
  app_.set_setting("", "empty key");
  EXPECT_EQ(app_.setting("", "x"), "empty key");
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // "a"; the last byte is not valid UTF-8. All four must come back unchanged.
  const std::string odd("a\0b\xff", 4);
  app_.set_setting("odd", odd);
  EXPECT_EQ(app_.setting("odd", ""), odd);
  stop();
  sql(db(), "INSERT INTO settings VALUES ('nothing', NULL)");
  EXPECT_EQ(sql(db(), "SELECT value FROM settings WHERE key = 'folders'"), "/other\n");
  start();
  EXPECT_EQ(app_.setting("nothing", "dflt"), "");  // a stored null reads as empty
  stop();
  // After the shutdown the default comes back again, although "/other" is still in the file.
  EXPECT_EQ(app_.setting("folders", "after"), "after");
}

TEST_F(AppDb, StoringSomeKeysRaisesTheirFlags) {
  start();
  // The loops take these flags up themselves: stop them so the test sees
  // what set_setting raised.
  app_.stop_requested = true;
  // The stop flag must be set before this, since join waits for the loop to end. Joining a thread
  // that is not running would throw, hence the check.
  if (app_.poll_thread.joinable()) app_.poll_thread.join();
  if (app_.auto_thread.joinable()) app_.auto_thread.join();
  // "auto_updates" differs from "auto_update" by one letter and raises nothing, so keys have to
  // match in full.
  struct Case {
    const char* key;
    bool upload_check, singers;
  } cases[] = {
      {"auto_upload", true, false}, {"auto_update", true, false}, {"upload_types", true, false},
      {"use_queue", false, true},   {"folders", false, false},    {"auto_updates", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (int round = 0; round < 2; ++round) {  // the same value again raises them again
      // Both flags are cleared before each write, so what is read afterwards comes from that
      // write.
      app_.upload_check_requested = false;
      app_.singers_dirty = false;
      app_.set_setting(c.key, "0");
      EXPECT_EQ(app_.upload_check_requested.load(), c.upload_check);
      EXPECT_EQ(app_.singers_dirty.load(), c.singers);
    }
  }
  stop();
}

TEST(AppDbCApi, SettingsThroughTheCApi) {
  testkit::TempDir tmp;
  ASSERT_EQ(ovc_start(tmp.file("data").c_str(), nullptr, nullptr), 1);
  auto get = [](const char* key) {
    // The caller owns the returned string: it is copied first and then handed back through
    // ovc_free.
    char* p = ovc_setting(key);
    std::string s = p;
    ovc_free(p);
    return s;
  };
  EXPECT_EQ(get(nullptr), "");
  ovc_set_setting("window_mode", "mini");
  EXPECT_EQ(get("window_mode"), "mini");
  ovc_set_setting(nullptr, nullptr);
  EXPECT_EQ(get(""), "");
  // A null value makes the setting read as empty; it does not leave "mini" in place.
  ovc_set_setting("window_mode", nullptr);
  EXPECT_EQ(get("window_mode"), "");
  ovc_shutdown();
}

TEST(AppDbFailure, UnopenableDatabaseFailsTheStart) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  fs::create_directories(dir + "/ovc.db");  // a folder where the database should be
  EXPECT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 0);
  // The lock and the log stay; a shutdown lets go of them.
  EXPECT_NE(testkit::run("flock -n " + testkit::shell_quote(dir + "/in-use.lock") + " true").status, 0);
  ovc_shutdown();
  // With -n flock gives up at once when the lock is held, so status 0 means the shutdown released
  // it.
  EXPECT_EQ(testkit::run("flock -n " + testkit::shell_quote(dir + "/in-use.lock") + " true").status, 0);
  // This removes a folder only if it is empty, so the failed start must have left nothing in it.
  fs::remove(dir + "/ovc.db");
  EXPECT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 1);
  ovc_shutdown();
}
