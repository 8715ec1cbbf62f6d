/*
 * Runs the engine through its C interface and records what its callback reports. RunningEngine
 * passes its EventLog to ovc_start as the context, collect adds each event to it, and tests
 * blocked in wait_for wake up to test their condition again. The sign-in helpers write the token
 * straight into the shared session and keep the poll loop held for as long as that token is there.
 */
#include "support/engine_harness.h"

#include <cstdlib>
#include <thread>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/test_hooks.h"

namespace testkit {

void EventLog::add(int code, std::string json) {
  {
    std::lock_guard<std::mutex> g(m_);
    events_.emplace_back(code, std::move(json));
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  cv_.notify_all();
}

std::vector<std::pair<int, std::string>> EventLog::all() {
  std::lock_guard<std::mutex> g(m_);
  return events_;
}

std::vector<std::string> EventLog::of(int code) {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::string> out;
  for (const auto& [c, j] : events_)
    if (c == code) out.push_back(j);
  return out;
}

void EventLog::clear() {
  std::lock_guard<std::mutex> g(m_);
  events_.clear();
}

bool EventLog::wait_for(const std::function<bool(const std::vector<std::pair<int, std::string>>&)>& pred,
                        std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(m_);
  // pred is tested before the first wait, so events that came earlier count. It runs with m_ held
  // and must not call the log's own methods, which lock m_ again.
  return cv_.wait_for(g, timeout, [&] { return pred(events_); });
}

bool EventLog::wait_for_text(int code, const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for(
      [&](const std::vector<std::pair<int, std::string>>& evs) {
        for (const auto& [c, j] : evs)
          if (c == code && j.find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

namespace {
void collect(void* ctx, int code, const char* json) { static_cast<EventLog*>(ctx)->add(code, json ? json : ""); }
}  // namespace

// own_ is declared before data_dir_, so its path exists by the time it is read here.
RunningEngine::RunningEngine(const std::string& data_dir) : data_dir_(data_dir.empty() ? own_.path() : data_dir) {
  start_result_ = ovc_start(data_dir_.c_str(), collect, &events_);
  running_ = start_result_ == 1;
}

RunningEngine::~RunningEngine() { shutdown(); }

// Clearing running_ makes a second call, such as the destructor's after an explicit shutdown, do
// nothing.
void RunningEngine::shutdown() {
  if (running_) ovc_shutdown();
  running_ = false;
}

void hold_poll_loop(bool hold) {
#ifdef OVC_TEST_HOOKS
  // Changes a copy of the current timing, so its other settings stay as they are.
  ovc::test_hooks::LoopTiming t = ovc::test_hooks::loop_timing();
  t.hold = hold;
  ovc::test_hooks::set_loop_timing(t);
#else
  (void)hold;
#endif
}

void pretend_signed_in(const std::string& token) {
  // Held before the token appears; pretend_signed_out clears the token before it lets go.
  hold_poll_loop(true);
  auto& a = ovc::app();
  a.with_session_state([&] {
    a.session.token = token;
    a.session.base = "https://tunedeck.test";
    a.session.name = "dj";
  });
}

void pretend_signed_out() {
  {
    auto& a = ovc::app();
    a.with_session_state([&] { a.session.token.clear(); });
  }
  hold_poll_loop(false);
}

std::string take(char* p) {
  std::string s = p ? p : "";
  ovc_free(p);
  return s;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, for a condition that came true during the final sleep.
  return cond();
}

}  // namespace testkit
