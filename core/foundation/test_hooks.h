// Settings that exist only in the test build (OVC_TEST_HOOKS). A normal build
// compiles none of this, so nothing there can change whom the transport trusts
// or how often the engine polls.
#pragma once

#ifdef OVC_TEST_HOOKS

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovc {
class FolderWatcher;
}

namespace ovc::test_hooks {

struct Transport {
  // PEM file of the only CA to trust; empty keeps the system's store.
  std::string ca_file;
  // libcurl connect-to entries ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"); the
  // host name still decides SNI and the certificate check.
  std::vector<std::string> connect_to;
  // Length in milliseconds of one second of a transfer's time-outs, so a test
  // can see a 30 s time-out in a fraction of the time.
  int64_t second_ms = 1000;
};

void set_transport(const Transport& t);
void clear_transport();
Transport transport();

struct LoopTiming {
  // Length in milliseconds of one second of the poll loop's waits (its tick,
  // flag checks, fetch intervals and retries), so a test can see minutes of
  // polling in seconds.
  int64_t second_ms = 1000;
  // The poll loop leaves the service alone: a session that a test made up has
  // no service behind its token, and contacting one would end it.
  bool hold = false;
};

void set_loop_timing(const LoopTiming& t);
void clear_loop_timing();
LoopTiming loop_timing();

// The auto loop's sense of time, so a test can drive it tick by tick or run
// it faster than real time. Empty members keep the real ones.
struct AutoLoop {
  std::function<int64_t()> steady_ms;  // also stamps folder changes
  std::function<int64_t()> unix_s;
  std::function<void()> pause;  // between ticks; should return soon after stop
  // Given the music folders in place of the engine's own watcher.
  std::shared_ptr<FolderWatcher> watcher;
};

void set_auto_loop(const AutoLoop& a);
void clear_auto_loop();
AutoLoop auto_loop();

// A steady clock the tests move by hand, for the update thread's schedule.
// Off by default: the loop then uses the real steady clock.
void set_fake_clock(bool on, int64_t start_ms = 0);
bool fake_clock_on();
int64_t fake_clock_ms();
void advance_fake_clock(int64_t ms);
// The deadline (in the fake clock's milliseconds) that a loop last began to
// wait for, or -1; tells a test that the loop has settled before it moves the
// clock.
void note_fake_deadline(int64_t ms);
int64_t last_fake_deadline();

// Takes the transport and the poll loop's second from the environment, for a
// program run as a whole against the stand-in (the core's own tests set them
// in process). Each variable that is set replaces its value; unset ones keep
// theirs:
//   OVC_TEST_CA_FILE     PEM file of the only CA to trust
//   OVC_TEST_CONNECT_TO  libcurl connect-to entries, separated by commas
//   OVC_TEST_SECOND_MS   length of one second of the poll loop's waits
// Read by ovc_start.
void apply_environment();

// Makes the next start of a worker thread (index worker, upload) fail as if
// the system had no room for another thread.
void fail_next_thread_start();
// True once after fail_next_thread_start; the caller then throws the error
// that std::thread would.
bool take_thread_start_failure();

}  // namespace ovc::test_hooks

#endif
