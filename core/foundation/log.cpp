#include "foundation/log.h"

#include "foundation/dir_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace ovc {
namespace {

constexpr size_t kKeepDays = 14;

struct LogState {
  std::mutex mutex;
  std::string folder;  // empty until log_open
  FILE* file = nullptr;
  std::string date;  // of the open file
  std::string file_name;
#ifdef OVC_TEST_HOOKS
  std::function<std::int64_t()> clock;
#endif
};

// Never destroyed: threads may still log while the process exits.
LogState& state() {
  static LogState* s = new LogState;
  return *s;
}

std::int64_t now_us(LogState& s) {
#ifdef OVC_TEST_HOOKS
  if (s.clock) return s.clock();
#endif
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return std::int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void prune_nolock(LogState& s, const std::string& prefix, const std::string& suffix) {
  std::vector<DirEntry> entries;
  if (!list_dir(s.folder, entries)) return;
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    const std::string& n = e.name;
    if (e.is_dir || n.size() <= suffix.size() || n.compare(0, prefix.size(), prefix) != 0 ||
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  // A clock set back makes today's file sort before newer-named ones; it is
  // the one being written, so it stays whatever its name.
  size_t excess = names.size() > kKeepDays ? names.size() - kKeepDays : 0;
  for (size_t i = 0; i < names.size() && excess > 0; ++i) {
    if (s.file && names[i] == s.file_name) continue;
    ::unlink((s.folder + "/" + names[i]).c_str());
    --excess;
  }
}

}  // namespace

void log_open(const std::string& data_dir) {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  std::string folder = data_dir + "/logs";
  if (folder != s.folder && s.file) {
    std::fclose(s.file);
    s.file = nullptr;
    s.date.clear();
  }
  s.folder = folder;
  ::mkdir(s.folder.c_str(), 0700);
  prune_nolock(s, "ovc-", ".log");
}

void prune(const std::string& prefix, const std::string& suffix) {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  prune_nolock(s, prefix, suffix);
}

void log_line(const char* tag, std::string_view text) {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  if (s.folder.empty()) return;

  std::int64_t us = now_us(s);
  time_t secs = time_t(us / 1000000);
  int ms = int((us % 1000000) / 1000);
  if (ms < 0) ms = 0;
  tm lt{};
  localtime_r(&secs, &lt);
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", lt.tm_hour, lt.tm_min, lt.tm_sec, ms);

  if (!s.file || s.date != date) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.date = date;
    s.file_name = std::string("ovc-") + date + ".log";
    std::string path = s.folder + "/" + s.file_name;
    // "e": close-on-exec, so no program the core starts inherits the log.
    s.file = std::fopen(path.c_str(), "abe");
    if (s.file) prune_nolock(s, "ovc-", ".log");
  }
  if (!s.file) return;

  std::string line;
  line.reserve(text.size() + 32);
  line += clock;
  line += " [";
  if (tag) line += tag;
  line += "] ";
  line += text;
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += "\r\n";
  // One write per line, past any buffer: on a full disk a line is written
  // whole or not at all, so what is written after it starts a line of its own.
  const int fd = ::fileno(s.file);
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  if (done < line.size() && done > 0 && sized && ::ftruncate(fd, st.st_size) != 0) {
    // Nothing more to do: the next line will start mid-line, as before.
  }
}

#ifdef OVC_TEST_HOOKS
void log_set_clock(std::function<std::int64_t()> now_us_fn) {
  LogState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  s.clock = std::move(now_us_fn);
}
#endif

}  // namespace ovc
