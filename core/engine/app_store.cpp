/*
 * Runs the SQL behind the settings, requests, singer queue and avatar tables; the functions share
 * no state beyond the connection passed to them. open() makes the connection and the tables, and
 * tidy() relies on the pos column that open() adds. Lists are read through read_all(), which tells
 * a complete read from one that stopped short. Requests and singers leave the lists by a change of
 * their done or state column, and their rows stay until tidy() deletes the finished queue entries.
 * Both order writers renumber their rows inside one transaction.
 */
#include "engine/app_store.h"

#include "foundation/log.h"
#include "foundation/sql.h"
#include "service/tunedeck_client.h"

namespace ovc::app_store {
namespace {

// The requests table has no pos here: open() adds it afterwards with ALTER TABLE, on a new
// database too. IF NOT EXISTS leaves an existing table as it is, so a column added to this text
// alone would not reach databases already in use. AUTOINCREMENT keeps the id of a deleted queue
// entry from being given out again.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS requests (  id INTEGER PRIMARY KEY,  time INTEGER, guest_id TEXT, "
    "guest_ip TEXT, search_type INTEGER, search_terms TEXT,  file TEXT, name TEXT, key INTEGER, "
    "message TEXT,  selfie TEXT,  received INTEGER,  done INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS queue (  id INTEGER PRIMARY KEY AUTOINCREMENT, pos INTEGER, state "
    "INTEGER DEFAULT 0,  singer TEXT, guest_id TEXT, request_id INTEGER, file TEXT, key INTEGER "
    "DEFAULT 0, added INTEGER);"
    "CREATE TABLE IF NOT EXISTS avatars (name TEXT PRIMARY KEY, guest_id TEXT, fetched INTEGER);";

// The columns RequestRow reads, in its order.
constexpr const char kRequestColumns[] =
    "SELECT id, time, guest_id, name, file, key, message, selfie FROM requests ";

// Reads by position, so the statement must stand on a row and start with kRequestColumns; a column
// added there in the middle shifts every index after it.
RequestRow request_row(sql::Stmt& st) {
  return RequestRow{st.int64(0), st.int64(1), st.text(2), st.text(3), st.text(4),
                    st.int64(5), st.text(6), st.text(7)};
}

// The columns QueueRow reads, in its order: a guest's request brings its
// message and time.
constexpr const char kQueueColumns[] =
    "SELECT q.id, q.state, q.singer, q.guest_id, q.request_id, q.file, q.key, "
    "COALESCE(r.message, ''), COALESCE(r.time, q.added, 0) FROM queue q LEFT JOIN "
    "requests r ON r.id = q.request_id AND q.request_id > 0 ";

// The join takes only request ids above 0. An entry made from a DJ's own request, say id -3,
// therefore gets an empty message and its own added time.
QueueRow queue_row(sql::Stmt& st) {
  return QueueRow{st.int64(0), st.int32(1), st.text(2), st.text(3), st.int64(4),
                  st.text(5), st.int64(6), st.text(7), st.int64(8)};
}

// A read that stopped short is logged once here, so each caller only decides
// what a shorter answer means. A null connection is a database not open yet.
void log_failed_read(sqlite3* db, const char* what) {
  // sqlite3_errmsg describes the latest call on the connection, so this has to run before another
  // statement does.
  if (db) log_line("store", std::string(what) + ": " + sqlite3_errmsg(db));
}

// Every row of the statement through `read`; false when the statement can't
// be prepared or a step fails.
template <class Read>
bool read_all(sqlite3* db, sql::Stmt& st, const char* what, Read read) {
  if (!st) {
    log_failed_read(db, what);
    return false;
  }
  // Rows read before a failing step have already gone to `read`. The caller decides whether to
  // drop them, as open_requests() does, or keep them, as guests_on_show() does.
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) read(st);
  if (rc == SQLITE_DONE) return true;
  log_failed_read(db, what);
  return false;
}

// The statement must select the id as its first column and have its parameters bound already. Ids
// gathered before a failure are thrown away, so a caller can't renumber half a list.
std::optional<std::vector<std::int64_t>> ids_of(sqlite3* db, sql::Stmt& st, const char* what) {
  std::vector<std::int64_t> ids;
  if (!read_all(db, st, what, [&ids](sql::Stmt& s) { ids.push_back(s.int64(0)); })) return std::nullopt;
  return ids;
}

// One statement taking one id.
bool run_with_id(sqlite3* db, const char* sql_text, std::int64_t id) {
  // True means that the statement ran, not that a row had this id.
  sql::Stmt st(db, sql_text);
  if (!st) return false;
  st.bind(1, id);
  return st.done();
}

}  // namespace

