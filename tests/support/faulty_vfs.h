// A SQLite VFS over the default one that fails one chosen read, write or sync
// with a chosen error, so tests can walk a piece of work through every point
// where the disk can fail.
#pragma once

#include <cstdint>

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

}  // namespace testkit
