#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "model/core_api.h"
#include "ovc.h"

namespace {

// A start of the core begun before the model exists (startCoreEarly). The
// model's start then takes it over: it waits for it to end and receives its
// events from then on.
struct EarlyStart {
  std::mutex mutex;
  std::condition_variable taken;
  std::thread thread;
  std::string dir;
  int result = 0;
  bool over = false;  // taken over (or dropped): events go to `cb`
  CoreEventCallback cb = nullptr;
  void* ctx = nullptr;

  void takeOver(CoreEventCallback callback, void* context) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      cb = callback;
      ctx = context;
      over = true;
    }
    taken.notify_all();
    thread.join();
  }

  // A start never taken over (the program ended before its model started).
  ~EarlyStart() {
    if (!thread.joinable()) return;
    takeOver(nullptr, nullptr);
    if (result == 1) ovc_shutdown();
  }
};

EarlyStart& early() {
  static EarlyStart e;
  return e;
}

// The early start's events wait on the core's threads until the model has
// taken over, as they would have waited in the main thread's queue.
void relay(void*, int code, const char* json) {
  EarlyStart& e = early();
  std::unique_lock<std::mutex> lock(e.mutex);
  e.taken.wait(lock, [&] { return e.over; });
  const CoreEventCallback cb = e.cb;
  void* const ctx = e.ctx;
  lock.unlock();
  if (cb) cb(ctx, code, json);
}

int start(const char* dataDir, CoreEventCallback cb, void* ctx) {
  EarlyStart& e = early();
  if (!e.thread.joinable()) return ovc_start(dataDir, cb, ctx);
  // Another folder than the early start's: that one stops, and this one
  // starts as usual.
  const bool same = e.dir == (dataDir ? dataDir : "");
  e.takeOver(same ? cb : nullptr, ctx);
  if (same) return e.result;
  if (e.result == 1) ovc_shutdown();
  return ovc_start(dataDir, cb, ctx);
}

}  // namespace

void startCoreEarly(const char* dataDir) {
  EarlyStart& e = early();
  if (e.thread.joinable()) return;
  e.dir = dataDir ? dataDir : "";
  e.thread = std::thread([&e] { e.result = ovc_start(e.dir.c_str(), &relay, nullptr); });
}

const CoreApi& ovcCoreApi() {
  static const CoreApi api = {
      start,               ovc_shutdown,        ovc_free,
      ovc_log,             ovc_state,           ovc_setting,
      ovc_set_setting,     ovc_login,           ovc_logout,
      ovc_take_over,       ovc_formats,         ovc_folder_problem,
      ovc_index_start,     ovc_index_pause,     ovc_search,
      ovc_library,         ovc_upload,          ovc_requests,
      ovc_request_done,    ovc_request_restore, ovc_request_add_song,
      ovc_request_move,    ovc_request_rename,  ovc_set_status,
      ovc_reply,           ovc_queue,           ovc_queue_add_request,
      ovc_queue_add_song,  ovc_queue_move,      ovc_queue_rename,
      ovc_queue_remove,    ovc_queue_start,     ovc_queue_clear_now,
      ovc_queue_restore,   ovc_update_config,   ovc_update_check,
      ovc_update_state,
  };
  return api;
}
