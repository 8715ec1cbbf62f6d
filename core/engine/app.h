// The engine object: the one App of the process owns the data folder, both
// databases, the session and connection state, every worker thread, the
// folder watcher, the picture queue and the update state.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/settings.h"
#include "foundation/dir_lock.h"
#include "library/index_event.h"
#include "ovc.h"
#include "service/session.h"

struct sqlite3;

namespace ovc {

class FolderWatcher;
class TunedeckClient;
struct ApiResult;
struct RequestList;

// The engine's event function: (event code, one of OvcEvent, JSON text).
using EventFn = std::function<void(int, const std::string&)>;

class App {
 public:
  using Session = ovc::Session;

  struct AvatarJob {
    std::string guest_id;
    std::string name;
    bool force = false;
  };

  App() = default;
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- start and shutdown (app.cpp) ----
  bool start(const std::string& data_dir, EventFn callback);
  void shutdown();
  // The song list's path for opening it: waits until the start's check of
  // the file is over, so no one opens a damaged list before it is moved aside.
  std::string songlist_path() const;
  // Returns once the start's check of the song list is over.
  void await_songlist_check() const;
  // Song lists from this size on are checked after start has returned.
  static constexpr long long kLateCheckBytes = 4ll << 20;
  std::string songlist_file() const;
  sqlite3* open_song_db(const std::string& songlist);
  void move_songlist_aside(const std::string& songlist);
  void check_songlist_late(const std::string& songlist);
  void finish_songlist_check();

  // ---- ovc.db and settings (app_db.cpp) ----
  // A setting's stored value, or def when none is stored.
  std::string setting(const std::string& key, const std::string& def);
  void set_setting(const std::string& key, const std::string& value);
  // The same for the core's own settings, with the fallback they stand for.
  std::string setting(const Setting& s) { return setting(s.key, s.fallback); }
  void set_setting(const Setting& s, const std::string& value) { set_setting(std::string(s.key), value); }
  // The stored value alone ("" when none), to tell whether a value is stored.
  std::string stored_setting(const Setting& s) { return setting(s.key, ""); }
  // With db_mutex held.
  std::string setting_nolock(const std::string& key, const std::string& def);
  bool set_setting_nolock(const std::string& key, const std::string& value);

  // ---- events, state and problems (events.cpp) ----
  // Logs the event by its code's rule, then calls the callback.
  void emit(int code, const std::string& json);
  // Builds the payload and emits it while holding the ordering lock of the
  // code, so a payload built before a change never reaches the callback after
  // the event of that change. Use it for every payload that is a snapshot.
  void emit_built(int code, const std::function<std::string()>& build);
  // Calls the callback without logging (the queue event 7).
  void deliver(int code, const std::string& json);
  void deliver_built(int code, const std::function<std::string()>& build);
  // Event 6, {"message":...}, logged with the tag "message".
  void emit_message(const std::string& text);
  std::string state_json();
  void set_problem(Problem code, const std::string& message);
  void server_trouble(const std::string& text);

  // ---- sign-in session (service/session.cpp) ----
  // The session's part of the engine: it holds the token, signs in again,
  // keeps session.dat and makes every protocol client.
  //
  // Whether the service may be used: signed in, and this program version not
  // refused. The _nolock form expects state_mutex held.
  bool service_usable();
  bool service_usable_nolock() const;
  // A protocol client for the session held now, ended early by shutdown.
  TunedeckClient service_client();
  TunedeckClient service_client_nolock();
  // A protocol client for signing in at the test or the production server.
  TunedeckClient sign_in_client(bool dev);
  std::string login(const std::string& user, const std::string& password, bool dev, bool remember);
  void logout();
  std::string take_over();
  int relogin(const std::string& token_used);
  void use_current_session(TunedeckClient& client);
  void server_ok(int status);
  void load_session();
  // Drops the session held, as a start that failed leaves none.
  void forget_session();
  void save_session_nolock();
  std::string session_path() const;
  // Makes one service call with the session's token inside the re-sign-in
  // pattern: a refused token leads to one new sign-in and one repeat; refusals
  // become problems, and failures carry the text shown to the DJ.
  ApiResult call_service(TunedeckClient& client, const std::function<ApiResult()>& call);

  // ---- poll loop (service/poll.cpp) ----
  void poll_loop();
  std::string singers_param();

