#include <sqlite3.h>

#include "engine/app.h"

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
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    // Databases from before requests could be reordered lack the column; on
    // the others this fails harmlessly.
    sqlite3_exec(db, "ALTER TABLE requests ADD COLUMN pos REAL", nullptr, nullptr, nullptr);
    app_db = db;
  }
  const bool newest_first = setting("requests_newest_first", "") == "1";
  {
    std::lock_guard<std::mutex> g(db_mutex);
    if (!app_db) return false;
    sqlite3_exec(app_db,
                 newest_first ? "UPDATE requests SET pos = -time WHERE pos IS NULL"
                              : "UPDATE requests SET pos = time WHERE pos IS NULL",
                 nullptr, nullptr, nullptr);
    // Finished and taken-out singers don't survive a restart.
    sqlite3_exec(app_db, "DELETE FROM queue WHERE state = 2", nullptr, nullptr, nullptr);
  }
  return true;
}

std::string App::setting(const std::string& key, const std::string& def) {
  std::lock_guard<std::mutex> g(db_mutex);
  if (!app_db) return def;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(app_db, "SELECT value FROM settings WHERE key = ?", -1, &st, nullptr) !=
      SQLITE_OK)
    return def;
  std::string out = def;
  sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) == SQLITE_ROW) {
    const void* v = sqlite3_column_text(st, 0);
    int n = sqlite3_column_bytes(st, 0);
    out = v ? std::string(static_cast<const char*>(v), size_t(n)) : std::string();
  }
  sqlite3_finalize(st);
  return out;
}

void App::set_setting(const std::string& key, const std::string& value) {
  if (key == "auto_upload" || key == "auto_update" || key == "upload_types")
    upload_check_requested = true;
  if (key == "use_queue") singers_dirty = true;

  std::lock_guard<std::mutex> g(db_mutex);
  if (!app_db) return;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(app_db,
                         "INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE "
                         "SET value = excluded.value",
                         -1, &st, nullptr) != SQLITE_OK)
    return;
  sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
  sqlite3_step(st);
  sqlite3_finalize(st);
}

}  // namespace ovc