sqlite3* open(const std::string& path) {
  sqlite3* db = nullptr;
  // FULLMUTEX lets several threads use the one connection. It doesn't tie two calls together, so
  // an insert followed by sqlite3_last_insert_rowid still needs the caller's lock.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // Set before the first statement, so that the journal change and the table script also wait up
  // to 5 seconds for another connection's lock.
  sqlite3_busy_timeout(db, 5000);
  // WAL is a speed-up only: a file system that can't have it keeps the
  // rollback journal, and the database works the same.
  if (!sql::exec(db, "PRAGMA journal_mode=WAL;")) log_line("start", "ovc.db stays without WAL");
  std::string error;
  if (!sql::exec(db, kSchema, error)) log_line("start", "ovc.db tables: " + error);
  // Databases from before requests could be reordered lack the column; on
  // the others this fails harmlessly.
  sql::exec(db, "ALTER TABLE requests ADD COLUMN pos REAL");
  return db;
}

// Only rows without a place are touched, so an order the DJ has made survives a restart. With
// newest_first, times 100 and 200 become -100 and -200, and the later request sorts first.
void tidy(sqlite3* db, bool newest_first) {
  std::string error;
  if (!sql::exec(db,
                 newest_first ? "UPDATE requests SET pos = -time WHERE pos IS NULL"
                              : "UPDATE requests SET pos = time WHERE pos IS NULL",
                 error))
    log_line("start", "request order: " + error);
  if (!sql::exec(db, "DELETE FROM queue WHERE state = 2", error)) log_line("start", "queue: " + error);
}

std::optional<std::string> setting(sqlite3* db, const std::string& key) {
  // The result keeps two cases apart: a key stored with an empty value gives an empty string, a
  // key not stored gives nullopt.
  sql::Stmt st(db, "SELECT value FROM settings WHERE key = ?");
  if (!st) return std::nullopt;
  st.bind_text(1, key);
  // A failed read counts as nothing stored: the caller's fallback stands.
  if (!st.row()) return std::nullopt;
  return st.text(0);
}

// The key is the primary key, so a second write to it changes the value in place instead of
// failing.
bool set_setting(sqlite3* db, const std::string& key, const std::string& value) {
  sql::Stmt st(db,
               "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE "
               "SET value = excluded.value");
  st.bind_text(1, key).bind_text(2, value);
  return st.done();
}

std::optional<std::vector<RequestRow>> open_requests(sqlite3* db) {
  // SQLite sorts NULL before every number, so a request from add_local_request() stands at the top
  // until an order is written. Equal places fall back to the id.
  sql::Stmt st(db, std::string(kRequestColumns) + "WHERE done = 0 ORDER BY pos, id");
  std::vector<RequestRow> rows;
  if (!read_all(db, st, "requests", [&rows](sql::Stmt& s) { rows.push_back(request_row(s)); }))
    return std::nullopt;
  return rows;
}

// The done column is not looked at, so a request that has left the list can still be fetched.
std::optional<RequestRow> request(sqlite3* db, std::int64_t id) {
  sql::Stmt st(db, std::string(kRequestColumns) + "WHERE id = ?");
  st.bind(1, id);
  if (!st || !st.row()) return std::nullopt;
  return request_row(st);
}

std::optional<std::vector<std::int64_t>> open_request_ids(sqlite3* db) {
  // The same filter and sort as in open_requests(), so that an index into one list means the same
  // request in the other.
  sql::Stmt st(db, "SELECT id FROM requests WHERE done = 0 ORDER BY pos, id");
  return ids_of(db, st, "request order");
}

// Ids 7, 3, 9 get the places 1.0, 2.0, 3.0. An id that matches no row changes nothing and doesn't
// count as a failure.
bool write_request_order(sqlite3* db, const std::vector<std::int64_t>& ids) {
  sql::Stmt st(db, "UPDATE requests SET pos = ? WHERE id = ?");
  if (!st) return false;
  sql::Transaction t(db);
  for (size_t i = 0; i < ids.size() && t.ok(); ++i) {
    // SQLite refuses new values on a statement that has been stepped until it is reset.
    st.reset();
    st.bind_real(1, double(i + 1)).bind(2, ids[i]);
    t.check(st.done());
  }
  return t.commit();
}

// The row is kept when a request is done. That is what lets store_guest_request() recognise it
// when the service sends it again.
bool set_request_done(sqlite3* db, std::int64_t id, int done) {
  sql::Stmt st(db, "UPDATE requests SET done = ? WHERE id = ?");
  if (!st) return false;
  st.bind(1, done).bind(2, id);
  return st.done();
}

bool rename_request(sqlite3* db, std::int64_t id, const std::string& name) {
  sql::Stmt st(db, "UPDATE requests SET name = ? WHERE id = ?");
  if (!st) return false;
  st.bind_text(1, name).bind(2, id);
  return st.done();
}

