// The real engine signed in to the stand-in service over TLS, with its poll
// loop running on shortened intervals, and readers of what the service got.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/engine_kit.h"
#include "support/standin.h"

namespace testkit {

inline constexpr const char kUser[] = "dj";
inline constexpr const char kPassword[] = "secret";
inline constexpr const char kPage[] = "mydj";

// Shortens the poll loop's intervals for the object's life: one of its
// seconds lasts `second_ms`. Made before the engine starts.
class FastLoop {
 public:
  explicit FastLoop(int64_t second_ms);
  ~FastLoop();
  FastLoop(const FastLoop&) = delete;
  FastLoop& operator=(const FastLoop&) = delete;
};

class SignedInEngine {
 public:
  // Starts the stand-in with the account, the engine with the songs, and
  // signs in with the password remembered.
  explicit SignedInEngine(const std::vector<SeedSong>& songs = {}, int64_t loop_second_ms = 20);
  ~SignedInEngine();

  // True when the stand-in runs, the engine started and the sign-in was accepted.
  bool ready() const { return ready_; }
  const std::string& login_answer() const { return login_answer_; }
  Standin& service() { return standin_; }
  EngineWithSongs& engine() { return *engine_; }
  EventLog& events() { return engine_->events(); }
  std::string ovc_db() const { return engine_->data_dir() + "/ovc.db"; }
  // The account's state at the stand-in.
  AccountState account() { return standin_.state(kUser); }
  // Stops the engine (its shutdown included) and starts it again.
  bool restart();
  void shutdown_engine();
  // The engine's state JSON, read with the C API.
  std::string state();

 private:
  FastLoop fast_;
  Standin standin_;
  std::unique_ptr<EngineWithSongs> engine_;
  std::string login_answer_;
  bool ready_ = false;
};

// What one received request was: "login", "flag", the action name of a
// service action ("getrequests", "singerlist", ...), "upload" or "other".
std::string call_of(const Recorded& r);
// The calls in the order received, sign-ins and flag checks included.
std::vector<std::string> calls_of(const std::vector<Recorded>& records);
// The sign-ins and service actions only: no flag checks, no other files.
std::vector<std::string> actions_of(const std::vector<Recorded>& records);
size_t count_of(const std::vector<Recorded>& records, const std::string& call);

}  // namespace testkit
