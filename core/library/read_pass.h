// The read pass: probes every song waiting to be read (len -1) for its length
// and tags, in batches, with a time-left estimate.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "library/index_event.h"
#include "library/probe.h"

struct sqlite3;

namespace ovc {

struct SongRow;

struct ReadResult {
  uint64_t done = 0;
  uint64_t unreadable = 0;
  bool stopped = false;
};

// control: an IndexControl; may be null.
ReadResult index_read(sqlite3* db, const ProbeOptions& options, const IndexEventFn& on_event,
                      const std::atomic<int>* control);

void apply_stage2(SongRow& row, int& ftype, int& len, const ProbeResult& probe);

// Runs a read pass on a thread and connection of its own.
class ReadRunner {
 public:
  ReadRunner() = default;
  ~ReadRunner() { stop(); }
  ReadRunner(const ReadRunner&) = delete;
  ReadRunner& operator=(const ReadRunner&) = delete;

  bool start(const std::string& db_path, const ProbeOptions& options, IndexEventFn on_event);
  void stop();
  bool running() const { return running_.load(); }

 private:
  std::thread thread_;
  std::atomic<int> control_{kIndexRun};
  std::atomic<bool> running_{false};
};

}  // namespace ovc
