// The C layer: converts arguments, calls the engine, converts results back.
#include "ovc.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* dup_text(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

}  // namespace

extern "C" {

void ovc_free(void* p) { std::free(p); }

char* ovc_version(void) { return dup_text(OVC_VERSION_TEXT); }

// Not yet wired to the engine.
int ovc_start(const char* data_dir, EventCallback cb, void* ctx) {
  return 0;
}

void ovc_shutdown(void) {}

void ovc_log(const char* tag, const char* text) {}

char* ovc_crash_dump(const char* note) {
  return dup_text(R"()");
}

char* ovc_state(void) {
  return dup_text(R"({})");
}

char* ovc_setting(const char* key) {
  return dup_text(R"()");
}

void ovc_set_setting(const char* key, const char* value) {}

char* ovc_login(const char* user, const char* password, int dev, int remember) {
  return dup_text(R"({"ok":false,"message":""})");
}

void ovc_logout(void) {}

char* ovc_take_over(void) {
  return dup_text(R"({"ok":false,"message":""})");
}

char* ovc_formats(void) {
  return dup_text(R"([])");
}

char* ovc_folder_problem(const char* path) {
  return dup_text(R"()");
}

int ovc_index_start(int retry_unreadable) {
  return 0;
}

void ovc_index_pause(int paused) {}

char* ovc_search(const char* text, int type, int limit) {
  return dup_text(R"([])");
}

char* ovc_library(void) {
  return dup_text(R"({})");
}

int ovc_upload(void) {
  return 0;
}

char* ovc_requests(void) {
  return dup_text(R"([])");
}

int ovc_request_done(int64_t id) {
  return 0;
}

int ovc_request_restore(int64_t id) {
  return 0;
}

int64_t ovc_request_add_song(const char* name, const char* file, int pos) {
  return 0;
}

int ovc_request_move(int64_t id, int pos) {
  return 0;
}

int ovc_request_rename(int64_t id, const char* name) {
  return 0;
}

char* ovc_set_status(int status) {
  return dup_text(R"({"ok":false,"message":""})");
}

char* ovc_reply(const char* guest_id, const char* text) {
  return dup_text(R"({"ok":false,"message":""})");
}

char* ovc_queue(void) {
  return dup_text(R"({})");
}

int ovc_queue_add_request(int64_t request_id, int pos) {
  return 0;
}

int ovc_queue_add_song(const char* singer, const char* file, int pos) {
  return 0;
}

int ovc_queue_move(int64_t id, int pos) {
  return 0;
}

int ovc_queue_rename(int64_t id, const char* name) {
  return 0;
}

int ovc_queue_remove(int64_t id) {
  return 0;
}

int ovc_queue_next(void) {
  return 0;
}

int ovc_queue_start(int64_t id) {
  return 0;
}

int ovc_queue_clear_now(void) {
  return 0;
}

int ovc_queue_restore(int64_t id, int pos, int as_now) {
  return 0;
}

char* ovc_queue_singers(void) {
  return dup_text(R"()");
}

void ovc_update_config(int version) {}

void ovc_update_check(void) {}

char* ovc_update_state(void) {
  return dup_text(R"({})");
}

}  // extern "C"
