// Keeps the library and the song list on the service current without the DJ:
// folder changes lead to a rescan once they settle, the folders are rescanned
// periodically, a damaged song list is rebuilt, and the list is uploaded when
// it changed, unless it suddenly shrank.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "foundation/clock.h"
#include "foundation/test_hooks.h"
#include "foundation/watcher.h"
#include "library/formats.h"
#include "library/songdb.h"

namespace ovc {
namespace {

constexpr std::int64_t kWatchedInterval = 6LL * 3600 * 1000;
constexpr std::int64_t kUnwatchedInterval = 30LL * 60 * 1000;
constexpr std::int64_t kQuietMs = 30'000;
constexpr std::int64_t kLongestWaitMs = 300'000;
constexpr std::int64_t kRescanGapMs = 300'000;
// Below this many songs a shrink is too small to say anything.
constexpr long long kShrinkFloor = 200;

// Working folders of DJ software and of file systems: what happens there says
// nothing about the songs.
constexpr std::string_view kIgnored[] = {
    "\\_serato_\\", "\\_serato_backup\\", "\\virtualdj\\", "\\$recycle.bin\\", "\\system volume information\\",
    "/_serato_/",   "/_serato_backup/",   "/virtualdj/",   "/.trashes/",      "/.trash/",
    "/.spotlight-v100/", "/.fseventsd/", "/.documentrevisions-v100/",
};

// The loop's clocks, which the tests may replace.
std::int64_t loop_ms() {
#ifdef OVC_TEST_HOOKS
  if (auto hook = test_hooks::auto_loop().steady_ms) return hook();
#endif
  return steady_ms();
}

std::int64_t loop_unix_s() {
#ifdef OVC_TEST_HOOKS
  if (auto hook = test_hooks::auto_loop().unix_s) return hook();
#endif
  return unix_seconds();
}

// One second, cut short when the engine stops so shutdown doesn't wait.
void pause_between_ticks(const std::atomic<bool>& stop) {
#ifdef OVC_TEST_HOOKS
  if (auto hook = test_hooks::auto_loop().pause) {
    hook();
    return;
  }
#endif
  for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_media_extension(std::string_view ext) {
  if (ext == ".cdg") return true;
  for (const MediaFormat& f : media_formats())
    for (std::string_view e : f.extensions)
      if (e == ext) return true;
  return false;
}

// Leading decimal digits; none count as 0, and too many stop at the largest
// value rather than wrapping.
long long leading_decimal(const std::string& s) {
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    const int d = c - '0';
    if (v > (std::numeric_limits<long long>::max() - d) / 10) return std::numeric_limits<long long>::max();
    v = v * 10 + d;
  }
  return v;
}

bool song_db_has_songs(App& a) {
  std::lock_guard<std::mutex> g(a.db_mutex);
  if (!a.song_db) return false;
  return songdb_has_songs(a.song_db);
}

}  // namespace

void App::on_folder_change(const std::string& path) {
  const std::string lower = ascii_lower(path);
  const std::string probe = lower + "/";
  for (std::string_view pattern : kIgnored)
    if (probe.find(pattern) != std::string::npos) return;

  bool counts = false;
  const size_t dot = lower.rfind('.');
  const size_t sep = lower.find_last_of("/\\");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep))
    counts = is_media_extension(std::string_view(lower).substr(dot));
  if (!counts) {
    struct stat st {};
    counts = ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
  }
  if (!counts) return;

  const std::int64_t t = loop_ms();
  std::int64_t none = 0;
  first_change_ms.compare_exchange_strong(none, t);
  last_change_ms = t;
}

void App::auto_loop() {
  if (stop_requested) return;

  std::shared_ptr<FolderWatcher> w = watcher;
#ifdef OVC_TEST_HOOKS
  if (auto hooked = test_hooks::auto_loop().watcher) w = hooked;
#endif
  std::int64_t last_scan_ms = loop_ms() - kRescanGapMs;
  std::string roots_key(1, '\x01');

  while (!stop_requested) {
    const bool gate = index_condition();
    const bool watching = setting(settings::kAutoUpdate) != "0";
    const std::vector<std::string> roots = folder_roots(nullptr);

    std::string key;
    if (gate && watching)
      for (const std::string& r : roots) key += r + "\n";
    if (key != roots_key) {
      roots_key = key;
      if (w) w->set_roots(gate && watching ? roots : std::vector<std::string>{});
    }

    if (gate) {
      if (songlist_damaged && !roots.empty() && !indexing && !uploading) {
        songlist_damaged = false;
        empty_check_pending = false;
        emit_message("Your song list was damaged, so it's being rebuilt from your music folders.");
        index_start(false, false);
      }

      if (watching && !roots.empty()) {
        // Asked every tick: the watcher can lose its watches later on, and
        // from then on only the shorter interval finds the changes.
        const std::int64_t interval = w && w->supported() ? kWatchedInterval : kUnwatchedInterval;
        bool populated = false;
        // Deferred while an upload runs, which would keep this rescan from
        // starting and so lose it for the whole run. A pass that runs or ran
        // in this run has walked the folders already or is walking them: the
        // check is used up, and restarting that pass would only throw its
        // reading away.
        if (!uploading && empty_check_pending.exchange(false))
          populated = !indexing && !indexed_since_start && song_db_has_songs(*this);
        const std::int64_t now = loop_ms();
        const std::int64_t since = now - last_scan_ms;
        const std::int64_t first = first_change_ms;
        const bool settled = first != 0 &&
                             (now - last_change_ms >= kQuietMs || now - first >= kLongestWaitMs) &&
                             since >= kRescanGapMs;
        if (populated && !uploading) {
          first_change_ms = 0;
          index_start(false, true, true);
        } else if (!uploading && !indexing && (since >= interval || settled)) {
          last_scan_ms = now;
          first_change_ms = 0;
          index_start(false, true);
        }
      }

      if (!indexing && !uploading && upload_check_requested.exchange(false)) {
        std::int64_t due = 0;
        std::string sig;
        long long count = 0;
        if (setting(settings::kAutoUpload) != "0" && library_signature(sig, count) && count > 0) {
          const long long prev = leading_decimal(setting(settings::kUploadSongs));
          if (sig == setting(settings::kUploadSig) && !server_list_differs) {
            due = 0;
          } else if (sig == setting(settings::kUploadHeldSig)) {
            due = 0;
          } else if (prev >= kShrinkFloor && count < prev / 2) {
            set_setting(settings::kUploadHeldSig, sig);
            emit_message("Your song list went from " + std::to_string(prev) + " to " + std::to_string(count) +
                         " songs, so it wasn't uploaded automatically. If that's right, upload it from Settings.");
          } else {
            due = std::max<std::int64_t>(loop_unix_s(), leading_decimal(setting(settings::kUploadNotBefore)));
          }
        }
        if (upload_due.exchange(due) != due) emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
      }

      const std::int64_t due = upload_due;
      if (due != 0 && loop_unix_s() >= due && !indexing && !uploading) {
        bool online;
        {
          std::lock_guard<std::mutex> g(state_mutex);
          online = connected;
        }
        if (online) upload_start(true);
      }
    }

    pause_between_ticks(stop_requested);
  }
}

}  // namespace ovc
