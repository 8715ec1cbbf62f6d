// Refusing folders that are not music.
#pragma once

#include <string>

namespace ovc {

// Empty when the folder may be a music folder, otherwise the sentence shown
// to the DJ.
std::string system_folder_reason(const std::string& path);

}  // namespace ovc
