// Reading folders the way the scan sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovc {

struct DirEntry {
  std::string name;    // inside the folder, no path
  bool is_dir = false; // the entry itself is a folder; a link to one is not
  // Neither indexed nor entered: a link, anything but a folder or regular
  // file, or a hidden name.
  bool skip = false;
  uint64_t size = 0;
  int64_t mtime = 0;   // whole seconds since 1970
};

// False when the folder cannot be opened; `out` is emptied first either way.
// Entries come in the file system's order; entries that vanish while being
// examined are left out.
bool list_dir(const std::string& path, std::vector<DirEntry>& out);

// True when `path` is a folder, following links.
bool dir_exists(const std::string& path);

}  // namespace ovc
