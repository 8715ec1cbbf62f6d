/*
 * Keeps a data folder to one process by holding an exclusive flock on in-use.lock for as long as
 * its descriptor stays open; the file itself is left in place.
 */
#include "foundation/dir_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ovc {

bool DirLock::acquire(const std::string& data_dir) {
  // An object that already holds a lock gives it up first.
  release();
  held_elsewhere_ = false;
  std::string path = data_dir + "/in-use.lock";
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Taken before close, which may change errno.
    held_elsewhere_ = errno == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  fd_plus_one_ = fd + 1;
  return true;
}

void DirLock::release() {
  if (fd_plus_one_ == 0) return;
  ::close(fd_plus_one_ - 1);
  fd_plus_one_ = 0;
}

}  // namespace ovc
