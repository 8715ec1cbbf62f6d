/*
 * Wraps SQLite's default VFS so that a chosen read, write or sync fails while other work goes
 * through to the real file. x_read, x_write and x_sync first ask hit, which counts the operation
 * and compares the count with the armed one; on a match they return an error and the real file
 * isn't touched. A watch narrows the counting to one database's files while a statement with a
 * given start runs, which the trace callback follows. All of this state is shared by the whole
 * process, so there is one fault and one watch at a time.
 */
#include "support/faulty_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace testkit {

namespace {

sqlite3_vfs* base = nullptr;
sqlite3_vfs faulty{};

// Indexed by FaultOp. hit reads slot 3 as the total, so FaultOp::any has to stay 3 and the single
// operations below it.
std::atomic<int64_t> counts[4];
// Negative means that nothing is armed.
std::atomic<int> armed_op{-1};
std::atomic<int64_t> armed_n{0};
std::atomic<int> armed_error{SQLITE_IOERR};
std::atomic<bool> armed_sticky{false};
std::atomic<bool> fired{false};

struct FaultyFile {
  sqlite3_file base;      // must come first: SQLite sees this
  sqlite3_file* real;     // the default VFS's file, allocated after us
  const char* name;       // valid until close; null for temporary files
};

// The watched statement: its connection, the start of its text, the
// connection's database file (its journal and WAL share the name as prefix)
// and whether such a statement is running now.
std::mutex watch_mutex;
sqlite3* watched_db = nullptr;
std::string watched_sql;
std::string watched_file;
std::atomic<bool> watching{false};
std::atomic<sqlite3_stmt*> running{nullptr};

// SQLite calls this when a statement on the connection starts and again when it finishes. A start
// that doesn't match clears running, so another statement starting on the same connection ends the
// counting.
int on_trace(unsigned type, void*, void* p, void*) {
  auto* stmt = static_cast<sqlite3_stmt*>(p);
  if (!watching) return 0;
  if (type == SQLITE_TRACE_STMT) {
    const char* text = sqlite3_sql(stmt);
    bool match;
    {
      std::lock_guard<std::mutex> g(watch_mutex);
      // The text is compared exactly from its first character, so case and spacing matter.
      match = sqlite3_db_handle(stmt) == watched_db && text &&
              std::strncmp(text, watched_sql.c_str(), watched_sql.size()) == 0;
    }
    running = match ? stmt : nullptr;
    // Frees what page cache it can, so that pages left by earlier statements are read from the
    // file again and reach x_read.
    if (match) sqlite3_db_release_memory(sqlite3_db_handle(stmt));
  } else if (type == SQLITE_TRACE_PROFILE && running.load() == stmt) {
    running = nullptr;
  }
  return 0;
}

// Whether an operation on the file counts under the watch.
bool counts_now(sqlite3_file* f) {
  // Without a watch, operations on all files count, temporary ones included.
  if (!watching) return true;
  if (!running.load()) return false;
  const char* name = reinterpret_cast<FaultyFile*>(f)->name;
  std::lock_guard<std::mutex> g(watch_mutex);
  // The name is compared, not the connection: another connection's work on the same database
  // counts too while the watched statement runs. Temporary files have no name and don't count.
  return name && std::strncmp(name, watched_file.c_str(), watched_file.size()) == 0;
}

// Counts one operation and says whether it must fail.
bool hit(sqlite3_file* f, FaultOp op) {
  if (!counts_now(f)) return false;
  const auto i = static_cast<int>(op);
  // Counted even when nothing is armed, so a run without a fault tells how many operations there
  // are to fail.
  const int64_t n = ++counts[i];
  ++counts[static_cast<int>(FaultOp::any)];
  const int a = armed_op.load();
  if (a < 0) return false;
  // Armed for any operation, the total decides: with n = 3, a read, a write and a read fail at the
  // last one. Armed for writes with n = 2, a read gives -1 here and passes, and the second write
  // fails.
  const int64_t count = a == static_cast<int>(FaultOp::any) ? counts[3].load() : (a == i ? n : -1);
  if (count < 0) return false;
  // A single fault hits only the nth operation. A sticky one goes on failing later operations of
  // the armed kind after the first hit, like a disk that stays broken.
  if (count == armed_n.load() || (armed_sticky && fired && (a == i || a == 3))) {
    fired = true;
    return true;
  }
  return false;
}

// The general SQLITE_IOERR is turned into the extended code that fits the operation; another code,
// such as SQLITE_FULL, is returned as it was armed.
int error_for(FaultOp op) {
  const int e = armed_error.load();
  if (e == SQLITE_IOERR) {
    if (op == FaultOp::read) return SQLITE_IOERR_READ;
    if (op == FaultOp::write) return SQLITE_IOERR_WRITE;
    if (op == FaultOp::sync) return SQLITE_IOERR_FSYNC;
  }
  return e;
}

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

// Nothing is freed here: SQLite owns the single block that holds both file objects.
int x_close(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  return rc;
}
int x_read(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
  if (hit(f, FaultOp::read)) return error_for(FaultOp::read);
  return real_of(f)->pMethods->xRead(real_of(f), buf, amt, off);
}
int x_write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
  if (hit(f, FaultOp::write)) return error_for(FaultOp::write);
  return real_of(f)->pMethods->xWrite(real_of(f), buf, amt, off);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int x_sync(sqlite3_file* f, int flags) {
  if (hit(f, FaultOp::sync)) return error_for(FaultOp::sync);
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int x_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int x_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int x_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device_chars(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int x_shm_map(sqlite3_file* f, int pg, int sz, int extend, void volatile** pp) {
  return real_of(f)->pMethods->xShmMap(real_of(f), pg, sz, extend, pp);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int x_fetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** pp) {
  *pp = nullptr;  // no memory mapping: every read goes through xRead
  return SQLITE_OK;
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return SQLITE_OK; }

// The leading 3 is the version of the method table, which tells SQLite that the shared memory and
// fetch entries at the end are present.
const sqlite3_io_methods methods = {
    3,           x_close,        x_read,      x_write,          x_truncate,   x_sync,
    x_file_size, x_lock,         x_unlock,    x_check_reserved, x_file_control, x_sector_size,
    x_device_chars, x_shm_map,   x_shm_lock,  x_shm_barrier,    x_shm_unmap,  x_fetch,
    x_unfetch,
};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* ff = reinterpret_cast<FaultyFile*>(f);
  // The real file object starts right behind ours, in the extra room that szOsFile asks for.
  ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
  ff->name = name;
  ff->base.pMethods = nullptr;
  int rc = base->xOpen(base, name, ff->real, flags, out_flags);
  // SQLite closes a file whose pMethods is set even when opening failed. Ours is therefore set
  // exactly when the real one is, so that the close reaches the real file.
  if (ff->real->pMethods) ff->base.pMethods = &methods;
  return rc;
}

// Calls that take a name instead of an open file are passed on without counting, so they can't be
// made to fail. They get base, not our own VFS, because the real functions expect their own
// object.
int x_delete(sqlite3_vfs*, const char* name, int sync) { return base->xDelete(base, name, sync); }
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) { return base->xAccess(base, name, flags, out); }
int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return base->xFullPathname(base, name, n, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void x_dl_error(sqlite3_vfs*, int n, char* msg) { base->xDlError(base, n, msg); }
void (*x_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) { return base->xDlSym(base, h, sym); }
void x_dl_close(sqlite3_vfs*, void* h) { base->xDlClose(base, h); }
int x_randomness(sqlite3_vfs*, int n, char* out) { return base->xRandomness(base, n, out); }
int x_sleep(sqlite3_vfs*, int us) { return base->xSleep(base, us); }
int x_current_time(sqlite3_vfs*, double* t) { return base->xCurrentTime(base, t); }
int x_get_last_error(sqlite3_vfs*, int n, char* out) { return base->xGetLastError(base, n, out); }
int x_current_time_int64(sqlite3_vfs*, sqlite3_int64* t) { return base->xCurrentTimeInt64(base, t); }

}  // namespace

void faulty_vfs_install() {
  static std::once_flag once;
  // Must run only once: a second pass would find the faulty VFS as the default, make it its own
  // base, and each call would then call itself without end.
  std::call_once(once, [] {
    sqlite3_initialize();
    base = sqlite3_vfs_find(nullptr);
    // Version 2 includes xCurrentTimeInt64 but not the system call functions of version 3, which
    // aren't set here.
    faulty.iVersion = 2;
    // SQLite allocates this many bytes for each file, enough for our part and the real file behind
    // it.
    faulty.szOsFile = static_cast<int>(sizeof(FaultyFile)) + base->szOsFile;
    faulty.mxPathname = base->mxPathname;
    faulty.zName = "faulty";
    faulty.xOpen = x_open;
    faulty.xDelete = x_delete;
    faulty.xAccess = x_access;
    faulty.xFullPathname = x_full_pathname;
    faulty.xDlOpen = x_dl_open;
    faulty.xDlError = x_dl_error;
    faulty.xDlSym = x_dl_sym;
    faulty.xDlClose = x_dl_close;
    faulty.xRandomness = x_randomness;
    faulty.xSleep = x_sleep;
    faulty.xCurrentTime = x_current_time;
    faulty.xGetLastError = x_get_last_error;
    faulty.xCurrentTimeInt64 = x_current_time_int64;
    // The 1 makes it the default, so databases opened from now on without a VFS name use it.
    // Connections already open keep the VFS they have.
    sqlite3_vfs_register(&faulty, 1);
  });
}

// Counts start again at 0, so n is relative to this call: n = 1 fails the next operation of the
// kind. With n of 0 or less nothing is armed.
void faulty_vfs_arm(FaultOp op, int64_t n, int error, bool sticky) {
  faulty_vfs_reset_counts();
  fired = false;
  armed_error = error;
  armed_sticky = sticky;
  armed_n = n;
  // Stored last, so that if nothing was armed before, hit doesn't act on settings that are only
  // half written.
  armed_op = n > 0 ? static_cast<int>(op) : -1;
}

// The counts and the fired flag are left alone, so a test can still read them afterwards.
void faulty_vfs_disarm() {
  armed_op = -1;
  armed_n = 0;
  armed_sticky = false;
}

int64_t faulty_vfs_count(FaultOp op) { return counts[static_cast<int>(op)].load(); }

void faulty_vfs_reset_counts() {
  for (auto& c : counts) c = 0;
}

bool faulty_vfs_fired() { return fired.load(); }

void faulty_vfs_watch(sqlite3* db, const std::string& sql_start) {
  // Stops the old watch before its data changes; watching is set again only at the end, when the
  // names and the trace are in place.
  faulty_vfs_unwatch();
  {
    std::lock_guard<std::mutex> g(watch_mutex);
    watched_db = db;
    watched_sql = sql_start;
    const char* file = sqlite3_db_filename(db, "main");
    watched_file = file ? file : "";
  }
  running = nullptr;
  // A connection has one trace callback, so this replaces any that was set on db before.
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, on_trace, nullptr);
  watching = true;
}

void faulty_vfs_unwatch() {
  // The trace stays on the connection (which may be closed by now) and does
  // nothing until the next watch.
  watching = false;
  running = nullptr;
  std::lock_guard<std::mutex> g(watch_mutex);
  watched_db = nullptr;
}

}  // namespace testkit
