// The song store's side of the scan: its work tables and the statements
// that store and clean up what the walk found.
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "foundation/sql.h"
#include "library/songdb.h"

namespace ovc {

namespace {

// The rows of the walk wait here and go into songs a few hundred at a time,
// in one statement each: every statement that writes songs runs the
// full-text trigger under a statement savepoint, at which the full-text
// index writes out what it holds, so one statement a row would write a
// segment of the index for every song.
constexpr const char* kPendingTable =
    "CREATE TEMP TABLE IF NOT EXISTS scan_pending(discid, artist, title, track, kw_file, kw_path, raw_path,"
    " raw_file, ftype, mtime, last_seen)";
constexpr const char* kPendingRow =
    "INSERT INTO temp.scan_pending VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr const char* kPendingClear = "DELETE FROM temp.scan_pending";

// Every SET expression of an upsert sees the old row, so the comparison of
// mtime is made before mtime itself is overwritten. The rows go in the order
// the walk found them, which is the order of their new ids.
constexpr const char* kUpsert =
    "INSERT INTO songs(discid, artist, title, track, kw_file, kw_path, kw_xtra, raw_path, raw_file,"
    " ftype, len, mtime, last_seen)"
    " SELECT discid, artist, title, track, kw_file, kw_path, NULL, raw_path, raw_file, ftype, -1, mtime, last_seen"
    " FROM temp.scan_pending WHERE true ORDER BY rowid"
    " ON CONFLICT(raw_path, raw_file) DO UPDATE SET"
    " len = CASE WHEN mtime IS NOT excluded.mtime THEN -1 ELSE len END,"
    " kw_xtra = CASE WHEN mtime IS NOT excluded.mtime THEN NULL ELSE kw_xtra END,"
    " kw_file = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.kw_file ELSE kw_file END,"
    " kw_path = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.kw_path ELSE kw_path END,"
    " artist = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.artist ELSE artist END,"
    " title = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.title ELSE title END,"
    " track = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.track ELSE track END,"
    " ftype = excluded.ftype, mtime = excluded.mtime, last_seen = excluded.last_seen";

// Rows that no file of this pass claimed are gathered in scan_gone and
// deleted in one statement, for the same reason as above; the conditions of
// the cleanup are checked again on each row itself, so a row that changed
// since it was looked up is judged as it is now. substr() yields a value
// without column collation: the prefix comparison must name NOCASE itself.
constexpr const char* kGoneTable = "CREATE TEMP TABLE IF NOT EXISTS scan_gone(id INTEGER PRIMARY KEY)";
constexpr const char* kGoneRow = "INSERT OR IGNORE INTO temp.scan_gone VALUES(?1)";
constexpr const char* kGoneClear = "DELETE FROM temp.scan_gone";
constexpr const char* kRootCleanup =
    "DELETE FROM songs WHERE id IN (SELECT id FROM temp.scan_gone) AND last_seen < ?1"
    " AND (raw_path = ?2 OR substr(raw_path, 1, ?3) = ?4 COLLATE NOCASE) RETURNING id";
constexpr const char* kFinalCleanup =
    "DELETE FROM songs WHERE id IN (SELECT id FROM temp.scan_gone) AND last_seen < ?1";
// Rows without a folder or file name belong to no root: only the final
// cleanup takes them.
constexpr const char* kFinalCleanupNameless =
    "DELETE FROM songs WHERE last_seen < ?1 AND (raw_path IS NULL OR raw_file IS NULL)";

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::int64_t utf8_chars(const std::string& s) {
  std::int64_t n = 0;
  for (unsigned char c : s)
    if (c < 0x80 || c > 0xBF) ++n;
  return n;
}

}  // namespace

bool songdb_mark_unreadable_for_reading(sqlite3* db) {
  return sql::exec(db, "UPDATE songs SET len = -1 WHERE len = 0");
}

// An unchanged file then costs a lookup instead of a write, which a rescan
// of a large library would pay for every song.
std::optional<std::unordered_map<std::string, SongdbKnown>> songdb_known_songs(sqlite3* db) {
  std::unordered_map<std::string, SongdbKnown> known;
  sql::Stmt st(db,
               "SELECT id, raw_path, raw_file, mtime, ftype, last_seen FROM songs"
               " WHERE raw_path IS NOT NULL AND raw_file IS NOT NULL");
  if (!st) return std::nullopt;
  std::string key;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    key.assign(st.text_view(1));
    key += '/';
    key.append(st.text_view(2));
    SongdbKnown k;
    k.id = st.int64(0);
    k.mtime_null = st.is_null(3);
    k.mtime = st.int64(3);
    k.ftype_null = st.is_null(4);
    k.ftype = st.int32(4);
    k.last_seen_null = st.is_null(5);
    k.last_seen = st.int64(5);
    known.emplace(lower_ascii(key), k);
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return known;
}

SongdbScanner::SongdbScanner(sqlite3* db)
    : db_(db),
      tables_(sql::exec(db, kPendingTable) && sql::exec(db, kGoneTable)),
      upsert_(tables_ ? db : nullptr, kUpsert),
      pending_row_(tables_ ? db : nullptr, kPendingRow),
      pending_clear_(tables_ ? db : nullptr, kPendingClear),
      gone_row_(tables_ ? db : nullptr, kGoneRow),
      gone_clear_(tables_ ? db : nullptr, kGoneClear),
      root_cleanup_(tables_ ? db : nullptr, kRootCleanup) {
  ready_ = tables_ && upsert_ && pending_row_ && pending_clear_ && pending_clear_.done() && gone_row_ &&
           gone_clear_ && gone_clear_.done();
}

bool SongdbScanner::begin() { return sql::exec(db_, "BEGIN"); }
bool SongdbScanner::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
bool SongdbScanner::commit() { return sql::exec(db_, "COMMIT"); }
void SongdbScanner::rollback() { sql::exec(db_, "ROLLBACK"); }

bool SongdbScanner::add_pending(const SongRow& row, int ftype, std::int64_t mtime, std::int64_t seen) {
  pending_row_.rewind();
  pending_row_.bind_text16(1, row.discid)
      .bind_text16(2, row.artist)
      .bind_text16(3, row.title)
      .bind(4, row.track)
      .bind_text16(5, row.kw_file)
      .bind_text16(6, row.kw_path)
      .bind_text16(7, row.raw_path)
      .bind_text16(8, row.raw_file)
      .bind(9, ftype)
      .bind(10, mtime)
      .bind(11, seen);
  return pending_row_.done();
}

bool SongdbScanner::store_pending() {
  upsert_.rewind();
  return upsert_.done();
}

bool SongdbScanner::clear_pending() {
  pending_clear_.rewind();
  return pending_clear_.done();
}

bool SongdbScanner::add_gone(std::int64_t id) {
  gone_row_.rewind();
  gone_row_.bind(1, id);
  return gone_row_.done();
}

bool SongdbScanner::clear_gone() {
  gone_clear_.rewind();
  return gone_clear_.done();
}

bool SongdbScanner::clean_root(std::int64_t scan_time, const std::string& root,
                               const std::function<void(std::int64_t)>& on_deleted) {
  const std::string slashed = root + "/";
  root_cleanup_.rewind();
  root_cleanup_.bind(1, scan_time).bind_text(2, root).bind(3, utf8_chars(slashed)).bind_text(4, slashed);
  int rc;
  while ((rc = root_cleanup_.step()) == SQLITE_ROW) on_deleted(root_cleanup_.int64(0));
  root_cleanup_.rewind();
  return rc == SQLITE_DONE;
}

long long SongdbScanner::clean_gone(std::int64_t scan_time) {
  sql::Stmt final_cleanup(db_, kFinalCleanup);
  final_cleanup.bind(1, scan_time);
  return final_cleanup.done() ? sqlite3_changes(db_) : -1;
}

long long SongdbScanner::clean_nameless(std::int64_t scan_time) {
  sql::Stmt nameless(db_, kFinalCleanupNameless);
  nameless.bind(1, scan_time);
  return nameless.done() ? sqlite3_changes(db_) : -1;
}

}  // namespace ovc
