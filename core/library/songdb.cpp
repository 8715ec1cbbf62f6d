#include "library/songdb.h"

#include "foundation/sha256.h"

namespace ovc {

// The stored SQL text of each statement goes into the schema hash that the
// service checks, so the bytes (runs of three spaces included) must not change.
const char kSongdbSchema[] =
    "CREATE TABLE songs (   id INTEGER PRIMARY KEY AUTOINCREMENT,   discid TEXT COLLATE NOCASE,   "
    "artist TEXT COLLATE NOCASE,   title TEXT COLLATE NOCASE,   track INTEGER,   kw_file TEXT COLLATE "
    "NOCASE,   kw_path TEXT COLLATE NOCASE,   kw_xtra TEXT COLLATE NOCASE,   raw_path TEXT COLLATE "
    "NOCASE,   raw_file TEXT COLLATE NOCASE,   ftype INTEGER,   len INTEGER,   mtime INTEGER,   "
    "last_seen INTEGER,   UNIQUE(raw_path, raw_file) );"
    "CREATE INDEX idx_artist ON songs(artist);"
    "CREATE INDEX idx_raw_file ON songs(raw_file);"
    "CREATE VIRTUAL TABLE songs_search USING fts5(   kw_file,   kw_path,   kw_xtra,   content='songs',   "
    "content_rowid='id',   tokenize = \"unicode61 tokenchars '/' remove_diacritics 2\" );"
    "CREATE TRIGGER songs_ai AFTER INSERT ON songs BEGIN   INSERT INTO songs_search(rowid, kw_file, "
    "kw_path, kw_xtra)   VALUES (new.id, new.kw_file, new.kw_path, new.kw_xtra); END;"
    "CREATE TRIGGER songs_au AFTER UPDATE ON songs FOR EACH ROW WHEN (old.kw_xtra IS NOT new.kw_xtra) "
    "BEGIN   INSERT INTO songs_search(songs_search, rowid, kw_file, kw_path, kw_xtra)   VALUES('delete', "
    "old.id, old.kw_file, old.kw_path, old.kw_xtra);   INSERT INTO songs_search(rowid, kw_file, kw_path, "
    "kw_xtra)   VALUES (new.id, new.kw_file, new.kw_path, new.kw_xtra); END;"
    "CREATE TRIGGER songs_ad AFTER DELETE ON songs BEGIN   INSERT INTO songs_search(songs_search, rowid, "
    "kw_file, kw_path, kw_xtra)   VALUES('delete', old.id, old.kw_file, old.kw_path, old.kw_xtra); END;";

namespace {

int exec(sqlite3* db, const char* sql, std::string* error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK && error) *error = msg ? msg : sqlite3_errstr(rc);
  sqlite3_free(msg);
  return rc;
}

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int songdb_create_schema(sqlite3* db, std::string* error) {
  // A savepoint rather than BEGIN, so this also works inside a caller's
  // transaction; a failure part-way must not leave a songs table without its
  // search table and triggers, which the next open would accept as complete.
  int rc = exec(db, "SAVEPOINT songdb_schema", error);
  if (rc != SQLITE_OK) return rc;
  rc = exec(db, kSongdbSchema, error);
  if (rc == SQLITE_OK) rc = exec(db, "RELEASE songdb_schema", error);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK TO songdb_schema; RELEASE songdb_schema", nullptr, nullptr, nullptr);
  }
  return rc;
}

sqlite3* songdb_open(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    if (error) {
      const char* msg = db ? sqlite3_errmsg(db) : nullptr;
      *error = msg ? msg : sqlite3_errstr(rc);
    }
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  // Temporary storage in memory: a long transaction such as a first scan
  // keeps a statement journal for every write, which would otherwise go to
  // a file.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-20000; "
               "PRAGMA temp_store=MEMORY;",
               nullptr, nullptr, nullptr);

  bool have_songs = false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name='songs'", -1, &st,
                         nullptr) == SQLITE_OK)
    have_songs = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  if (have_songs) return db;
  if (songdb_create_schema(db, error) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::string songdb_schema_hash(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name, sql FROM sqlite_schema WHERE type IN ('table','index') AND name NOT "
                         "LIKE 'sqlite_%' ORDER BY name",
                         -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return {};
  }
  Sha256 h;
  std::string sql;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (name) h.update(name, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    h.update(":", 1);
    const auto* raw = sqlite3_column_text(st, 1);
    size_t n = raw ? static_cast<size_t>(sqlite3_column_bytes(st, 1)) : 0;
    sql.clear();
    bool pending_space = false;
    for (size_t i = 0; i < n; ++i) {
      if (is_blank(raw[i])) {
        pending_space = !sql.empty();
        continue;
      }
      if (pending_space) sql.push_back(' ');
      pending_space = false;
      sql.push_back(static_cast<char>(raw[i]));
    }
    h.update(sql);
    h.update(";", 1);
  }
  sqlite3_finalize(st);
  return h.hex();
}

}  // namespace ovc
