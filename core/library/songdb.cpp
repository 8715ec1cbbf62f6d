#include "library/songdb.h"

#include "foundation/sha256.h"
#include "foundation/sql.h"
#include "foundation/text.h"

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
    // Undoing can only fail when nothing was done.
    sql::exec(db, "ROLLBACK TO songdb_schema; RELEASE songdb_schema");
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
  // Speed-ups only: a file system without WAL keeps the rollback journal.
  // Temporary storage in memory: a long transaction such as a first scan
  // keeps a statement journal for every write, which would otherwise go to
  // a file.
  sql::exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-20000; "
                "PRAGMA temp_store=MEMORY;");

  bool have_songs;
  {
    sql::Stmt st(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name='songs'");
    have_songs = st.row();
  }
  if (have_songs) return db;
  if (songdb_create_schema(db, error) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::string songdb_schema_hash(sqlite3* db) {
  sql::Stmt st(db,
               "SELECT name, sql FROM sqlite_schema WHERE type IN ('table','index') AND name NOT "
               "LIKE 'sqlite_%' ORDER BY name");
  if (!st) return {};
  Sha256 h;
  std::string text;
  while (st.row()) {
    const std::string_view name = st.text_view(0);
    if (!name.empty()) h.update(name.data(), name.size());
    h.update(":", 1);
    const std::string_view raw = st.text_view(1);
    text.clear();
    bool pending_space = false;
    for (const char c : raw) {
      if (is_blank(static_cast<unsigned char>(c))) {
        pending_space = !text.empty();
        continue;
      }
      if (pending_space) text.push_back(' ');
      pending_space = false;
      text.push_back(c);
    }
    h.update(text);
    h.update(";", 1);
  }
  return h.hex();
}

namespace {

bool is_damage_code(int rc) {
  rc &= 0xff;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

}  // namespace

// SQLite opens a random, truncated or bad-header file without complaint and
// reports it only when the first statement is prepared, so both count.
bool songdb_is_damaged(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return is_damage_code(rc);
  }
  sqlite3_busy_timeout(db, 5000);
  bool damaged = false;
  {
    sql::Stmt st(db, "PRAGMA quick_check(1)");
    if (!st) {
      damaged = is_damage_code(sqlite3_errcode(db));
    } else {
      rc = st.step();
      if (rc == SQLITE_ROW) damaged = st.is_null(0) || st.text_view(0) != "ok";
      else damaged = is_damage_code(rc);
    }
  }
  sqlite3_close(db);
  return damaged;
}

bool songdb_has_unread(sqlite3* db) {
  sql::Stmt st(db, "SELECT 1 FROM songs WHERE len = -1 LIMIT 1");
  return st.row();
}

bool songdb_has_songs(sqlite3* db) {
  sql::Stmt st(db, "SELECT 1 FROM songs LIMIT 1");
  return st.row();
}

long long songdb_count(sqlite3* db) {
  sql::Stmt st(db, "SELECT COUNT(*) FROM songs");
  return st.row() ? st.int64(0) : -1;
}

std::string songdb_error(sqlite3* db) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? msg : "no database";
}

long long songdb_mark_for_reading(sqlite3* db, const std::vector<std::string>& extensions) {
  std::vector<std::int64_t> ids;
  {
    sql::Stmt st(db, "SELECT id, raw_file FROM songs WHERE len >= 0");
    if (!st) return -1;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
      const std::string ext = lower_ext(st.text(1));
      if (ext.empty()) continue;
      for (const auto& e : extensions)
        if (e == ext) {
          ids.push_back(st.int64(0));
          break;
        }
    }
    if (rc != SQLITE_DONE) return -1;
  }
  if (ids.empty()) return 0;
  sql::Transaction tx(db);
  sql::Stmt up(db, "UPDATE songs SET len = -1 WHERE id = ?");
  tx.check(bool(up));
  for (auto id : ids) {
    if (!tx.ok()) break;
    up.reset();
    up.bind(1, id);
    tx.check(up.done());
  }
  return tx.commit() ? static_cast<long long>(ids.size()) : -1;
}

std::optional<SongPlace> songdb_find_song(sqlite3* db, std::string_view folder, std::string_view file) {
  sql::Stmt st(db, "SELECT raw_path, raw_file FROM songs WHERE raw_path = ? AND raw_file = ?");
  if (!st) return std::nullopt;
  st.bind_song_text(1, folder).bind_song_text(2, file);
  if (!st.row()) return std::nullopt;
  return SongPlace{st.song_text(0), st.song_text(1)};
}

