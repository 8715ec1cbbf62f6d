// Running the real engine on a fresh data folder, with songs in its song
// database, and reading what its callback reported.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_harness.h"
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

// ovc_start on a fresh data folder whose song database holds the songs at
// start; ovc_shutdown at destruction.
class EngineWithSongs {
 public:
  explicit EngineWithSongs(const std::vector<SeedSong>& songs = {});
  bool started() const { return engine_ && engine_->start_result() == 1; }
  const std::string& data_dir() const { return dir_; }
  EventLog& events() { return engine_->events(); }
  size_t count(int code) { return events().of(code).size(); }
  // The last payload of the code, or "" when none came.
  std::string last(int code);
  // Stops and starts again on the same data folder, with a new event log.
  bool restart();

 private:
  TempDir tmp_;
  std::string dir_;
  std::unique_ptr<RunningEngine> engine_;
};

// Runs SQL with the sqlite3 program on the database at path (an outside
// reader and writer); rows come back one a line, columns joined by "|".
std::string sqlite_cli(const std::string& db_path, const std::string& sql);

// Decodes text with Python's json module, strictly (no NaN or Infinity, no
// duplicate keys), and prints repr(eval(expression)) with the decoded value
// as d. A text that is not exactly one JSON value gives "ERROR: " and the
// reason.
std::string py_json(const std::string& text, const std::string& expression = "d");

// Decodes each text with Python's json module, strictly (UTF-8 errors and raw
// control characters fail), and gives back each value re-encoded as ASCII
// JSON, or "ERROR" for a text that failed; fewer values when Python failed.
std::vector<std::string> strict_decode(const std::vector<std::string>& texts);

// True when text decodes strictly and Python's compact encoding of the
// decoded value gives back the same text: valid, no spaces, keys in order.
bool is_compact_json(const std::string& text);

}  // namespace testkit
