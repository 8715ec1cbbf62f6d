/*
 * Checks how the song database is opened, how its schema is created and hashed, and how the search
 * index follows the songs table. Tests that need an open database use Db, which opens a file with
 * songdb_open and closes it at the end of its scope, so the braces decide when a file is shut and
 * opened again. States that songdb_open would not produce are prepared with the sqlite3
 * command-line tool, which must be installed, or on a plain connection.
 */
#include "library/songdb.h"

#include <gtest/gtest.h>

#include "support/testkit.h"

namespace {

// The hash of a freshly created schema. Changing a table or an index in the schema means changing
// this value too; triggers and whitespace do not enter into it.
constexpr const char* kSchemaHash = "7205ca3580c1d492fc90413e4f5fc2b7079a4e7589619db43e3c340f81b12026";

// Owns its connection and closes it on destruction, so it must not be copied: both copies would
// close the same handle.
struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& path) {
    std::string error;
    db = ovc::songdb_open(path, &error);
    EXPECT_NE(db, nullptr) << error;
  }
  ~Db() { sqlite3_close(db); }
  void exec(const std::string& sql) {
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << sql << ": " << (msg ? msg : "");
    sqlite3_free(msg);
  }
  int exec_rc(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  std::string text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    // A flag rather than a test for an empty out, so that an empty first value keeps its place: an
    // empty value followed by "a" gives "|a".
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!first) out += "|";
      first = false;
      const unsigned char* t = sqlite3_column_text(st, 0);
      out += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    sqlite3_finalize(st);
    return out;
  }
  // FTS5 reports a search table that disagrees with its content table as corrupt.
  void expect_index_consistent() {
    // With rank 1 FTS5 also compares the index with the content table; without it, only the
    // index's own structure is checked.
    EXPECT_EQ(exec_rc("INSERT INTO songs_search(songs_search, rank) VALUES('integrity-check', 1)"), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
};

TEST(SongDb, FreshDatabaseHasTheSchemaAndItsHash) {
  testkit::TempDir dir;
  Db d(dir.file("songlist.db"));
  // In LIKE the underscore matches any one character, so 'songs_search_%' needs something after
  // songs_search. That hides the tables FTS5 makes for itself but keeps songs_search in the list.
  EXPECT_EQ(d.text("SELECT name FROM sqlite_schema WHERE name NOT LIKE 'songs_search_%' AND name NOT LIKE "
                   "'sqlite_%' ORDER BY name"),
            "idx_artist|idx_raw_file|songs|songs_ad|songs_ai|songs_au|songs_search");
  EXPECT_EQ(ovc::songdb_schema_hash(d.db), kSchemaHash);
  EXPECT_EQ(d.text("PRAGMA journal_mode"), "wal");

  // The command-line tool reads the same file.
  auto r = testkit::run("sqlite3 " + testkit::shell_quote(dir.file("songlist.db")) +
                        " \"SELECT count(*) FROM sqlite_schema WHERE type='trigger'; PRAGMA integrity_check;\"");
  // The tool runs while d still holds the file open. Its 3 is the number of triggers, and ok is
  // the answer of integrity_check.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "3\nok\n");
}

TEST(SongDb, ReopeningCreatesNothingAndKeepsOtherShapes) {
  testkit::TempDir dir;
  {
    Db d(dir.file("a.db"));
    d.exec("INSERT INTO songs(raw_path, raw_file, kw_file, kw_path, kw_xtra) VALUES('/m','a.mp3','/ a','/ m','')");
  }
  {
    Db d(dir.file("a.db"));
    EXPECT_EQ(d.text("SELECT count(*) FROM songs"), "1");
    EXPECT_EQ(ovc::songdb_schema_hash(d.db), kSchemaHash);
  }
  // A foreign songs table is used as it is, without migration.
  ASSERT_EQ(testkit::run("sqlite3 " + testkit::shell_quote(dir.file("b.db")) + " 'CREATE TABLE songs(x)'").status, 0);
  Db d(dir.file("b.db"));
  // text() would join further objects with "|", so this one statement shows that nothing was added
  // to the file.
  EXPECT_EQ(d.text("SELECT sql FROM sqlite_schema"), "CREATE TABLE songs(x)");
}

TEST(SongDb, OpenFailureReportsSqliteMessage) {
  std::string error;
  EXPECT_EQ(ovc::songdb_open("/nonexistent-folder-ovc/songlist.db", &error), nullptr);
  EXPECT_EQ(error, "unable to open database file");
  EXPECT_EQ(ovc::songdb_open("/nonexistent-folder-ovc/songlist.db", nullptr), nullptr);
}

TEST(SongDb, FailedCreationLeavesNoPartialSchema) {
  testkit::TempDir dir;
  std::string path = dir.file("c.db");
  // A stray object named like the search table makes the fourth statement fail.
  ASSERT_EQ(testkit::run("sqlite3 " + testkit::shell_quote(path) + " 'CREATE TABLE songs_search(x)'").status, 0);
  std::string error;
  EXPECT_EQ(ovc::songdb_open(path, &error), nullptr);
  EXPECT_EQ(error, "table songs_search already exists");
  auto r = testkit::run("sqlite3 " + testkit::shell_quote(path) + " 'SELECT name FROM sqlite_schema ORDER BY name'");
  // Only the stray table is left, so the statements that ran before the failing one were undone.
  EXPECT_EQ(r.out, "songs_search\n");

  // Inside a caller's transaction the schema is created all the same.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("d.db").c_str(), &db), SQLITE_OK);
  // SQLite refuses a second BEGIN inside a transaction, so creating the schema here must not
  // depend on one.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(ovc::songdb_create_schema(db, &error), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(ovc::songdb_schema_hash(db), kSchemaHash);
  // A second creation fails with the statement's message and leaves the first intact.
  EXPECT_EQ(ovc::songdb_create_schema(db, &error), SQLITE_ERROR);
  EXPECT_EQ(error, "table songs already exists");
  EXPECT_EQ(ovc::songdb_schema_hash(db), kSchemaHash);
  sqlite3_close(db);
}

TEST(SongDb, TriggersKeepTheSearchIndexInStep) {
  testkit::TempDir dir;
  Db d(dir.file("songlist.db"));
  // q goes into a single-quoted SQL string, so it may hold double quotes for a phrase but no
  // single quote.
  auto hits = [&](const std::string& q) {
    return d.text("SELECT rowid FROM songs_search WHERE songs_search MATCH '" + q + "' ORDER BY rowid");
  };
  d.exec("INSERT INTO songs(raw_path, raw_file, kw_file, kw_path, kw_xtra, len) VALUES"
         "('/m','a.mp3','/ adele hello','/ pop / m',NULL,-1),"
         "('/m','b.mp3','/ abba song','/ m',NULL,-1),"
         "('/m','c.mp3','/ beyonc\xc3\xa9','/ m',NULL,-1)");
  EXPECT_EQ(hits("adele"), "1");
  EXPECT_EQ(hits("kw_path:pop"), "1");
  EXPECT_EQ(hits("beyonce"), "3");  // diacritics removed
  EXPECT_EQ(hits("\"/ pop\""), "1");  // a lone slash is a token
  d.expect_index_consistent();

  d.exec("UPDATE songs SET len = 200 WHERE id = 1");  // leaves the index alone
  d.expect_index_consistent();
  d.exec("UPDATE songs SET kw_xtra = '' WHERE id = 2");  // NULL to empty re-indexes
  d.exec("UPDATE songs SET kw_xtra = 'waterloo' WHERE id = 2");
  EXPECT_EQ(hits("waterloo"), "2");
  d.expect_index_consistent();
  d.exec("UPDATE songs SET kw_file = '/ renamed', kw_xtra = 'x' WHERE id = 1");
  // The old words must leave the index when the new ones enter it.
  EXPECT_EQ(hits("adele"), "");
  EXPECT_EQ(hits("renamed"), "1");
  d.exec("DELETE FROM songs WHERE id = 2");
  EXPECT_EQ(hits("waterloo"), "");
  d.expect_index_consistent();
  d.exec("INSERT INTO songs(raw_path, raw_file, kw_file, kw_path, kw_xtra) VALUES('/m','d.mp3','/ d','/ m','')");
  EXPECT_EQ(d.text("SELECT max(id) FROM songs"), "4");  // ids are never reused
  d.expect_index_consistent();

  // Folder and file name are one identity whatever the ASCII case.
  EXPECT_EQ(d.exec_rc("INSERT INTO songs(raw_path, raw_file) VALUES('/M','A.MP3')"), SQLITE_CONSTRAINT);
}

TEST(SongDb, SchemaHashFollowsTablesAndIndexesOnly) {
  testkit::TempDir dir;
  Db a(dir.file("a.db"));
  Db b(dir.file("b.db"));
  EXPECT_EQ(ovc::songdb_schema_hash(a.db), ovc::songdb_schema_hash(b.db));

  b.exec("CREATE TRIGGER extra AFTER INSERT ON songs BEGIN SELECT 1; END");
  EXPECT_EQ(ovc::songdb_schema_hash(b.db), kSchemaHash);

  // Rewriting a statement's whitespace keeps the hash.
  b.exec("PRAGMA writable_schema=ON");
  // Turns each three spaces into a newline and puts a tab before INDEX. SQLite allows such edits
  // of sqlite_schema only with writable_schema on.
  b.exec("UPDATE sqlite_schema SET sql = replace(replace(sql, '   ', char(10)), 'INDEX', char(9) || 'INDEX') "
         "WHERE name IN ('songs','idx_artist')");
  b.exec("PRAGMA writable_schema=OFF");
  EXPECT_EQ(ovc::songdb_schema_hash(b.db), kSchemaHash);

  for (const char* change : {"CREATE TABLE more(x)", "CREATE INDEX idx_title ON songs(title)",
                             "ALTER TABLE songs ADD COLUMN extra INTEGER"}) {
    // A new database for each change, so that each is compared with the fresh schema on its own.
    testkit::TempDir d2;
    Db c(d2.file("c.db"));
    c.exec(change);
    EXPECT_NE(ovc::songdb_schema_hash(c.db), kSchemaHash) << change;
  }
}

TEST(SongDb, UnreadableSchemaHashesToEmpty) {
  testkit::TempDir dir;
  std::string path = dir.file("junk.db");
  ASSERT_TRUE(testkit::write_file(path, std::string(4096, 'x')));
  sqlite3* db = nullptr;
  // Opening succeeds because SQLite does not read the file's header until it is first needed; the
  // junk shows only when the schema is read.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(ovc::songdb_schema_hash(db), "");
  sqlite3_close(db);
}

}  // namespace
