// Index passes on a worker thread of their own: a scan of the music folders
// followed by a read pass, restarted, paused and resumed on request.
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "engine/app.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/test_hooks.h"
#include "foundation/text.h"
#include "foundation/thread_priority.h"
#include "library/formats.h"
#include "library/read_pass.h"
#include "library/scan.h"
#include "library/songdb.h"

namespace ovc {

namespace {

struct ReaderStep {
  int version;
  std::vector<std::string> extensions;
};

// Each step names the extensions that its reader version reads better than
// the versions before it; songs of those kinds are read again once.
const std::vector<ReaderStep>& reader_steps() {
  // Keep the highest version last, because reread_for_reader_version takes the last step as the
  // current version.
  static const std::vector<ReaderStep> steps = {
      {2, {".wma", ".wmv", ".asf", ".mkv", ".webm", ".avi", ".flv", ".mpg", ".mpeg", ".vob", ".ts", ".m2ts", ".aac",
           ".ac3"}},
  };
  return steps;
}

std::string scan_event_json(bool automatic, const IndexEvent& ev) {
  return JsonObject()
      .flag("auto", automatic)
      .flag("done", ev.kind == 1)
      .text("folder", ev.folder)
      .num("music", ev.music)
      .num("karaoke", ev.karaoke)
      .num("video", ev.video)
      .take();
}

std::string read_event_json(bool automatic, const IndexEvent& ev) {
  return JsonObject()
      .flag("auto", automatic)
      .flag("done", ev.kind == 3)
      .num("remaining", ev.remaining)
      .num("total", ev.total)
      .num("eta", static_cast<long long>(ev.eta_s))
      .take();
}

// Accepts a number only when nothing follows it: "2" gives 2, "2x" and the empty text give 0. For
// the reader version, 0 makes each step count as new.
int decimal_or_zero(const std::string& s) {
  if (s.empty()) return 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0') return 0;
  return static_cast<int>(v);
}

}  // namespace

bool App::index_condition() {
  return service_usable();
}

// The caller must have switched indexing from false to true first. Both failure paths switch it
// back, or later starts would take the worker for running.
bool App::start_index_worker(bool scan, bool retry_unreadable) {
  std::lock_guard<std::mutex> g(index_thread_mutex);
  // Shutdown joins the worker under the same mutex: once it has begun, no new
  // worker may appear behind its back.
  if (stop_requested) {
    indexing = false;
    return false;
  }
  // A finished thread stays joinable until it is joined, and assigning a new one over it would
  // terminate the process. The worker can get here itself when an event callback starts a pass on
  // its thread; joining itself would fail, so it detaches.
  if (index_thread.joinable()) {
    if (index_thread.get_id() == std::this_thread::get_id()) index_thread.detach();
    else index_thread.join();
  }
  index_rerun = false;
  // Tells auto_loop that this run has had a pass, so its pending check of the song list starts no
  // further one.
  indexed_since_start = true;
  try {
#ifdef OVC_TEST_HOOKS
    if (test_hooks::take_thread_start_failure())
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
#endif
    index_thread = std::thread([this, scan, retry_unreadable] { index_worker(scan, retry_unreadable); });
  } catch (const std::system_error& e) {
    indexing = false;
    log_line("index", std::string("can't start the index worker: ") + e.what());
    return false;
  }
  return true;
}

bool App::index_start(bool retry_unreadable, bool automatic, bool only_when_idle) {
  if (!index_condition() || stop_requested) return false;
  bool idle = false;
  // Only one thread can switch indexing from false to true, so of two simultaneous starts one
  // creates the worker and the other asks it for a rerun.
  const bool claimed = indexing.compare_exchange_strong(idle, true);
  if (!claimed && only_when_idle) return false;
  auto_pass = automatic;
  // A manual start scans the folders anyway, so the changes waiting for auto_loop are dropped
  // instead of causing another rescan.
  if (!automatic) first_change_ms = 0;

  if (!claimed) {
    // The rerun is queued before the abort, so a worker leaving the aborted pass finds it. The
    // pause is lifted because index_pass would otherwise begin the new pass paused.
    index_rerun = true;
    index_paused = false;
    index_control = kIndexAbort;
    return true;
  }
  if (!start_index_worker(true, retry_unreadable)) return false;
  emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
  return true;
}

void App::index_pause(bool paused) {
  // After shutdown began its abort must stand.
  if (stop_requested) return;
  // The flag outlasts the pass, and index_pass derives the control value from it when the next one
  // begins. The control value acts on a pass already running.
  index_paused = paused;
  index_control = paused ? kIndexPause : kIndexRun;
}

void App::resume_reading() {
  if (!index_condition() || stop_requested) return;
  if (!indexing) {
    bool waiting = false;
    {
      std::lock_guard<std::mutex> g(db_mutex);
      if (song_db) waiting = songdb_has_unread(song_db);
    }
    bool idle = false;
    // Unread songs alone need no folder walk, so this worker starts with scan off. The claim can
    // still fail if another start came in since the test above.
    if (waiting && indexing.compare_exchange_strong(idle, true)) start_index_worker(false, false);
  }
  // Leaves a pause requested through index_pause in force.
  if (indexing && !index_paused) index_control = kIndexRun;
}

// Runs the requested pass, then a full scan for each rerun queued meanwhile. Several requests
// during one pass collapse into a single rerun, since they share one flag.
void App::index_worker(bool scan, bool retry_unreadable) {
  set_background_priority();
  index_pass(scan, retry_unreadable);
  for (;;) {
    while (!stop_requested && index_rerun.exchange(false)) index_pass(true, false);
    indexing = false;
    // auto_loop takes this flag only while indexing is false, and then decides whether the changed
    // list is due for upload.
    upload_check_requested = true;
    emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
    // A start that saw this worker still running only set index_rerun; take it
    // up here unless another start has already claimed the worker.
    if (stop_requested || !index_rerun) break;
    bool idle = false;
    // If another start holds the claim, leave at once: start_index_worker joins this thread before
    // it creates the next.
    if (!indexing.compare_exchange_strong(idle, true)) break;
  }
}

void App::index_pass(bool scan, bool retry_unreadable) {
  std::vector<std::string> skipped;
  const std::vector<std::string> roots = folder_roots(&skipped);
  for (const auto& text : skipped) emit_message(text);

  const IndexFormats formats = IndexFormats::parse(setting(settings::kFormats));

  // Replaces the abort that ended the previous pass, which would otherwise stop this one too.
  // Stopping is tested first so that it wins over a pause.
  if (stop_requested) index_control = kIndexAbort;
  else if (index_paused) index_control = kIndexPause;
  else index_control = kIndexRun;

  // The pass works on a connection of its own, not on song_db, and closes it at the end. If it
  // can't be opened, neither scanning nor reading takes place.
  sqlite3* db = songdb_open(songlist_path(), nullptr);
  if (!db) return;

  if (scan && !roots.empty()) {
    const std::vector<std::string> walk = relocate_missing_roots(db, roots);
    if (!walk.empty() && index_control != kIndexAbort) {
      const ScanResult r = index_scan(
          db, walk, formats, retry_unreadable,
          [this](const IndexEvent& ev) { emit(OVC_EVENT_SCAN, scan_event_json(auto_pass, ev)); }, nullptr);
      // Automatic passes recur on their own and would repeat this message while a drive stays
      // offline.
      if (!auto_pass)
        for (const auto& missing : r.missing_roots) emit_message("Folder not found (drive offline?): " + missing);
    }
  }

  ProbeOptions options;
  options.tags_in_zips = setting(settings::kTagsInZips) == "1";
  // Reading follows even when the scan was skipped. It gets the address of index_control, so a
  // pause or abort stored during the pass can reach it.
  index_read(
      db, options, [this](const IndexEvent& ev) { emit(OVC_EVENT_READ, read_event_json(auto_pass, ev)); },
      &index_control);
  sqlite3_close(db);
}

void App::reread_for_reader_version() {
  const int current = reader_steps().back().version;
  const int stored = decimal_or_zero(setting(settings::kReaderVersion));
  std::lock_guard<std::mutex> g(db_mutex);
  if (stored >= current || !song_db) return;

  std::vector<std::string> extensions;
  // Collects the extensions of each step above the stored version, so a library several versions
  // behind catches up in one go. With 1 stored, step 2 is included; with 2 stored, the function
  // has already returned.
  for (const auto& step : reader_steps())
    if (step.version > stored) extensions.insert(extensions.end(), step.extensions.begin(), step.extensions.end());

  const long long marked = songdb_mark_for_reading(song_db, extensions);
  if (marked < 0) {
    // The version stays, so the next start tries again.
    log_line("index", "reader version " + std::to_string(stored) + " -> " + std::to_string(current) +
                          ": couldn't mark the songs to read again");
    return;
  }
  log_line("index", "reader version " + std::to_string(stored) + " -> " + std::to_string(current) + ": " +
                        std::to_string(marked) + " songs to read again");

  // Stored only after the marking succeeded. If storing fails, the old version remains and a later
  // call marks the songs again.
  if (app_db && !set_setting_nolock(settings::kReaderVersion.key, std::to_string(current)))
    log_line("index", "couldn't store the reader version");
}

}  // namespace ovc
