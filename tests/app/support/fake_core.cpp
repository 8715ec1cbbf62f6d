/*
 * Answers the core's C function table from a test object instead of a real core. The table entries
 * are plain functions, so they find the one live FakeCore through a global pointer, record the
 * call as a line of text and answer from a test's hook or a preset value. A FakeCore must
 * therefore exist before an entry is called and until the last call has returned. Text answers are
 * allocated here and counted until they come back through the table's free entry. The mutex covers
 * the settings and the recorded calls, not the hooks or preset answers.
 */
#include "support/fake_core.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

FakeCore* g_current = nullptr;

// Building a std::string from a null pointer is undefined, so null becomes an empty string. In
// recorded lines null and "" therefore look the same.
std::string s(const char* p) { return p ? std::string(p) : std::string(); }
std::string q(const char* p) { return "\"" + s(p) + "\""; }

int intCall(const std::string& name, std::vector<int64_t> args, const std::string& line) {
  FakeCore& f = FakeCore::current();
  // The line is recorded before the hook runs, so a hook that reads calls() finds its own call
  // there. The lock is released by then, so the hook may use the locking methods.
  f.record(line);
  // Without a hook the answer is 1. The hook gets the numeric arguments alone; strings appear just
  // in the recorded line.
  return f.onInt ? f.onInt(name, args) : 1;
}

}  // namespace

FakeCore::FakeCore() {
  // The throw leaves g_current alone, and no destructor runs for the failed object, so the first
  // FakeCore stays in use.
  if (g_current) throw std::logic_error("one FakeCore at a time");
  g_current = this;
}

FakeCore::~FakeCore() { g_current = nullptr; }

FakeCore& FakeCore::current() {
  if (!g_current) throw std::logic_error("no FakeCore");
  return *g_current;
}

void FakeCore::setSettingValue(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_[key] = value;
}

std::string FakeCore::settingValue(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = settings_.find(key);
  // A missing key reads as an empty string; hasSetting() tells it from a key stored empty.
  return it == settings_.end() ? std::string() : it->second;
}

bool FakeCore::hasSetting(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.count(key) != 0;
}

std::vector<std::string> FakeCore::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

bool FakeCore::called(const std::string& prefix) const { return countCalls(prefix) > 0; }

int FakeCore::countCalls(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the line. The prefix
  // "queue_add" counts both queue_add_song and queue_add_request, while "queue(" counts just the
  // plain queue call.
  for (const auto& c : calls_) n += c.rfind(prefix, 0) == 0;
  return n;
}

void FakeCore::clearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void FakeCore::record(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(line);
}

char* FakeCore::text(const std::string& t) {
  // A null answer is not counted, and release() ignores null as well, so the balance still holds.
  if (nullAnswers) return nullptr;
  // Allocated with malloc because release() uses free. The extra byte holds the terminating zero.
  char* p = static_cast<char*>(std::malloc(t.size() + 1));
  std::memcpy(p, t.c_str(), t.size() + 1);
  ++outstanding_;
  return p;
}

void FakeCore::release(void* p) {
  if (!p) return;
  // After two text answers and one release the count is 1, which shows that the caller still holds
  // one.
  --outstanding_;
  std::free(p);
}

int FakeCore::startCall(const char* dir, CoreEventCallback cb, void* ctx) {
  record("start(" + q(dir) + ")");
  dataDir_ = s(dir);
  // The callback is kept only when the start succeeds, so a first start that fails leaves raise()
  // with nobody to call.
  if (startResult == 1) {
    cb_ = cb;
    ctx_ = ctx;
  }
  return startResult;
}

void FakeCore::raise(int code, const std::string& json) {
  // Runs the callback directly on the calling thread. The text belongs to the caller of raise(),
  // so a callback that needs it later must copy it.
  if (cb_) cb_(ctx_, code, json.c_str());
}

void FakeCore::raiseFromThread(int code, const std::string& json) {
  std::thread t([this, code, json] { raise(code, json); });
  // Returns after the callback has finished on the other thread. A callback that waits for the
  // calling thread would block both for good, and work it queued there still needs the event loop
  // to run.
  t.join();
}

