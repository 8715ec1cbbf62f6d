// The daily log: one file a day under <data folder>/logs, newest 14 kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ovc {

// Sets the logs folder (creating it) and prunes old days. Lines written
// before this are dropped.
void log_open(const std::string& data_dir);

// One line "HH:MM:SS.mmm [tag] text" ending in CR LF, flushed at once. Line
// breaks anywhere in the line become spaces. Any thread may call it.
void log_line(const char* tag, std::string_view text);

// Deletes the oldest files of the logs folder whose names begin with prefix
// and end with suffix until 14 remain. The file open for today is never one
// of those deleted.
void prune(const std::string& prefix, const std::string& suffix);

#ifdef OVC_TEST_HOOKS
// Replaces the clock of the log (microseconds since 1970); an empty function
// restores the real one.
void log_set_clock(std::function<std::int64_t()> now_us);
#endif

}  // namespace ovc
