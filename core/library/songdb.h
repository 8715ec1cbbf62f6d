// The song store: the song database's schema, opening with its pragmas and
// the schema hash, and every statement the core runs on it (the scan's
// in songdb_scan.cpp, the searches in songdb_search.cpp).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/sql.h"
#include "foundation/song_row.h"
#include "library/formats.h"

namespace ovc {

class Sha256;

// Opens (creating when missing) read-write in serialized mode with WAL and a
// 5 s busy timeout; creates the schema when there is no songs table. Null on
// failure, with SQLite's message in *error when error is given.
sqlite3* songdb_open(const std::string& path, std::string* error);

// Creates every schema object, all or none; returns SQLite's result code.
int songdb_create_schema(sqlite3* db, std::string* error);

// SHA-256 over the names and whitespace-normalised SQL of the tables and
// indexes; empty when the schema cannot be read.
std::string songdb_schema_hash(sqlite3* db);

// Whether the database at path is damaged: it opens with a corrupt or
// not-a-database error, or its quick check finds a fault. A missing file is not.
bool songdb_is_damaged(const std::string& path);

// True when some song waits to be read (len -1).
bool songdb_has_unread(sqlite3* db);
// True when the database holds any song.
bool songdb_has_songs(sqlite3* db);
// Marks every song read so far (len >= 0) whose file extension, lower-cased,
// is one of `extensions` for reading again, in one transaction: the number
// marked, or -1 when the change failed and nothing was marked.
long long songdb_mark_for_reading(sqlite3* db, const std::vector<std::string>& extensions);
// The number of songs; -1 when it can't be read.
long long songdb_count(sqlite3* db);
// SQLite's message for the last failure on the connection.
std::string songdb_error(sqlite3* db);

// ---- songs by their place, for the engine's lists ----
// Folder and file name are compared without case, as the columns are.
struct SongPlace {
  std::string path;  // the folder as stored
  std::string file;
};
// The song stored in this folder under this name; nullopt when there is none
// or it can't be read.
std::optional<SongPlace> songdb_find_song(sqlite3* db, std::string_view folder, std::string_view file);
// Up to `limit` songs of this file name in any folder; nullopt when they
// can't all be read.
std::optional<std::vector<SongPlace>> songdb_songs_named(sqlite3* db, std::string_view file, int limit);

// Artist, title, length and kind of songs by folder and file name, with the
// query prepared once for a whole list.
class SongdbDetails {
 public:
  explicit SongdbDetails(sqlite3* db);
  // True when the song is stored; the outputs are written only then.
  bool find(std::string_view folder, std::string_view file, std::string& artist, std::string& title, int& len,
            int& ftype);

 private:
  sql::Stmt st_;
};

// ---- the scan ----
// Marks the songs found unreadable (len 0) for reading again; false when the
// change failed.
bool songdb_mark_unreadable_for_reading(sqlite3* db);

// A row of the table as the walk finds it again.
struct SongdbKnown {
  std::int64_t id = 0;
  std::int64_t mtime = 0;
  std::int64_t last_seen = 0;
  int ftype = 0;
  bool mtime_null = true, ftype_null = true, last_seen_null = true;
  bool seen = false;  // a file of this pass has this row
};
// Every row with a folder and a file name, by raw_path "/" raw_file with
// ASCII letters lowered (the NOCASE identity of the stored texts); nullopt
// when they can't all be read.
std::optional<std::unordered_map<std::string, SongdbKnown>> songdb_known_songs(sqlite3* db);

// The scan's statements, prepared once for the whole pass: rows wait in a
// work table and go into songs a few hundred at a time; rows no file
// claimed wait in another and are deleted in one statement.
class SongdbScanner {
 public:
  explicit SongdbScanner(sqlite3* db);
  // False when a statement could not be prepared or a work table made.
  bool ready() const { return ready_; }

  // The pass's transaction: false when BEGIN failed. Whether it is still
  // open: a failing disk may roll it back by itself.
  bool begin();
  bool in_transaction() const;
  bool commit();
  // Fails only when no transaction is open any more, which is the aim.
  void rollback();

  // A row found by the walk, waiting to be stored.
  bool add_pending(const SongRow& row, int ftype, std::int64_t mtime, std::int64_t seen);
  // Stores the waiting rows into songs (inserted, or their changes taken).
  bool store_pending();
  bool clear_pending();

