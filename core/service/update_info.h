// The maker's update information file: what the newest release is and where
// its package lies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovc {

struct UpdateInfo {
  int32_t version = 0;  // build number, see version_number
  std::string display;  // version text shown to the DJ
  std::string url;      // package address, always https
  std::string sha256;   // 64 lower-case hex digits
  std::string page;     // what's-new page
  uint64_t size = 0;    // package size in bytes; 0 when unknown
  std::vector<std::string> notes;
};

// Fills `info` from the body of the information file. False, with "no
// version", "no https url" or "no sha256" in `err`, when the file lacks what a
// safe download needs; `info` must not be used then.
bool parse_latest(std::string_view text, UpdateInfo& info, std::string* err = nullptr);

// "major.minor.patch" as major * 1000 + minor * 100 + patch; 0 when the text
// is not such a version (minor above 9 or patch above 99 included).
int32_t version_number(std::string_view text);

// `text` without leading and trailing spaces, tabs, CR, LF, VT and FF.
std::string trim(std::string_view text);

}  // namespace ovc
