// The update information parser's fuzz body: the file comes from the network.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/update_info.h"

namespace fuzz {

inline void require_update(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

inline void update_info_one_input(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ovc::UpdateInfo info;
  std::string err;
  if (ovc::parse_latest(text, info, &err)) {
    // What the download relies on whenever a file is accepted.
    require_update(info.version >= 1, "version");
    // Comparing from position 0 can't throw, and a url shorter than eight characters simply
    // compares unequal, so no length check is needed first.
    require_update(info.url.compare(0, 8, "https://") == 0, "https url");
    require_update(info.sha256.size() == 64, "sha256");
    require_update(info.page.compare(0, 8, "https://") == 0, "https page");
    require_update(!info.display.empty(), "display");
    require_update(err.empty(), "no reason on success");
  } else {
    // A refusal must give one of exactly these three reasons; a new reason in the parser has to be
    // added here too, or the fuzzer aborts on it.
    require_update(err == "no version" || err == "no https url" || err == "no sha256", "reason");
  }
  // This stands outside the branches, so notes collected before a refusal are held to the same
  // rule.
  for (const std::string& note : info.notes) require_update(!note.empty(), "empty note");

  int32_t v = ovc::version_number(text);
  require_update(v >= 0, "version number sign");
  if (v > 0 && v < INT32_MAX) {
    // Splits the number back into its parts: 12345 becomes "12.3.45", which must read as 12345
    // again.
    std::string again = std::to_string(v / 1000) + "." + std::to_string(v / 100 % 10) + "." +
                        std::to_string(v % 100);
    require_update(ovc::version_number(again) == v, "version number round trip");
  }
  require_update(ovc::trim(text).size() <= size, "trim");
}

}  // namespace fuzz