std::optional<std::vector<SongPlace>> songdb_songs_named(sqlite3* db, std::string_view file, int limit) {
  sql::Stmt st(db, "SELECT raw_path, raw_file FROM songs WHERE raw_file = ? LIMIT ?");
  if (!st) return std::nullopt;
  st.bind_song_text(1, file).bind(2, limit);
  std::vector<SongPlace> songs;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) songs.push_back({st.song_text(0), st.song_text(1)});
  if (rc != SQLITE_DONE) return std::nullopt;
  return songs;
}

SongdbDetails::SongdbDetails(sqlite3* db)
    : st_(db, "SELECT artist, title, len, ftype FROM songs WHERE raw_path = ? AND raw_file = ?") {}

bool SongdbDetails::find(std::string_view folder, std::string_view file, std::string& artist, std::string& title,
                         int& len, int& ftype) {
  if (!st_) return false;
  st_.reset();
  st_.bind_song_text(1, folder).bind_song_text(2, file);
  // A failed read counts as a song not known: the list shows the path alone.
  if (!st_.row()) return false;
  artist = st_.song_text(0);
  title = st_.song_text(1);
  len = st_.int32(2);
  ftype = st_.int32(3);
  return true;
}

// What a batch read waits here and goes into songs in one statement: every
// statement that writes songs runs the full-text trigger under a statement
// savepoint, at which the full-text index writes out what it holds, so one
// statement a song would write a segment of the index for every song.
constexpr const char* kReadTable =
    "CREATE TEMP TABLE IF NOT EXISTS read_results(id INTEGER PRIMARY KEY, len, kw_xtra, ftype, artist, title,"
    " track)";
constexpr const char* kReadRow = "INSERT OR REPLACE INTO temp.read_results VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kReadStore =
    "UPDATE songs SET (len, kw_xtra, ftype, artist, title, track) ="
    " (SELECT len, kw_xtra, ftype, artist, title, track FROM temp.read_results AS r WHERE r.id = songs.id)"
    " WHERE id IN (SELECT id FROM temp.read_results)";
constexpr const char* kReadClear = "DELETE FROM temp.read_results";

SongdbReader::SongdbReader(sqlite3* db)
    : db_(db),
      batch_(db,
             "SELECT id, raw_path, raw_file, ftype, kw_file, kw_path, artist, title, track"
             " FROM songs WHERE len = -1 AND id > ?1 ORDER BY id LIMIT 200"),
      table_(sql::exec(db, kReadTable)),
      row_(table_ ? db : nullptr, kReadRow),
      store_(table_ ? db : nullptr, kReadStore),
      clear_(table_ ? db : nullptr, kReadClear) {
  ready_ = table_ && batch_ && row_ && store_ && clear_ && clear_.done();
}

long long songdb_unread_count(sqlite3* db) {
  sql::Stmt count(db, "SELECT COUNT(*) FROM songs WHERE len = -1");
  return count.row() ? count.int64(0) : -1;
}

// The batch query's LIMIT.
static_assert(kSongdbReadBatch == 200);

bool SongdbReader::fetch(std::int64_t after, std::vector<SongdbUnread>& items) {
  items.clear();
  batch_.rewind();
  batch_.bind(1, after);
  int rc;
  while ((rc = batch_.step()) == SQLITE_ROW) {
    SongdbUnread it;
    it.id = batch_.int64(0);
    it.path = batch_.text16(1) + u"/" + batch_.text16(2);
    it.ftype = batch_.int32(3);
    it.row.kw_file = batch_.text16(4);
    it.row.kw_path = batch_.text16(5);
    it.row.artist = batch_.text16(6);
    it.row.title = batch_.text16(7);
    it.row.track = batch_.int32(8);
    items.push_back(std::move(it));
  }
  batch_.rewind();
  return rc == SQLITE_DONE;
}

bool SongdbReader::store(const std::vector<SongdbRead>& reads) {
  if (reads.empty()) return true;
  sql::Transaction tx(db_);
  // After a failed statement SQLite may have rolled the transaction back by
  // itself, and what follows would run on its own: nothing more runs then.
  // The work table holds nothing outside a store: the rows of a store that
  // fails go with its transaction.
  bool ok = tx.ok();
  for (const SongdbRead& r : reads) {
    if (!ok) break;
    row_.rewind();
    row_.bind(1, r.id)
        .bind(2, r.len)
        .bind_text16(3, r.row.kw_xtra)
        .bind(4, r.ftype)
        .bind_text16(5, r.row.artist)
        .bind_text16(6, r.row.title)
        .bind(7, r.row.track);
    ok = row_.done();
  }
  if (ok) {
    store_.rewind();
    ok = store_.done();
  }
  if (ok) {
    clear_.rewind();
    ok = clear_.done();
  }
  // A batch that can't be committed stays at len -1 and is read again by a
  // later pass; no transaction stays open behind it.
  return tx.check(ok) && tx.commit();
}

