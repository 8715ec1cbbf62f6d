// The one wrapper of the core's SQLite code: a statement that finalizes
// itself, a checked exec and a transaction that never stays open. Both
// databases' stores are written on it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text.h"

namespace ovc::sql {

class Stmt {
 public:
  // A null connection or a statement that can't be prepared gives a Stmt that
  // tests false; its steps then fail.
  Stmt(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st_);
      st_ = nullptr;
    }
  }
  Stmt(sqlite3* db, const std::string& sql) : Stmt(db, sql.c_str()) {}
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  explicit operator bool() const { return st_ != nullptr; }

  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& bind_real(int i, double v) {
    sqlite3_bind_double(st_, i, v);
    return *this;
  }
  Stmt& bind_text(int i, std::string_view v) {
    sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // The text is not copied: it must outlive the statement's next steps.
  Stmt& bind_text_static(int i, std::string_view v) {
    sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_STATIC);
    return *this;
  }
  // UTF-16 as it stands. An empty text stays a text, never NULL (a NULL
  // would keep the search triggers from firing).
  Stmt& bind_text16(int i, std::u16string_view v) {
    static const char16_t empty[1] = {0};
    sqlite3_bind_text16(st_, i, v.empty() ? empty : v.data(), int(v.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return *this;
  }
  // Song texts (paths, file names) go to SQLite as UTF-16, the form the scan
  // stored them in, so malformed bytes meet the same replacement characters.
  Stmt& bind_song_text(int i, std::string_view v) {
    const std::u16string u = utf8_to_u16(v);
    sqlite3_bind_text16(st_, i, u.data(), int(u.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return *this;
  }

  int step() { return st_ ? sqlite3_step(st_) : SQLITE_MISUSE; }
  bool row() { return step() == SQLITE_ROW; }
  bool done() { return step() == SQLITE_DONE; }
  void reset() {
    if (!st_) return;
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  // Back to the start, keeping the bindings.
  void rewind() {
    if (st_) sqlite3_reset(st_);
  }

  std::int64_t int64(int col) { return sqlite3_column_int64(st_, col); }
  int int32(int col) { return sqlite3_column_int(st_, col); }
  double real(int col) { return sqlite3_column_double(st_, col); }
  int type(int col) { return sqlite3_column_type(st_, col); }
  bool is_null(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  // NULL reads as empty; the view lasts until the next step or reset.
  std::string_view text_view(int col) {
    const void* p = sqlite3_column_text(st_, col);
    return p ? std::string_view(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, col)))
             : std::string_view();
  }
  // The column's bytes as stored (integers as their decimal digits).
  std::string_view bytes(int col) {
    const void* p = sqlite3_column_blob(st_, col);
    const int n = sqlite3_column_bytes(st_, col);
    return p && n > 0 ? std::string_view(static_cast<const char*>(p), size_t(n)) : std::string_view();
  }
  // NULL reads as the empty text.
  std::string text(int col) {
    const void* p = sqlite3_column_text(st_, col);
    return p ? std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st_, col)))
             : std::string();
  }
  // For what the wrapper has no call of its own for (FTS5 pointers).
  sqlite3_stmt* handle() const { return st_; }

  std::u16string text16(int col) {
    const void* p = sqlite3_column_text16(st_, col);
    if (!p) return {};
    return std::u16string(static_cast<const char16_t*>(p), size_t(sqlite3_column_bytes16(st_, col)) / sizeof(char16_t));
  }
  std::string song_text(int col) {
    const void* p = sqlite3_column_text16(st_, col);
    if (!p) return std::string();
    return u16_to_utf8(static_cast<const char16_t*>(p),
                       size_t(sqlite3_column_bytes16(st_, col)) / sizeof(char16_t));
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

inline bool exec(sqlite3* db, const char* sql) {
  return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
inline bool exec(sqlite3* db, const std::string& sql) { return exec(db, sql.c_str()); }
// The same, with SQLite's message on failure.
inline bool exec(sqlite3* db, const std::string& sql, std::string& error) {
  if (!db) {
    error = "no database";
    return false;
  }
  char* msg = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
  if (!ok) error = msg ? msg : "";
  sqlite3_free(msg);
  return ok;
}

// BEGIN at construction unless a transaction is already open on the
// connection (then the outer one decides). A COMMIT that fails (a busy
// database leaves the transaction open) is rolled back, and so is a
// transaction that is never committed, so the connection is never left
// inside one.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    if (!db_) return;
    if (sqlite3_get_autocommit(db_)) {
      owner_ = true;
      ok_ = exec(db_, "BEGIN");
      if (!ok_) owner_ = false;
    } else {
      ok_ = true;
    }
  }
  ~Transaction() {
    if (owner_) exec(db_, "ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // False once BEGIN failed or a statement inside was marked failed.
  bool ok() const { return ok_; }
  // Records a statement's outcome; one failure makes the whole change fail.
  bool check(bool statement_ok) {
    if (!statement_ok) ok_ = false;
    return statement_ok;
  }

  // True when the change is in the database (or, nested, left to the outer
  // transaction with nothing failed so far).
  bool commit() {
    if (!ok_) return false;
    if (!owner_) return true;
    owner_ = false;
    if (exec(db_, "COMMIT")) return true;
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
    ok_ = false;
    return false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool owner_ = false;
  bool ok_ = false;
};

}  // namespace ovc::sql