const CoreApi& FakeCore::api() {
  // The entries are matched to the fields of CoreApi by position, and the names in comments bind
  // nothing, so keep the order. The lambdas capture nothing, as conversion to function pointers
  // requires. The table holds no FakeCore, so it can be fetched before one exists, but calling an
  // entry then throws.
  static const CoreApi table = {
      /*start*/ [](const char* d, CoreEventCallback cb, void* ctx) { return current().startCall(d, cb, ctx); },
      /*shutdown*/ [] { current().shutdownCall(); },
      /*free*/ [](void* p) { current().release(p); },
      /*log*/ [](const char* tag, const char* t) { current().record("log(" + q(tag) + "," + q(t) + ")"); },
      /*state*/ [] { current().record("state()"); return current().text(current().stateJson); },
      /*setting*/
      [](const char* k) {
        current().record("setting(" + q(k) + ")");
        return current().text(current().settingValue(s(k)));
      },
      /*setSetting*/
      [](const char* k, const char* v) {
        current().record("set_setting(" + q(k) + "," + q(v) + ")");
        // The value is stored too, so a later read through the setting entry returns it.
        current().setSettingValue(s(k), s(v));
      },
      /*login*/
      [](const char* u, const char* p, int dev, int rem) {
        FakeCore& f = current();
        // The password reaches onLogin but is left out of the recorded line, so a test that checks
        // it needs the hook.
        f.record("login(" + q(u) + "," + std::to_string(dev) + "," + std::to_string(rem) + ")");
        return f.text(f.onLogin ? f.onLogin(s(u), s(p), dev, rem) : f.okJson);
      },
      /*logout*/ [] { current().record("logout()"); },
      /*takeOver*/
      [] {
        FakeCore& f = current();
        f.record("take_over()");
        return f.text(f.onTakeOver ? f.onTakeOver() : f.okJson);
      },
      /*formats*/ [] { current().record("formats()"); return current().text(current().formatsJson); },
      /*folderProblem*/
      [](const char* p) {
        FakeCore& f = current();
        f.record("folder_problem(" + q(p) + ")");
        // Without a hook the answer is an empty string, not null, unless nullAnswers is set.
        return f.text(f.onFolderProblem ? f.onFolderProblem(s(p)) : std::string());
      },
      /*indexStart*/ [](int r) { return intCall("index_start", {r}, "index_start(" + std::to_string(r) + ")"); },
      /*indexPause*/ [](int p) { current().record("index_pause(" + std::to_string(p) + ")"); },
      /*search*/
      [](const char* t, int type, int limit) {
        FakeCore& f = current();
        f.record("search(" + q(t) + "," + std::to_string(type) + "," + std::to_string(limit) + ")");
        return f.text(f.onSearch ? f.onSearch(s(t), type, limit) : std::string("[]"));
      },
      /*library*/ [] { current().record("library()"); return current().text(current().libraryJson); },
      /*upload*/ [] { return intCall("upload", {}, "upload()"); },
      /*requests*/ [] { current().record("requests()"); return current().text(current().requestsJson); },
      /*requestDone*/
      [](int64_t id) { return intCall("request_done", {id}, "request_done(" + std::to_string(id) + ")"); },
      /*requestRestore*/
      [](int64_t id) { return intCall("request_restore", {id}, "request_restore(" + std::to_string(id) + ")"); },
      /*requestAddSong*/
      [](const char* n, const char* file, int pos) -> int64_t {
        FakeCore& f = current();
        f.record("request_add_song(" + q(n) + "," + q(file) + "," + std::to_string(pos) + ")");
        if (f.onInt) return f.onInt("request_add_song", {pos});
        // Each song gets a new id, counting down: from -1 the calls return -1, then -2. This
        // default differs from the 1 that intCall() gives.
        return f.nextLocalId--;
      },
      /*requestMove*/
      [](int64_t id, int pos) {
        return intCall("request_move", {id, pos},
                       "request_move(" + std::to_string(id) + "," + std::to_string(pos) + ")");
      },
      /*requestRename*/
      [](int64_t id, const char* n) {
        return intCall("request_rename", {id}, "request_rename(" + std::to_string(id) + "," + q(n) + ")");
      },
      /*setStatus*/
      [](int st) {
        FakeCore& f = current();
        f.record("set_status(" + std::to_string(st) + ")");
        return f.text(f.onSetStatus ? f.onSetStatus(st) : f.okJson);
      },
      /*reply*/
      [](const char* g, const char* t) {
        FakeCore& f = current();
        f.record("reply(" + q(g) + "," + q(t) + ")");
        return f.text(f.onReply ? f.onReply(s(g), s(t)) : f.okJson);
      },
      /*queue*/ [] { current().record("queue()"); return current().text(current().queueJson); },
      /*queueAddRequest*/
      [](int64_t id, int pos) {
        return intCall("queue_add_request", {id, pos},
                       "queue_add_request(" + std::to_string(id) + "," + std::to_string(pos) + ")");
      },
      /*queueAddSong*/
      [](const char* singer, const char* file, int pos) {
        // For singer "Ann", file "a.mp3" and position 2 the hook receives just {2}; the two
        // strings can be checked in the recorded line.
        return intCall("queue_add_song", {pos},
                       "queue_add_song(" + q(singer) + "," + q(file) + "," + std::to_string(pos) + ")");
      },
      /*queueMove*/
      [](int64_t id, int pos) {
        return intCall("queue_move", {id, pos}, "queue_move(" + std::to_string(id) + "," + std::to_string(pos) + ")");
      },
      /*queueRename*/
      [](int64_t id, const char* n) {
        return intCall("queue_rename", {id}, "queue_rename(" + std::to_string(id) + "," + q(n) + ")");
      },
      /*queueRemove*/
      [](int64_t id) { return intCall("queue_remove", {id}, "queue_remove(" + std::to_string(id) + ")"); },
      /*queueStart*/
      [](int64_t id) { return intCall("queue_start", {id}, "queue_start(" + std::to_string(id) + ")"); },
      /*queueClearNow*/ [] { return intCall("queue_clear_now", {}, "queue_clear_now()"); },
      /*queueRestore*/
      [](int64_t id, int pos, int asNow) {
        // Restoring id 7 at position 0 with asNow 1 records queue_restore(7,0,1) and passes {7, 0,
        // 1} to the hook, in the same order.
        return intCall("queue_restore", {id, pos, asNow},
                       "queue_restore(" + std::to_string(id) + "," + std::to_string(pos) + "," +
                           std::to_string(asNow) + ")");
      },
      /*updateConfig*/ [](int v) { current().record("update_config(" + std::to_string(v) + ")"); },
      /*updateCheck*/ [] { current().record("update_check()"); },
      /*updateState*/ [] { current().record("update_state()"); return current().text(current().updateJson); },
  };
  return table;
}