  // ---- song-list upload (service/upload.cpp) ----
  bool upload_start(bool automatic);

  // ---- updates (service/updates.cpp) ----
  void update_config(int version);
  void update_check_now();
  std::string update_json();
  void update_emit();
  void update_loop();
  bool update_check(bool manual);

  // ---- guests' requests (engine/requests.cpp) ----
  void handle_requests(TunedeckClient& client, const RequestList& list);
  std::string requests_json();
  std::vector<std::int64_t> request_ids_nolock();
  std::int64_t request_add_song(const std::string& name, const std::string& file, int pos);
  bool request_rename(std::int64_t id, const std::string& name);
  bool request_move(std::int64_t id, int pos);
  bool request_done(std::int64_t id);
  bool request_restore(std::int64_t id);
  std::string set_status(int status);
  std::string reply(const std::string& guest_id, const std::string& text);

  // ---- local song lookup (engine/local_song.cpp) ----
  std::string local_song_nolock(const std::string& path);
  bool song_info_nolock(const std::string& path, std::string& artist, std::string& title, int& len,
                        int& ftype);

  // ---- karaoke queue (engine/queue.cpp) ----
  std::string queue_json();
  bool queue_add_request(std::int64_t request_id, int pos);
  bool queue_add_song(const std::string& singer, const std::string& file, int pos);
  bool queue_move(std::int64_t id, int pos);
  bool queue_rename(std::int64_t id, const std::string& name);
  bool queue_remove(std::int64_t id);
  bool queue_next();
  bool queue_start(std::int64_t id);
  bool queue_clear_now();
  bool queue_restore(std::int64_t id, int pos, bool as_now);
  void queue_changed();
  std::vector<std::int64_t> queue_ids_nolock(int state);
  std::string singers_for_nolock(const std::vector<std::int64_t>& ids);

  // ---- guests' pictures (engine/avatars.cpp) ----
  void avatar_request(const std::string& guest_id, const std::string& name, bool force);
  void avatar_refresh_all();
  void avatar_loop();
  std::string avatar_json(const std::string& name);
  std::string avatar_path(const std::string& name);
  std::string avatar_uid(const std::string& name);
  // False when the record could not be stored.
  bool set_avatar_uid(const std::string& name, const std::string& guest_id);

  // ---- media formats (library/formats.cpp) ----
  std::string formats_json();

  // ---- index control (library/index_control.cpp) ----
  // only_when_idle: a running pass is left alone (false) instead of being
  // restarted.
  bool index_start(bool retry_unreadable, bool automatic, bool only_when_idle = false);
  void index_pause(bool paused);
  void resume_reading();
  void reread_for_reader_version();
  void index_worker(bool scan, bool retry_unreadable);
  void index_pass(bool scan, bool retry_unreadable);
  bool index_condition();
  bool start_index_worker(bool scan, bool retry_unreadable);

  // ---- search (library/search.cpp) ----
  std::string search(const std::string& text, int type, int limit);

  // ---- library summary and folder roots (library/library_summary.cpp) ----
  std::string library_json();
  std::vector<std::string> folder_roots(std::vector<std::string>* skipped);
  std::vector<std::string> relocate_missing_roots(sqlite3* db, const std::vector<std::string>& roots);

  // ---- automatic rescans (library/auto_loop.cpp) ----
  void auto_loop();
  void on_folder_change(const std::string& path);

  // ---- library signature (library/library_signature.cpp) ----
  bool library_signature(std::string& sig, long long& count);

  // ---- each part's state under its own lock ----
  // Runs f with the lock of one part held and gives back what f gives: the
  // session and connection state, both databases, the picture queue, the
  // update state. Callers (the tests among them) never name the locks.
  template <class F>
  decltype(auto) with_session_state(F&& f) {
    std::lock_guard<std::mutex> g(state_mutex);
    return f();
  }
  template <class F>
  decltype(auto) with_databases(F&& f) {
    std::lock_guard<std::mutex> g(db_mutex);
    return f();
  }
  template <class F>
  decltype(auto) with_picture_queue(F&& f) {
    std::lock_guard<std::mutex> g(avatar_mutex);
    return f();
  }
  template <class F>
  decltype(auto) with_update_state(F&& f) {
    std::lock_guard<std::mutex> g(update_mutex);
    return f();
  }

