/*
 * Carries engine events to the application's callback and keeps the connection state that some of
 * them report. emit() logs an event and delivers it, while deliver() skips the log. The _built
 * forms make the text under a lock for that event code, so an older snapshot can't overtake a
 * newer one. The methods that change the state release state_mutex before they emit, because
 * state_json() takes it again.
 */
#include <cstdio>
#include <ctime>

#include "engine/app.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "service/tunedeck_client.h"

namespace ovc {
namespace {

size_t count_of(const std::string& text, std::string_view what) {
  size_t n = 0;
  // Steps past each match, so overlapping ones count once; `what` must not be empty or the search
  // would stay in place.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool contains(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

void log_event(int code, const std::string& json) {
  switch (code) {
    case OVC_EVENT_STATE: {
      // One process-wide last state, so identical states log once.
      static std::mutex* m = new std::mutex;
      // Both objects are never destroyed, so a thread that still reports while the process exits
      // finds them intact.
      static std::string* last = new std::string;
      std::lock_guard<std::mutex> g(*m);
      if (*last != json) {
        *last = json;
        log_line("state", json);
      }
      break;
    }
    case OVC_EVENT_SCAN:
      if (contains(json, "\"done\":true")) log_line("scan", json);
      break;
    case OVC_EVENT_READ:
      if (contains(json, "\"done\":true")) log_line("read", json);
      break;
    case OVC_EVENT_REQUESTS:
      log_line("requests", std::to_string(count_of(json, "\"id\":")) + " on the list");
      break;
    case OVC_EVENT_UPLOAD:
      // Progress events carry a percent and are left out, which keeps the log to the other upload
      // events.
      if (!contains(json, "\"percent\"")) log_line("upload", json);
      break;
    case OVC_EVENT_MESSAGE:
      log_line("message", json);
      break;
    case OVC_EVENT_UPDATE:
      if (contains(json, "\"percent\":-1")) log_line("update", json);
      break;
    default:
      break;
  }
}

// Codes outside the known range share slot 0. The locks are recursive because a callback may cause
// another event of the same kind on its own thread.
std::recursive_mutex& order_lock(App& a, int code) {
  return a.event_order[(code >= OVC_EVENT_STATE && code <= OVC_EVENT_UPDATE) ? code : 0];
}

}  // namespace

namespace {
// Calls of the callback running on this thread (a callback may cause events).
thread_local int callbacks_on_this_thread = 0;
}  // namespace

void App::deliver(int code, const std::string& json) {
  EventFn cb;
  {
    std::lock_guard<std::mutex> g(callback_mutex);
    if (!callback) return;
    // Copied and counted under one lock, then called without it, so the callback may enter the
    // engine again and clear_callback() can see the call.
    cb = callback;
    ++callbacks_in_flight;
  }
  ++callbacks_on_this_thread;
  try {
    cb(code, json);
  } catch (...) {
    // A receiver's failure must not end the thread that reported the event.
  }
  --callbacks_on_this_thread;
  std::lock_guard<std::mutex> g(callback_mutex);
  if (--callbacks_in_flight == 0) callback_idle.notify_all();
}

void App::clear_callback() {
  std::unique_lock<std::mutex> g(callback_mutex);
  callback = nullptr;
  // A shutdown from inside a callback can't wait for its own call.
  callback_idle.wait(g, [this] { return callbacks_in_flight <= callbacks_on_this_thread; });
}

void App::emit(int code, const std::string& json) {
  log_event(code, json);
  deliver(code, json);
}

void App::emit_built(int code, const std::function<std::string()>& build) {
  // Held from building through delivery; locking the delivery alone would let two threads swap
  // their texts.
  std::lock_guard<std::recursive_mutex> g(order_lock(*this, code));
  emit(code, build());
}

void App::deliver_built(int code, const std::function<std::string()>& build) {
  std::lock_guard<std::recursive_mutex> g(order_lock(*this, code));
  deliver(code, build());
}

void App::emit_message(const std::string& text) {
  emit(OVC_EVENT_MESSAGE, JsonObject().text("message", text).take());
}

std::string App::state_json() {
  std::lock_guard<std::mutex> g(state_mutex);
  JsonObject j;
  // The token and the remembered password appear only as yes or no, never as text.
  j.flag("signed_in", !session.token.empty())
      .text("user", session.user)
      .text("name", session.name)
      .text("base", session.base)
      .flag("dev", session.dev)
      .flag("connected", connected)
      .num("app_status", app_status)
      .text("problem", problem_code(problem))
      .text("problem_message", problem_message)
      .text("conn_error", conn_error)
      .num("offline_since", offline_since)
      .flag("remembered", !session.remembered_password.empty())
      .flag("indexing", indexing.load())
      .flag("uploading", uploading.load())
      .num("upload_due", upload_due.load());
  return j.take();
}

void App::set_problem(Problem code, const std::string& message) {
  bool changed;
  {
    std::lock_guard<std::mutex> g(state_mutex);
    changed = code != problem || message != problem_message;
    problem = code;
    problem_message = message;
    connected = false;
    // Set only on the first failure, so it keeps the start of the outage through later ones.
    if (offline_since == 0) offline_since = unix_seconds();
    if (code == Problem::signin_failed) {
      session.token.clear();
      // Needs state_mutex, which is held here; the saved session then loses its token as well.
      save_session_nolock();
    }
  }
  if (changed) emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
}

void App::server_trouble(const std::string& text) {
  bool changed;
  {
    std::lock_guard<std::mutex> g(state_mutex);
    // The same error repeated while already offline sends no new event.
    changed = connected || text != conn_error;
    connected = false;
    conn_error = text;
    if (offline_since == 0) offline_since = unix_seconds();
  }
  if (changed) emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
}

}  // namespace ovc
