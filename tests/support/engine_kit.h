// Running the real engine on a fresh data folder, with songs in its song
// database, and reading what its callback reported.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/testkit.h"

namespace testkit {

struct SeedSong {
  std::string folder;  // raw_path: the folder, no trailing "/"
  std::string file;    // raw_file
  std::string artist;
  std::string title;
  int len = -1;  // -1 not read yet
  int ftype = 1;
};

// Adds the songs to the song database at path, creating it with its schema
// when missing. False on any SQLite failure.
bool seed_songs(const std::string& songlist_path, const std::vector<SeedSong>& songs);

// What the engine's callback received, in order; any thread may add.
class EventLog {
 public:
  static void callback(void* ctx, int code, const char* text);
  std::vector<std::string> of(int code);
  size_t count(int code);
  // The last payload of the code, or "" when none came.
  std::string last(int code);
  void clear();

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> events_;
};

// ovc_start on a fresh data folder whose song database holds the songs;
// ovc_shutdown at destruction.
class RunningEngine {
 public:
  explicit RunningEngine(const std::vector<SeedSong>& songs = {});
  ~RunningEngine();
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

  bool started() const { return started_; }
  const std::string& data_dir() const { return dir_; }
  // Stops and starts again on the same data folder (events are kept).
  bool restart();

  EventLog events;

 private:
  TempDir tmp_;
  std::string dir_;
  bool started_ = false;
};

// Runs SQL with the sqlite3 program on the database at path (an outside
// reader and writer); rows come back one a line, columns joined by "|".
std::string sqlite_cli(const std::string& db_path, const std::string& sql);

// Decodes text with Python's json module, strictly (no NaN or Infinity, no
// duplicate keys), and prints repr(eval(expression)) with the decoded value
// as d. A text that is not exactly one JSON value gives "ERROR: " and the
// reason.
std::string py_json(const std::string& text, const std::string& expression = "d");

// True when text decodes strictly and Python's compact encoding of the
// decoded value gives back the same text: valid, no spaces, keys in order.
bool is_compact_json(const std::string& text);

}  // namespace testkit
