#include "engine/app_store.h"

#include "foundation/sql.h"
#include "service/tunedeck_client.h"

namespace ovc::app_store {

std::vector<std::int64_t> open_request_ids(sqlite3* db) {
  std::vector<std::int64_t> ids;
  sql::Stmt st(db, "SELECT id FROM requests WHERE done = 0 ORDER BY pos, id");
  while (st && st.row()) ids.push_back(st.int64(0));
  return ids;
}

bool write_request_order(sqlite3* db, const std::vector<std::int64_t>& ids) {
  sql::Stmt st(db, "UPDATE requests SET pos = ? WHERE id = ?");
  if (!st) return false;
  sql::Transaction t(db);
  for (size_t i = 0; i < ids.size() && t.ok(); ++i) {
    st.reset();
    st.bind_real(1, double(i + 1)).bind(2, ids[i]);
    t.check(st.done());
  }
  return t.commit();
}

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

bool request_known(sqlite3* db, std::int64_t id) {
  sql::Stmt st(db, "SELECT 1 FROM requests WHERE id = ?");
  st.bind(1, id);
  return st && st.row();
}

Stored store_guest_request(sqlite3* db, const GuestRequest& r, bool picture, bool newest_first,
                           std::int64_t received) {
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
  if (!ins.done()) return Stored::failed;
  // An ignored insert found the request already stored.
  return sqlite3_changes(db) > 0 ? Stored::added : Stored::known;
}

std::vector<std::int64_t> queue_ids(sqlite3* db, int state) {
  std::vector<std::int64_t> ids;
  sql::Stmt st(db, "SELECT id FROM queue WHERE state = ? ORDER BY pos, id");
  st.bind(1, state);
  while (st && st.row()) ids.push_back(st.int64(0));
  return ids;
}

bool write_queue_order(sqlite3* db, const std::vector<std::int64_t>& ids) {
  sql::Transaction t(db);
  sql::Stmt st(db, "UPDATE queue SET pos = ? WHERE id = ?");
  t.check(bool(st));
  for (size_t i = 0; i < ids.size() && t.ok(); ++i) {
    st.reset();
    st.bind(1, std::int64_t(i)).bind(2, ids[i]);
    t.check(st.done());
  }
  return t.commit();
}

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
  sql::Stmt st(db,
               "SELECT guest_id, name FROM requests WHERE done = 0 AND guest_id != '' UNION "
               "SELECT guest_id, singer FROM queue WHERE state IN (0, 1) AND guest_id != ''");
  while (st && st.row()) guests.emplace_back(st.text(0), st.text(1));
  return guests;
}

}  // namespace ovc::app_store
