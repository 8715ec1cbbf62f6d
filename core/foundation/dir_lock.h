// Exclusive use of a data folder by one process at a time.
#pragma once

#include <string>

namespace ovc {

// An advisory lock on the file in-use.lock of a folder. The operating system
// drops it with the process, so a crash leaves nothing stale behind.
class DirLock {
 public:
  DirLock() = default;
  ~DirLock() { release(); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  // False when the file can't be opened or another process holds the lock;
  // held_elsewhere() then tells the two apart.
  bool acquire(const std::string& data_dir);
  void release();
  bool held() const { return fd_plus_one_ != 0; }
  // The last acquire failed because another open file holds the lock, not
  // because the lock file could not be opened or locked at all.
  bool held_elsewhere() const { return held_elsewhere_; }

 private:
  int fd_plus_one_ = 0;  // descriptor + 1; 0 while not held
  bool held_elsewhere_ = false;
};

}  // namespace ovc