  // ---- members, in this order ----
  std::string data_dir;
  // Written under callback_mutex; called only through deliver, which lets
  // shutdown wait for calls in flight.
  EventFn callback;

  std::mutex state_mutex;
  Session session;                    // state_mutex
  int app_status = 0;                 // state_mutex
  bool connected = false;             // state_mutex
  Problem problem = Problem::none;    // state_mutex
  std::string problem_message;        // state_mutex
  std::string conn_error;             // state_mutex
  std::int64_t offline_since = 0;     // state_mutex
  std::mutex relogin_mutex;
  std::int64_t session_generation = 0;  // state_mutex

  std::mutex db_mutex;
  sqlite3* app_db = nullptr;  // db_mutex
  DirLock dir_lock;           // start and shutdown only
  bool folder_in_use = false;
  sqlite3* song_db = nullptr;  // db_mutex

  std::atomic<bool> stop_requested{false};
  std::thread poll_thread;
  std::thread index_thread;
  std::atomic<bool> indexing{false}, index_paused{false}, index_rerun{false};
  std::atomic<int> index_control{kIndexRun};  // an IndexControl
  std::thread upload_thread;
  std::atomic<bool> uploading{false};
  std::string pending_singers;  // db_mutex
  std::atomic<bool> singers_dirty{false};
  std::thread auto_thread;
  std::shared_ptr<FolderWatcher> watcher;  // start and shutdown only
  std::atomic<std::int64_t> first_change_ms{0}, last_change_ms{0};
  std::atomic<bool> songlist_damaged{false};
  // The check of a large song list runs after start has returned.
  std::thread check_thread;
  mutable std::mutex check_mutex;
  mutable std::condition_variable check_cv;
  bool songlist_checked = true;  // check_mutex
  std::atomic<bool> empty_check_pending{true};
  std::atomic<bool> indexed_since_start{false};  // a worker was started in this run
  std::atomic<bool> upload_check_requested{true};
  std::atomic<std::int64_t> upload_due{0};
  std::atomic<bool> server_list_differs{false};
  std::string last_server_list_id = std::string(1, '\x01');  // poll thread only
  std::atomic<bool> auto_pass{false};

  std::thread avatar_thread;
  std::mutex avatar_mutex;
  std::condition_variable avatar_cv;
  std::deque<AvatarJob> avatar_jobs;  // avatar_mutex
  std::set<std::string> avatar_seen;  // avatar_mutex
  bool avatar_changed = false;        // avatar_mutex

  std::thread update_thread;
  std::mutex update_mutex;
  std::condition_variable update_cv;
  // update_mutex
  int current_build = 0;
  bool check_now = false;
  bool checking = false;
  int percent = -1;
  std::string error;
  std::int64_t last_check = 0;
  int ready_build = 0;
  std::string ready_display;
  std::vector<std::string> ready_notes;
  std::string ready_page;
  std::string installer;

  // ---- bookkeeping of start and shutdown and of event delivery ----
  // Serialises start and shutdown; recursive so that ovc_start can read
  // folder_in_use under the same lock as the start it made.
  std::recursive_mutex lifecycle_mutex;
  bool started = false;  // lifecycle_mutex
  std::mutex callback_mutex;
  std::condition_variable callback_idle;
  int callbacks_in_flight = 0;  // callback_mutex
  // One lock per event code for emit_built and deliver_built. Recursive, so a
  // callback that causes an event of the same code on its own thread can't
  // deadlock.
  std::recursive_mutex event_order[OVC_EVENT_UPDATE + 1];
  // Guards joining and starting the index worker, against shutdown's join.
  std::mutex index_thread_mutex;
  // Guards starting and joining the upload thread, the same way.
  std::mutex upload_thread_mutex;

 private:
  bool open_app_db();
  void close_databases();
  void reset_karaoke_on_service();
  // Removes the callback and waits for calls of it on other threads to end.
  void clear_callback();
};

// The engine of the process: created on first use and never destroyed, so no
// joinable thread meets a static destructor when shutdown was skipped.
App& app();

// Percent-encoding for one segment of an address path: A-Z a-z 0-9 - . _ ~
// stay, every other byte becomes %XX with upper-case digits.
std::string pct(std::string_view text);

}  // namespace ovc
