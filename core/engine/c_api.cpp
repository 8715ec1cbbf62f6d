// The C layer: converts arguments, calls the engine, converts results back.
// Nothing thrown inside the engine crosses into the application: every
// function answers with its failure value instead.
#include "ovc.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/app.h"
#include "foundation/crash.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/test_hooks.h"
#include "library/music_folder.h"

namespace {

// Uses malloc because the application gives the text back through ovc_free(), which calls free.
// The answer is null when memory runs out.
char* dup_text(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Building a std::string from a null pointer is undefined, so a null argument becomes an empty
// text here.
std::string text_of(const char* p) { return p ? std::string(p) : std::string(); }

// Runs f; a thrown exception becomes the failure value.
template <class R, class F>
R guarded(R failure, F&& f) noexcept {
  // R is deduced from the failure value as well as from what f returns, and the two types must
  // agree.
  try {
    return f();
  } catch (...) {
    return failure;
  }
}

// With no result to return, a failure in here is dropped without a trace for the application.
template <class F>
void guarded_void(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

template <class F>
char* guarded_text(const char* failure, F&& f) noexcept {
  try {
    // The copy is made inside the try too, so running out of memory while building the text is
    // also caught.
    return dup_text(f());
  } catch (...) {
    // dup_text takes a std::string, and making one from the failure text can throw again; null is
    // the last answer left.
    try {
      return dup_text(failure);
    } catch (...) {
      return nullptr;
    }
  }
}

// Has the "ok" and "message" fields so that a caller of a login, takeover, status or reply can
// read a failure like any other JSON answer.
const char kNotOk[] = R"({"ok":false,"message":""})";

}  // namespace

extern "C" {

// Answers 1 when started, 2 when the start failed because the data folder is in use, and 0 for
// other failures, exceptions included.
int ovc_start(const char* data_dir, EventCallback cb, void* ctx) {
  return guarded(0, [&] {
#ifdef OVC_TEST_HOOKS
    ovc::test_hooks::apply_environment();
#endif
    // cb and ctx are kept as bare pointers, so ctx must stay valid as long as events can arrive.
    // The text belongs to the engine and must be copied by a receiver that needs it after the
    // call.
    ovc::EventFn fn = [cb, ctx](int code, const std::string& text) {
      if (cb) cb(ctx, code, text.c_str());
    };
    ovc::App& a = ovc::app();
    // Held over both the start and the look at folder_in_use, so that another thread holding this
    // lock can't change the reason in between.
    std::lock_guard<std::recursive_mutex> life(a.lifecycle_mutex);
    if (a.start(text_of(data_dir), std::move(fn))) return 1;
    return a.folder_in_use ? 2 : 0;
  });
}

void ovc_shutdown(void) {
  guarded_void([] { ovc::app().shutdown(); });
}

// For the texts returned by the functions here; null is allowed, as with free.
void ovc_free(void* p) { std::free(p); }

char* ovc_version(void) { return dup_text(OVC_VERSION_TEXT); }

void ovc_log(const char* tag, const char* text) {
  guarded_void([&] { ovc::log_line(tag ? tag : "ui", text ? text : ""); });
}

char* ovc_crash_dump(const char* note) {
  return guarded_text("", [&] { return ovc::crash_dump(text_of(note)); });
}

char* ovc_state(void) {
  return guarded_text("{}", [] { return ovc::app().state_json(); });
}

char* ovc_setting(const char* key) {
  // An empty answer may mean a setting not stored, one stored empty, or a failure.
  return guarded_text("", [&] { return ovc::app().setting(text_of(key), ""); });
}

void ovc_set_setting(const char* key, const char* value) {
  guarded_void([&] { ovc::app().set_setting(text_of(key), text_of(value)); });
}

char* ovc_login(const char* user, const char* password, int dev, int remember) {
  return guarded_text(kNotOk, [&] {
    // The integer flags of this interface count as true for any value but 0.
    return ovc::app().login(text_of(user), text_of(password), dev != 0, remember != 0);
  });
}

void ovc_logout(void) {
  guarded_void([] { ovc::app().logout(); });
}

char* ovc_take_over(void) {
  return guarded_text(kNotOk, [] { return ovc::app().take_over(); });
}

char* ovc_formats(void) {
  return guarded_text("[]", [] { return ovc::app().formats_json(); });
}

char* ovc_folder_problem(const char* path) {
  return guarded_text("", [&] { return ovc::system_folder_reason(text_of(path)); });
}

int ovc_index_start(int retry_unreadable) {
  // 0 covers both a refused start and an exception; the application can't tell them apart here.
  return guarded(0, [&] { return ovc::app().index_start(retry_unreadable != 0, false) ? 1 : 0; });
}

void ovc_index_pause(int paused) {
  guarded_void([&] { ovc::app().index_pause(paused != 0); });
}

char* ovc_search(const char* text, int type, int limit) {
  return guarded_text("[]", [&] {
    // A limit below 1 means the default: 0 and -5 both become 250, while 40 stays 40.
    return ovc::app().search(text_of(text), type, limit < 1 ? 250 : limit);
  });
}

char* ovc_library(void) {
  return guarded_text("{}", [] { return ovc::app().library_json(); });
}

int ovc_upload(void) {
  return guarded(0, [] { return ovc::app().upload_start(false) ? 1 : 0; });
}

char* ovc_requests(void) {
  return guarded_text("[]", [] { return ovc::app().requests_json(); });
}

int ovc_request_done(int64_t id) {
  return guarded(0, [&] { return ovc::app().request_done(id) ? 1 : 0; });
}

int ovc_request_restore(int64_t id) {
  return guarded(0, [&] { return ovc::app().request_restore(id) ? 1 : 0; });
}

int64_t ovc_request_add_song(const char* name, const char* file, int pos) {
  // The typed zero makes the result 64 bits wide; a plain 0 would clash with the lambda's type.
  return guarded(int64_t(0), [&] {
    return int64_t(ovc::app().request_add_song(text_of(name), text_of(file), pos));
  });
}

int ovc_request_move(int64_t id, int pos) {
  return guarded(0, [&] { return ovc::app().request_move(id, pos) ? 1 : 0; });
}

int ovc_request_rename(int64_t id, const char* name) {
  return guarded(0, [&] { return ovc::app().request_rename(id, text_of(name)) ? 1 : 0; });
}

char* ovc_set_status(int status) {
  return guarded_text(kNotOk, [&] { return ovc::app().set_status(status); });
}

char* ovc_reply(const char* guest_id, const char* text) {
  // The lambda captures by reference and runs before guarded_text() returns, so the caller's
  // pointers need to be valid only during the call.
  return guarded_text(kNotOk, [&] { return ovc::app().reply(text_of(guest_id), text_of(text)); });
}

char* ovc_queue(void) {
  return guarded_text("{}", [] { return ovc::app().queue_json(); });
}

int ovc_queue_add_request(int64_t request_id, int pos) {
  return guarded(0, [&] { return ovc::app().queue_add_request(request_id, pos) ? 1 : 0; });
}

int ovc_queue_add_song(const char* singer, const char* file, int pos) {
  return guarded(0, [&] {
    return ovc::app().queue_add_song(text_of(singer), text_of(file), pos) ? 1 : 0;
  });
}

int ovc_queue_move(int64_t id, int pos) {
  return guarded(0, [&] { return ovc::app().queue_move(id, pos) ? 1 : 0; });
}

int ovc_queue_rename(int64_t id, const char* name) {
  return guarded(0, [&] { return ovc::app().queue_rename(id, text_of(name)) ? 1 : 0; });
}

int ovc_queue_remove(int64_t id) {
  return guarded(0, [&] { return ovc::app().queue_remove(id) ? 1 : 0; });
}

int ovc_queue_next(void) {
  return guarded(0, [] { return ovc::app().queue_next() ? 1 : 0; });
}

int ovc_queue_start(int64_t id) {
  return guarded(0, [&] { return ovc::app().queue_start(id) ? 1 : 0; });
}

int ovc_queue_clear_now(void) {
  return guarded(0, [] { return ovc::app().queue_clear_now() ? 1 : 0; });
}

int ovc_queue_restore(int64_t id, int pos, int as_now) {
  // The application's integer flag turns into a bool here, while id and position go on unchecked.
  return guarded(0, [&] { return ovc::app().queue_restore(id, pos, as_now != 0) ? 1 : 0; });
}

char* ovc_queue_singers(void) {
  return guarded_text("", [] { return ovc::app().singers_param(); });
}

void ovc_update_config(int version) {
  guarded_void([&] { ovc::app().update_config(version); });
}

void ovc_update_check(void) {
  guarded_void([] { ovc::app().update_check_now(); });
}

char* ovc_update_state(void) {
  // The failure value is an empty JSON object, so the application can still parse the answer.
  return guarded_text("{}", [] { return ovc::app().update_json(); });
}

}  // extern "C"