// Finds done requests too. False stands for an unknown id as well as for a failed read.
bool request_known(sqlite3* db, std::int64_t id) {
  sql::Stmt st(db, "SELECT 1 FROM requests WHERE id = ?");
  st.bind(1, id);
  return st && st.row();
}

std::int64_t add_local_request(sqlite3* db, std::string_view singer, std::string_view file, std::int64_t now) {
  // The starting value serves the empty table. Otherwise stored ids 5 and 9 give min(5, 0) - 1 =
  // -1, and -3 and 5 give -4, so a local id can't meet a positive one.
  std::int64_t id = -1;
  {
    // MIN(id) is NULL in an empty table, and so is the two-argument MIN.
    sql::Stmt low(db, "SELECT MIN(MIN(id), 0) - 1 FROM requests");
    // 0 is free to mean failure because the computed id is at most -1.
    if (!low || low.step() != SQLITE_ROW) return 0;
    if (!low.is_null(0)) id = low.int64(0);
  }
  // pos is left out and stays NULL until write_request_order() or tidy() fills it. The empty
  // guest_id keeps the request out of guests_on_show().
  sql::Stmt ins(db,
                "INSERT INTO requests (id, time, guest_id, file, name, key, message, received) "
                "VALUES (?, ?, '', ?, ?, 0, '', ?)");
  ins.bind(1, id).bind(2, now).bind_text(3, file).bind_text(4, singer).bind(5, now);
  return ins.done() ? id : 0;
}

Stored store_guest_request(sqlite3* db, const GuestRequest& r, bool picture, bool newest_first,
                           std::int64_t received) {
  // With places 1 to 3 taken, a new request gets 0 when the newest go first and 4 when they go
  // last. Done requests count in MIN and MAX as well, which only leaves gaps.
  sql::Stmt ins(db,
                newest_first
                    ? "INSERT OR IGNORE INTO requests (id, time, guest_id, guest_ip, search_type, "
                      "search_terms, file, name, key, message, selfie, received, pos) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,(SELECT COALESCE(MIN(pos), 0) - 1 FROM requests))"
                    : "INSERT OR IGNORE INTO requests (id, time, guest_id, guest_ip, search_type, "
                      "search_terms, file, name, key, message, selfie, received, pos) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,(SELECT COALESCE(MAX(pos), 0) + 1 FROM requests))");
  ins.bind(1, r.id).bind(2, r.time).bind_text(3, r.guest_id).bind_text(4, r.guest_ip);
  ins.bind(5, r.search_type).bind_text(6, r.search_terms).bind_text(7, picture ? "" : r.selfie);
  ins.bind_text(8, r.name).bind(9, r.key).bind_text(10, r.message).bind_text(11, "");
  ins.bind(12, received);
  // An ignored insert also ends well here. sqlite3_changes tells the two apart by the connection's
  // latest change, so no other statement may run in between.
  if (!ins.done()) return Stored::failed;
  // An ignored insert found the request already stored.
  return sqlite3_changes(db) > 0 ? Stored::added : Stored::known;
}

std::optional<std::vector<QueueRow>> queue_rows(sqlite3* db) {
  // Singing is state 1 and waiting is 0, so the descending sort puts the singer first; state 2 is
  // filtered out.
  sql::Stmt st(db, std::string(kQueueColumns) + "WHERE q.state IN (0, 1) ORDER BY q.state DESC, q.pos, q.id");
  std::vector<QueueRow> rows;
  if (!read_all(db, st, "queue", [&rows](sql::Stmt& s) { rows.push_back(queue_row(s)); })) return std::nullopt;
  return rows;
}

std::vector<QueueRow> queue_entries(sqlite3* db, const std::vector<std::int64_t>& ids) {
  std::vector<QueueRow> rows;
  sql::Stmt st(db, std::string(kQueueColumns) + "WHERE q.id = ?");
  if (!st) {
    log_failed_read(db, "queue entries");
    return rows;
  }
  // One lookup per id keeps the caller's order, and an id given twice yields two rows. A failed
  // lookup is logged and skipped, so the result may be shorter than `ids`.
  for (std::int64_t id : ids) {
    st.reset();
    st.bind(1, id);
    const int rc = st.step();
    if (rc == SQLITE_ROW) rows.push_back(queue_row(st));
    else if (rc != SQLITE_DONE) log_failed_read(db, "queue entries");
  }
  return rows;
}

std::optional<std::vector<std::int64_t>> queue_ids(sqlite3* db, int state) {
  sql::Stmt st(db, "SELECT id FROM queue WHERE state = ? ORDER BY pos, id");
  st.bind(1, state);
  return ids_of(db, st, "queue order");
}

