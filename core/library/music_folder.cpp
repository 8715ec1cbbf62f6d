#include "library/music_folder.h"

#include <string_view>

namespace ovc {

std::string system_folder_reason(const std::string& path) {
  std::string p = path;
  while (p.size() >= 2 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p == "/") return "That's the whole startup disk. Choose the folders your music is in instead.";
  // Many systems mount a user's drives in /run/media/<user>/: those are
  // music folders like any other, while the rest of /run is not.
  static constexpr std::string_view kRemovable = "/run/media/";
  if (p.size() > kRemovable.size() && p.compare(0, kRemovable.size(), kRemovable) == 0) return {};
  // The first nine are the other desktop's; the rest are Linux's own
  // kernel, device and boot trees.
  static const char* const kPrefixes[] = {
      "/System", "/Library", "/Applications", "/usr",  "/bin",  "/sbin",
      "/etc",    "/private", "/opt",          "/proc", "/sys",  "/dev",
      "/run",    "/boot",    "/lib",          "/lib32", "/lib64", "/libx32"};
  for (const char* prefix : kPrefixes) {
    std::string_view pre(prefix);
    if (p.size() < pre.size() || p.compare(0, pre.size(), pre) != 0) continue;
    if (p.size() == pre.size() || p[pre.size()] == '/' || p[pre.size()] == '\\')
      return "That's a system folder, not music.";
  }
  return {};
}

}  // namespace ovc
