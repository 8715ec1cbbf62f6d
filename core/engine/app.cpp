#include "engine/app.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "foundation/crash.h"
#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/secure_store.h"
#include "foundation/watcher.h"
#include "library/songdb.h"
#include "library/songdb_search.h"
#include "service/tunedeck_client.h"

namespace ovc {
namespace {

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A list this program wrote: an SQLite file in WAL mode, which opening it
// for use leaves as it is (a list in the older journal mode is rewritten in
// its header when it is switched over).
bool kept_in_wal_mode(const std::string& path) {
  unsigned char head[20] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0 && head[18] == 2 && head[19] == 2;
}

long long file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

App& app() {
  static App* a = new App;
  return *a;
}

App::~App() { dir_lock.release(); }

std::string App::songlist_file() const { return data_dir + "/songlist.db"; }

std::string App::songlist_path() const {
  await_songlist_check();
  return songlist_file();
}

void App::await_songlist_check() const {
  std::unique_lock<std::mutex> g(check_mutex);
  check_cv.wait(g, [this] { return songlist_checked; });
}

void App::finish_songlist_check() {
  {
    std::lock_guard<std::mutex> g(check_mutex);
    songlist_checked = true;
  }
  check_cv.notify_all();
}

void App::move_songlist_aside(const std::string& songlist) {
  const std::string damaged = data_dir + "/songlist.damaged.db";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    ::unlink((damaged + suffix).c_str());
    std::rename((songlist + suffix).c_str(), (damaged + suffix).c_str());
  }
  log_line("start", "song list damaged, moved aside to " + damaged);
  songlist_damaged = true;
}

sqlite3* App::open_song_db(const std::string& songlist) {
  std::string error;
  sqlite3* db = songdb_open(songlist, &error);
  if (!db) log_line("start", "can't open the song list: " + error);
  // Without the ranking function every search fails at preparation and
  // answers "[]", which is the right answer for a library without FTS5.
  if (db) register_early_match(db);
  tune_search_connection(db);
  return db;
}

// The check of a large list, on a thread of its own: until it is over the
// list is only read through the engine's connection (a damaged one answers
// nothing), and whoever opens the file waits for it. A damaged list is then
// moved aside and replaced by an empty one under the database lock, after
// which reading resumes and the automatic passes start, as they would have
// at start.
void App::check_songlist_late(const std::string& songlist) {
  if (songdb_is_damaged(songlist)) {
    std::lock_guard<std::mutex> g(db_mutex);
    if (song_db) sqlite3_close_v2(song_db);
    song_db = nullptr;
    move_songlist_aside(songlist);
    song_db = open_song_db(songlist);
  }
  finish_songlist_check();
  if (stop_requested) return;
  try {
    auto_thread = std::thread([this] { auto_loop(); });
  } catch (const std::system_error& e) {
    log_line("start", std::string("can't start a thread: ") + e.what());
  }
  resume_reading();
}

bool App::start(const std::string& dir, EventFn cb) {
  std::lock_guard<std::recursive_mutex> life(lifecycle_mutex);
  folder_in_use = false;
  // A second start while running would take a second set of threads and
  // connections; one engine runs one data folder.
  if (started) return false;
  // What an earlier failed start left open goes first.
  if (dir_lock.held()) close_databases();

  std::string d = dir;
  while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  // Nothing sensible lives at an empty path: "" would put the data in the
  // working folder and "/" the root.
  if (d.empty()) return false;
  data_dir = d;
  {
    std::lock_guard<std::mutex> g(callback_mutex);
    callback = std::move(cb);
  }

  ::mkdir(data_dir.c_str(), 0700);
  bool locked = dir_lock.acquire(data_dir);
  // Only another holder means the program runs already; a lock file that
  // can't be made is an ordinary failure.
  folder_in_use = !locked && dir_lock.held_elsewhere();
  if (!locked) return false;

  log_open(data_dir);
  crash_install(data_dir);
  log_line("start", "data folder " + data_dir);
  ::mkdir((data_dir + "/selfies").c_str(), 0700);

  {
    std::lock_guard<std::mutex> g(state_mutex);
    connected = false;
    problem = Problem::none;
  }
  // The saved session's key is in the keyring, which answers slowly: the
  // session is read while the databases open, and this thread gets the
  // cipher and the MAC ready meanwhile.
  std::thread session_reader;
  try {
    session_reader = std::thread([this] { load_session(); });
  } catch (const std::system_error&) {
    load_session();
  }
  // A start that fails holds no session, as when it failed before reading it.
  struct JoinOnReturn {
    App& app;
    std::thread& t;
    ~JoinOnReturn() {
      if (t.joinable()) t.join();
      if (!app.started) app.forget_session();
    }
  } session_read{*this, session_reader};
  secure_prepare();

  if (!open_app_db()) return false;

  const std::string songlist = songlist_file();
  const std::string legacy = data_dir + "\\songlist.db";
  if (file_exists(legacy) && !file_exists(songlist)) {
    for (const char* suffix : {"", "-wal", "-shm"})
      std::rename((legacy + suffix).c_str(), (songlist + suffix).c_str());
    log_line("start", "song list moved into the data folder: " + songlist);
  }

  // The full check reads every page of the list: for a large one this
  // program wrote, it runs after start has returned.
  const bool check_late = file_size(songlist) >= kLateCheckBytes && kept_in_wal_mode(songlist);
  if (!check_late && songdb_is_damaged(songlist)) move_songlist_aside(songlist);

  {
    sqlite3* db = open_song_db(songlist);
    std::lock_guard<std::mutex> g(db_mutex);
    song_db = db;
    if (!db) return false;
  }

  reread_for_reader_version();

  if (session_reader.joinable()) session_reader.join();

  stop_requested = false;
  // The engine object outlives a shutdown: each run checks the library once
  // and decides the automatic upload once.
  empty_check_pending = true;
  indexed_since_start = false;
  upload_check_requested = true;
  started = true;
  if (check_late) {
    std::lock_guard<std::mutex> g(check_mutex);
    songlist_checked = false;
  }
  try {
    poll_thread = std::thread([this] { poll_loop(); });
    watcher = FolderWatcher::create([this](const std::string& path) { on_folder_change(path); });
    if (!check_late) auto_thread = std::thread([this] { auto_loop(); });
    avatar_thread = std::thread([this] { avatar_loop(); });
    update_thread = std::thread([this] { update_loop(); });
    if (check_late) check_thread = std::thread([this, songlist] { check_songlist_late(songlist); });
  } catch (const std::system_error& e) {
    // Without all of its threads the engine would be half alive; stop what
    // runs and report the start as failed.
    log_line("start", std::string("can't start a thread: ") + e.what());
    finish_songlist_check();
    shutdown();
    return false;
  }

  if (!check_late) resume_reading();
  return true;
}

void App::shutdown() {
  std::lock_guard<std::recursive_mutex> life(lifecycle_mutex);
  if (!started && !dir_lock.held()) return;
  log_line("stop", "shutting down");

  {
    // Changed under both mutexes so that a loop between its check of the flag
    // and its wait can't miss the wake-up.
    std::scoped_lock g(avatar_mutex, update_mutex);
    stop_requested = true;
  }
  index_control = kIndexAbort;

  // It may start the automatic passes and a read, joined below.
  if (check_thread.joinable()) check_thread.join();
  if (poll_thread.joinable()) poll_thread.join();
  if (auto_thread.joinable()) auto_thread.join();

  {
    std::lock_guard<std::mutex> g(update_mutex);
    update_cv.notify_all();
  }
  if (update_thread.joinable()) update_thread.join();

  watcher.reset();

  {
    std::lock_guard<std::mutex> g(avatar_mutex);
    avatar_cv.notify_all();
  }
  if (avatar_thread.joinable()) avatar_thread.join();

  {
    std::lock_guard<std::mutex> g(index_thread_mutex);
    if (index_thread.joinable()) index_thread.join();
  }
  {
    std::lock_guard<std::mutex> g(upload_thread_mutex);
    if (upload_thread.joinable()) upload_thread.join();
  }

  reset_karaoke_on_service();
  close_databases();
  // The caller's thread gets its own alternate signal stack back; when
  // shutdown runs on another thread, the starting thread's end does it.
  crash_restore_thread_stack();
  // The application may free what the callback reaches once this returns.
  clear_callback();
  started = false;
}

// Guests stop seeing a rotation that no one runs any more.
void App::reset_karaoke_on_service() {
  TunedeckClient client(true);
  {
    std::lock_guard<std::mutex> g(state_mutex);
    if (!service_usable_nolock() || !connected) return;
    client = service_client_nolock();
  }
  // The stop flag is set by now: this one call must go out all the same. The
  // application is quitting, so a service that does not answer must not hold
  // it for the 30 s of an ordinary call.
  client.http.stop = nullptr;
  client.call_seconds = 3;
  client.reset_karaoke();
}

void App::close_databases() {
  std::lock_guard<std::mutex> g(db_mutex);
  if (song_db) sqlite3_close_v2(song_db);
  song_db = nullptr;
  if (app_db) sqlite3_close_v2(app_db);
  app_db = nullptr;
  dir_lock.release();
}

}  // namespace ovc