bool write_queue_order(sqlite3* db, const std::vector<std::int64_t>& ids) {
  sql::Transaction t(db);
  sql::Stmt st(db, "UPDATE queue SET pos = ? WHERE id = ?");
  // A statement that couldn't be prepared is reported to the transaction, so the loop is not
  // entered with it.
  t.check(bool(st));
  for (size_t i = 0; i < ids.size() && t.ok(); ++i) {
    st.reset();
    st.bind(1, std::int64_t(i)).bind(2, ids[i]);
    t.check(st.done());
  }
  return t.commit();
}

// The state is left to its column default, 0 for waiting. Other entries are not moved aside: two
// may share a position, and the lower id goes first until write_queue_order() renumbers them.
std::int64_t add_queue_entry(sqlite3* db, std::int64_t pos, std::string_view singer, std::string_view guest_id,
                             std::int64_t request_id, std::string_view file, std::int64_t key, std::int64_t added) {
  sql::Stmt ins(db,
                "INSERT INTO queue (pos, singer, guest_id, request_id, file, key, added) "
                "VALUES (?,?,?,?,?,?,?)");
  ins.bind(1, pos).bind_text(2, singer).bind_text(3, guest_id).bind(4, request_id);
  ins.bind_text(5, file).bind(6, key).bind(7, added);
  if (!ins.done()) return -1;
  return sqlite3_last_insert_rowid(db);
}

std::optional<int> queue_state(sqlite3* db, std::int64_t id) {
  sql::Stmt st(db, "SELECT state FROM queue WHERE id = ?");
  st.bind(1, id);
  if (!st || !st.row()) return std::nullopt;
  return st.int32(0);
}

std::optional<bool> other_singing(sqlite3* db, std::int64_t id) {
  sql::Stmt st(db, "SELECT 1 FROM queue WHERE state = 1 AND id != ? LIMIT 1");
  if (!st) return std::nullopt;
  st.bind(1, id);
  // A failed read is kept apart from "nobody else", so the caller doesn't take an error for a free
  // stage.
  const int rc = st.step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::nullopt;
}

bool set_queue_state(sqlite3* db, std::int64_t id, int state) {
  sql::Stmt st(db, "UPDATE queue SET state = ? WHERE id = ?");
  st.bind(1, state).bind(2, id);
  return st.done();
}

// With nobody singing the update matches no row and still succeeds.
bool finish_singing(sqlite3* db) { return sql::exec(db, "UPDATE queue SET state = 2 WHERE state = 1"); }

bool take_out_waiting(sqlite3* db, std::int64_t id) {
  // The state test is part of the update itself, so a singer who has already started is not taken
  // out.
  return run_with_id(db, "UPDATE queue SET state = 2 WHERE id = ? AND state = 0", id);
}

bool rename_queue_entry(sqlite3* db, std::int64_t id, const std::string& name) {
  sql::Stmt st(db, "UPDATE queue SET singer = ? WHERE id = ? AND (request_id IS NULL OR request_id <= 0)");
  st.bind_text(1, name).bind(2, id);
  // The count is asked for only after success, since a failed statement would leave the number of
  // an earlier change.
  return st.done() && sqlite3_changes(db) > 0;
}

// The match is exact, so letter case counts; the avatar thread passes the name in lower case both
// here and to set_avatar_guest().
std::string avatar_guest(sqlite3* db, const std::string& name) {
  sql::Stmt st(db, "SELECT guest_id FROM avatars WHERE name = ?");
  st.bind_text(1, name);
  return st && st.row() ? st.text(0) : std::string();
}

bool set_avatar_guest(sqlite3* db, const std::string& name, const std::string& guest_id, std::int64_t fetched) {
  sql::Stmt st(db, "INSERT OR REPLACE INTO avatars (name, guest_id, fetched) VALUES (?,?,?)");
  st.bind_text(1, name).bind_text(2, guest_id).bind(3, fetched);
  return st.done();
}

std::vector<std::pair<std::string, std::string>> guests_on_show(sqlite3* db) {
  std::vector<std::pair<std::string, std::string>> guests;
  // UNION drops repeated pairs across both tables, while a guest who uses two names appears once
  // for each.
  sql::Stmt st(db,
               "SELECT guest_id, name FROM requests WHERE done = 0 AND guest_id != '' UNION "
               "SELECT guest_id, singer FROM queue WHERE state IN (0, 1) AND guest_id != ''");
  // The pairs read are asked for; a read cut short is logged and the rest
  // waits for the next refresh.
  read_all(db, st, "guests", [&guests](sql::Stmt& s) { guests.emplace_back(s.text(0), s.text(1)); });
  return guests;
}

}  // namespace ovc::app_store
