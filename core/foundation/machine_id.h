// Names this computer to the service, so that a session signed in on another
// computer can be told apart. Stable across launches, the same for every user
// account, and not revealing the system's own identifier.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovc {

// 48 characters of A-Z and 0-9.
std::string machine_id();

// The identifier derived from the system identifier text `uuid`.
std::string machine_id_for(std::string_view uuid);

// The system identifier from the first of `paths` that holds a usable one
// (not empty, not "uninitialized", at most 127 bytes), else "unknown".
std::string read_machine_uuid(const std::vector<std::string>& paths);

}  // namespace ovc
