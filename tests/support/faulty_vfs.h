// A SQLite VFS over the default one that fails one chosen read, write or sync
// with a chosen error, so tests can walk a piece of work through every point
// where the disk can fail.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace testkit {

enum class FaultOp { read, write, sync, any };

// Registers the VFS as the default (once). Connections opened afterwards use it.
void faulty_vfs_install();

// Fails the nth (1-based) operation of the kind from now on with `error`
// (SQLITE_IOERR, SQLITE_FULL, ...), and every later one while `sticky` is set,
// as a disk that stays full would. n = 0 disarms.
void faulty_vfs_arm(FaultOp op, int64_t n, int error, bool sticky = false);
void faulty_vfs_disarm();

// Operations of each kind counted since the last arm or reset.
int64_t faulty_vfs_count(FaultOp op);
void faulty_vfs_reset_counts();
// True once the armed fault has fired.
bool faulty_vfs_fired();

// Narrows counting (and so the armed fault) to one statement of a connection:
// only operations on that connection's database files made while one of its
// statements whose text starts with `sql_start` runs count. As such a
// statement begins, the connection lets go of its cached pages, so that it
// reads the disk as it would the first time. Unwatch counts every operation
// again; it may come after the connection is closed.
void faulty_vfs_watch(sqlite3* db, const std::string& sql_start);
void faulty_vfs_unwatch();

}  // namespace testkit
