#include <sqlite3.h>

#include "engine/app.h"
#include "foundation/log.h"
#include "foundation/sql.h"

namespace ovc {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS requests (  id INTEGER PRIMARY KEY,  time INTEGER, guest_id TEXT, "
    "guest_ip TEXT, search_type INTEGER, search_terms TEXT,  file TEXT, name TEXT, key INTEGER, "
    "message TEXT,  selfie TEXT,  received INTEGER,  done INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS queue (  id INTEGER PRIMARY KEY AUTOINCREMENT, pos INTEGER, state "
    "INTEGER DEFAULT 0,  singer TEXT, guest_id TEXT, request_id INTEGER, file TEXT, key INTEGER "
    "DEFAULT 0, added INTEGER);"
    "CREATE TABLE IF NOT EXISTS avatars (name TEXT PRIMARY KEY, guest_id TEXT, fetched INTEGER);";

}  // namespace

bool App::open_app_db() {
  const std::string path = data_dir + "/ovc.db";
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (app_db) sqlite3_close_v2(app_db);
    app_db = nullptr;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(db);
      return false;
    }
    sqlite3_busy_timeout(db, 5000);
    // WAL is a speed-up only: a file system that can't have it keeps the
    // rollback journal, and the database works the same.
    if (!sql::exec(db, "PRAGMA journal_mode=WAL;")) log_line("start", "ovc.db stays without WAL");
    // A database whose tables can't be made (a full disk) still opens: every
    // statement on it then fails and says so where it is used.
    std::string error;
    if (!sql::exec(db, kSchema, error)) log_line("start", "ovc.db tables: " + error);
    // Databases from before requests could be reordered lack the column; on
    // the others this fails harmlessly.
    sql::exec(db, "ALTER TABLE requests ADD COLUMN pos REAL");
    app_db = db;
  }
  const bool newest_first = setting(settings::kRequestsNewestFirst) == "1";
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    std::string error;
    if (!sql::exec(app_db,
                   newest_first ? "UPDATE requests SET pos = -time WHERE pos IS NULL"
                                : "UPDATE requests SET pos = time WHERE pos IS NULL",
                   error))
      log_line("start", "request order: " + error);
    // Finished and taken-out singers don't survive a restart.
    if (!sql::exec(app_db, "DELETE FROM queue WHERE state = 2", error)) log_line("start", "queue: " + error);
  }
  return true;
}

std::string App::setting_nolock(const std::string& key, const std::string& def) {
  sql::Stmt st(app_db, "SELECT value FROM settings WHERE key = ?");
  if (!st) return def;
  st.bind_text(1, key);
  return st.row() ? st.text(0) : def;
}

bool App::set_setting_nolock(const std::string& key, const std::string& value) {
  sql::Stmt st(app_db,
               "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE "
               "SET value = excluded.value");
  st.bind_text(1, key).bind_text(2, value);
  return st.done();
}

std::string App::setting(const std::string& key, const std::string& def) {
  std::lock_guard<std::mutex> g(db_mutex);
  if (!app_db) return def;
  return setting_nolock(key, def);
}

void App::set_setting(const std::string& key, const std::string& value) {
  if (key == settings::kAutoUpload.key || key == settings::kAutoUpdate.key || key == settings::kUploadTypes.key)
    upload_check_requested = true;
  if (key == settings::kUseQueue.key) singers_dirty = true;

  std::lock_guard<std::mutex> g(db_mutex);
  if (!app_db) return;
  if (!set_setting_nolock(key, value)) log_line("settings", "couldn't store " + key);
}

}  // namespace ovc
