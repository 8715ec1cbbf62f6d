// A running engine on a temporary data folder, with its events collected.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/testkit.h"

namespace testkit {

// Events as the callback received them, in arrival order; safe from any thread.
class EventLog {
 public:
  void add(int code, std::string json);
  std::vector<std::pair<int, std::string>> all();
  std::vector<std::string> of(int code);
  void clear();
  // Waits until pred holds for the events so far; false on time-out.
  bool wait_for(const std::function<bool(const std::vector<std::pair<int, std::string>>&)>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until an event of the code contains the text.
  bool wait_for_text(int code, const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<int, std::string>> events_;
};

// ovc_start on a fresh folder (or a given one) and ovc_shutdown at the end.
class RunningEngine {
 public:
  explicit RunningEngine(const std::string& data_dir = "");
  ~RunningEngine();
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

  int start_result() const { return start_result_; }
  const std::string& data_dir() const { return data_dir_; }
  EventLog& events() { return events_; }
  void shutdown();

 private:
  TempDir own_;
  std::string data_dir_;
  EventLog events_;
  int start_result_ = 0;
  bool running_ = false;
};

// Gives the engine a session token without talking to a service, so work
// that needs a signed-in DJ can run. The poll loop leaves the service alone
// until pretend_signed_out: no real session stands behind the token.
void pretend_signed_in(const std::string& token = "test-token");
void pretend_signed_out();
// Keeps the engine's poll loop away from the service (test build only), so a
// test's own calls are the only ones the stand-in sees.
void hold_poll_loop(bool hold);

// Takes a text returned by the C API and frees it.
std::string take(char* p);

// Polls cond every 10 ms until it holds; false on time-out.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testkit
