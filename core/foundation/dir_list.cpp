#include "foundation/dir_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovc {

bool list_dir(const std::string& path, std::vector<DirEntry>& out) {
  out.clear();
  // O_NONBLOCK: a FIFO swapped in for the folder must not hang the opener;
  // O_DIRECTORY refuses it anyway.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (struct dirent* d = ::readdir(dir)) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    // d_type is DT_UNKNOWN on some file systems (XFS without ftype, some
    // network mounts), so the type always comes from the entry's own status.
    struct stat st;
    if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirEntry e;
    e.name = n;
    e.is_dir = S_ISDIR(st.st_mode);
    e.skip = !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) || n[0] == '.';
    e.size = static_cast<uint64_t>(st.st_size);
    e.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    out.push_back(std::move(e));
  }
  ::closedir(dir);
  return true;
}

bool dir_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ovc