std::optional<SongdbSummary> songdb_summary(sqlite3* db) {
  sql::Stmt st(db,
               "SELECT COUNT(*), TOTAL(len > 0), TOTAL(len = 0), TOTAL(len = -1),"
               " TOTAL(len > 0 AND ftype IN (1, 2)), TOTAL(len > 0 AND ftype IN (3, 4)),"
               " TOTAL(len > 0 AND ftype = 5) FROM songs");
  if (!st.row()) return std::nullopt;
  SongdbSummary sum;
  for (int i = 0; i < 7; ++i) sum.counts[i] = st.int64(i);
  return sum;
}

std::optional<std::vector<SongPlace>> songdb_folder_ends(sqlite3* db, const std::string& folder) {
  std::vector<SongPlace> songs;
  const std::string low = folder + "/";
  const std::string high = folder + "0";
  for (const char* order : {"ASC", "DESC"}) {
    const std::string query = std::string("SELECT raw_path, raw_file FROM songs WHERE raw_path = ?1 OR (raw_path >= ?2 "
                                          "AND raw_path < ?3) ORDER BY raw_path ") +
                              order + " LIMIT 4";
    sql::Stmt st(db, query);
    if (!st) return std::nullopt;
    st.bind_text(1, folder).bind_text(2, low).bind_text(3, high);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) songs.push_back({st.text(0), st.text(1)});
    if (rc != SQLITE_DONE) return std::nullopt;
  }
  return songs;
}

long long songdb_move_folder(sqlite3* db, const std::string& folder, const std::string& to) {
  std::int64_t chars = 0;
  for (unsigned char c : folder)
    if (c < 0x80 || c > 0xBF) ++chars;
  sql::Stmt st(db,
               "UPDATE OR IGNORE songs SET raw_path = ?1 || substr(raw_path, ?2) WHERE raw_path = ?3 OR "
               "(raw_path >= ?4 AND raw_path < ?5)");
  const std::string low = folder + "/";
  const std::string high = folder + "0";
  st.bind_text(1, to).bind(2, chars + 1).bind_text(3, folder).bind_text(4, low).bind_text(5, high);
  return st.done() ? sqlite3_changes(db) : -1;
}

bool songdb_hash_upload_songs(sqlite3* db, const UploadTypes& types, Sha256& h, long long* rows) {
  std::string kinds;
  auto add = [&kinds](const char* k) { kinds += kinds.empty() ? k : std::string(",") + k; };
  if (types.music) add("1,2");
  if (types.karaoke) add("3,4");
  if (types.video) add("5");
  if (kinds.empty()) return false;
  const std::string query =
      "SELECT discid, artist, title, track, kw_file, kw_path, kw_xtra, raw_path, raw_file, ftype, len "
      "FROM songs WHERE len > 0 AND ftype IN (" + kinds + ") ORDER BY id";
  sql::Stmt st(db, query);
  if (!st) return false;
  static const unsigned char kUnit = 0x1F, kRecord = 0x1E;
  long long n = 0;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    for (int i = 0; i < 11; ++i) {
      // Blob first, then the size: integers come out as their decimal digits.
      const std::string_view bytes = st.bytes(i);
      if (!bytes.empty()) h.update(bytes.data(), bytes.size());
      h.update(&kUnit, 1);
    }
    h.update(&kRecord, 1);
    ++n;
  }
  if (rows) *rows = n;
  return rc == SQLITE_DONE;
}

sqlite3* songdb_copy(const std::string& db_path, const std::string& copy_path, std::string* error) {
  sqlite3* src = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(src);
    if (error) *error = "can't open " + db_path;
    return nullptr;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(copy_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    sqlite3_close(src);
    if (error) *error = "can't create " + copy_path;
    return nullptr;
  }
  // One step over all pages, so the copy is a single state of the library.
  int rc = SQLITE_ERROR;
  if (sqlite3_backup* b = sqlite3_backup_init(db, "main", src, "main")) {
    rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
  }
  sqlite3_close(src);
  if (rc != SQLITE_DONE) {
    sqlite3_close(db);
    if (error) *error = "copying the song list failed";
    return nullptr;
  }
  return db;
}

bool songdb_trim_for_upload(sqlite3* copy, const UploadTypes& types, std::string* error) {
  std::string batch = "DELETE FROM songs WHERE len <= 0;";
  if (!types.music) batch += "DELETE FROM songs WHERE ftype <= 2;";
  if (!types.karaoke) batch += "DELETE FROM songs WHERE ftype = 3 OR ftype = 4;";
  if (!types.video) batch += "DELETE FROM songs WHERE ftype = 5;";
  // The backup leaves the copy in WAL mode; the page size only changes on
  // VACUUM, and only outside WAL.
  batch += "PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; ANALYZE;";
  std::string text;
  if (sql::exec(copy, batch, text)) return true;
  if (error) *error = text;
  return false;
}

}  // namespace ovc
