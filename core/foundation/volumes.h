// Where removable drives are mounted.
#pragma once

#include <string>
#include <vector>

namespace ovc {

// The folders whose sub-folders are drives, each ending in "/":
// /media/<user>/, /run/media/<user>/ and /mnt/.
std::vector<std::string> volume_folders();

// Replaces the list (tests point it at temporary folders); null restores it.
void set_volume_folders_for_testing(const std::vector<std::string>* folders);

}  // namespace ovc