  // Whether the cleanup of a root could be prepared.
  bool can_clean_roots() const { return bool(root_cleanup_); }
  // A row that no file of this pass claimed.
  bool add_gone(std::int64_t id);
  bool clear_gone();
  // Deletes the gone rows still unseen since `scan_time` stored in `root` or
  // below it (each row judged as it is now), calling on_deleted with each
  // id deleted: false when the deletion failed.
  bool clean_root(std::int64_t scan_time, const std::string& root, const std::function<void(std::int64_t)>& on_deleted);
  // Deletes every gone row still unseen since `scan_time`: the number
  // deleted, or -1 on failure.
  long long clean_gone(std::int64_t scan_time);
  // Deletes rows without a folder or a file name, unseen since `scan_time`:
  // the number deleted, or -1 on failure.
  long long clean_nameless(std::int64_t scan_time);

 private:
  sqlite3* db_;
  bool tables_ = false;
  sql::Stmt upsert_, pending_row_, pending_clear_, gone_row_, gone_clear_;
  sql::Stmt root_cleanup_;
  bool ready_ = false;
};

// ---- the read pass ----
// The number of songs waiting to be read (len -1); -1 when it can't be read.
long long songdb_unread_count(sqlite3* db);
// The most songs SongdbReader::fetch gives at a time.
constexpr int kSongdbReadBatch = 200;
// A song waiting to be read, as the scan stored it.
struct SongdbUnread {
  std::int64_t id = 0;
  std::u16string path;  // folder, '/', file name
  std::int32_t ftype = 0;
  SongRow row;  // kw_file, kw_path, artist, title, track
};
// What the read pass found in a song.
struct SongdbRead {
  std::int64_t id = 0;
  int len = 0;
  int ftype = 0;
  SongRow row;  // kw_xtra, artist, title, track
};
// The read pass's statements, prepared once for the whole pass.
class SongdbReader {
 public:
  explicit SongdbReader(sqlite3* db);
  // False when a statement could not be prepared or its work table made.
  bool ready() const { return ready_; }
  // Up to kSongdbReadBatch songs waiting to be read with ids above `after`,
  // in id order, into items (cleared first); false when the read failed
  // (items then holds what was read before the failure).
  bool fetch(std::int64_t after, std::vector<SongdbUnread>& items);
  // Stores the reads in one transaction, stopping at the first statement
  // that fails: false when they were not stored (the songs stay waiting),
  // and no transaction stays open behind it.
  bool store(const std::vector<SongdbRead>& reads);

 private:
  sqlite3* db_;
  sql::Stmt batch_;
  bool table_ = false;
  sql::Stmt row_, store_, clear_;
  bool ready_ = false;
};

// ---- the library's summary and its folders ----
// The counts of the library summary, in its keys' order: total, readable,
// unreadable, pending, music, karaoke, video.
struct SongdbSummary {
  long long counts[7];
};
// Nullopt when the counts can't be read.
std::optional<SongdbSummary> songdb_summary(sqlite3* db);
// Up to four songs from each end of the path order (first ascending, then
// descending) stored in the folder `folder` or below it, as stored; nullopt
// when they can't all be read.
std::optional<std::vector<SongPlace>> songdb_folder_ends(sqlite3* db, const std::string& folder);
// Moves every song stored in `folder` or below it to the same place under
// `to` (songs that would clash with one already there stay); the number of
// songs moved, or -1 when the change failed.
long long songdb_move_folder(sqlite3* db, const std::string& folder, const std::string& to);
// Feeds every readable song of the chosen kinds to h in id order: its eleven
// upload columns, each followed by 0x1F, and 0x1E after each song; the
// number of songs in *rows. False when no kind is chosen or the read was cut
// short (a busy or damaged database).
bool songdb_hash_upload_songs(sqlite3* db, const UploadTypes& types, Sha256& h, long long* rows);

// ---- the upload's copy ----
// A new database at `copy_path` holding the song database at `db_path` as
// one state, also while the index worker writes to it: the connection to the
// copy, or null with the reason in *error.
sqlite3* songdb_copy(const std::string& db_path, const std::string& copy_path, std::string* error);
// Leaves in the copy only the songs to upload (read ones of the chosen kinds)
// and compacts it into 4096-byte pages without a write-ahead log; false with
// SQLite's message in *error.
bool songdb_trim_for_upload(sqlite3* copy, const UploadTypes& types, std::string* error);

// The schema statements exactly as executed, one after the other.
extern const char kSongdbSchema[];

}  // namespace ovc
