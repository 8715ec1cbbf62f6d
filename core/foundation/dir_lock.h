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

  // False when the file can't be opened or another process holds the lock.
  bool acquire(const std::string& data_dir);
  void release();
  bool held() const { return fd_plus_one_ != 0; }
  // After a failed acquire: true when another holder was the reason, false
  // when the lock file could not be opened at all.
  bool busy() const { return busy_; }

 private:
  int fd_plus_one_ = 0;  // descriptor + 1; 0 while not held
  bool busy_ = false;
};

}  // namespace ovc
