// Where a Linux desktop mounts removable drives.
#include <pwd.h>
#include <unistd.h>

#include "foundation/volumes.h"

namespace ovc {
namespace {

std::vector<std::string>& volume_override() {
  static std::vector<std::string> folders;
  return folders;
}

// Kept apart from the list so that an empty override still counts as one.
bool volume_override_set = false;

}  // namespace

std::vector<std::string> volume_folders() {
  if (volume_override_set) return volume_override();
  std::string user;
  // Goes by the effective user id. Without a passwd entry for it, only /mnt/ is returned.
  if (const passwd* pw = getpwuid(geteuid())) user = pw->pw_name;
  std::vector<std::string> folders;
  if (!user.empty()) {
    folders.push_back("/media/" + user + "/");
    folders.push_back("/run/media/" + user + "/");
  }
  folders.push_back("/mnt/");
  return folders;
}

void set_volume_folders_for_testing(const std::vector<std::string>* folders) {
  volume_override_set = folders != nullptr;
  // Copies the list, so the caller's vector may go away afterwards.
  volume_override() = folders ? *folders : std::vector<std::string>{};
}

}  // namespace ovc
