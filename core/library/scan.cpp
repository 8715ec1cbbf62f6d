#include "library/scan.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "foundation/dir_list.h"
#include "foundation/log.h"
#include "foundation/song_row.h"
#include "foundation/sql.h"
#include "foundation/text.h"
#include "library/formats.h"

namespace ovc {

namespace {

// The rows of the walk wait here and go into songs a few hundred at a time,
// in one statement each: every statement that writes songs runs the
// full-text trigger under a statement savepoint, at which the full-text
// index writes out what it holds, so one statement a row would write a
// segment of the index for every song.
constexpr const char* kPendingTable =
    "CREATE TEMP TABLE IF NOT EXISTS scan_pending(discid, artist, title, track, kw_file, kw_path, raw_path,"
    " raw_file, ftype, mtime, last_seen)";
constexpr const char* kPendingRow =
    "INSERT INTO temp.scan_pending VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
constexpr const char* kPendingClear = "DELETE FROM temp.scan_pending";
constexpr size_t kPendingRows = 500;

// Every SET expression of an upsert sees the old row, so the comparison of
// mtime is made before mtime itself is overwritten. The rows go in the order
// the walk found them, which is the order of their new ids.
constexpr const char* kUpsert =
    "INSERT INTO songs(discid, artist, title, track, kw_file, kw_path, kw_xtra, raw_path, raw_file,"
    " ftype, len, mtime, last_seen)"
    " SELECT discid, artist, title, track, kw_file, kw_path, NULL, raw_path, raw_file, ftype, -1, mtime, last_seen"
    " FROM temp.scan_pending WHERE true ORDER BY rowid"
    " ON CONFLICT(raw_path, raw_file) DO UPDATE SET"
    " len = CASE WHEN mtime IS NOT excluded.mtime THEN -1 ELSE len END,"
    " kw_xtra = CASE WHEN mtime IS NOT excluded.mtime THEN NULL ELSE kw_xtra END,"
    " kw_file = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.kw_file ELSE kw_file END,"
    " kw_path = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.kw_path ELSE kw_path END,"
    " artist = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.artist ELSE artist END,"
    " title = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.title ELSE title END,"
    " track = CASE WHEN mtime IS NOT excluded.mtime THEN excluded.track ELSE track END,"
    " ftype = excluded.ftype, mtime = excluded.mtime, last_seen = excluded.last_seen";

// Rows that no file of this pass claimed are gathered in scan_gone and
// deleted in one statement, for the same reason as above; the conditions of
// the cleanup are checked again on each row itself, so a row that changed
// since it was looked up is judged as it is now. substr() yields a value
// without column collation: the prefix comparison must name NOCASE itself.
constexpr const char* kGoneTable = "CREATE TEMP TABLE IF NOT EXISTS scan_gone(id INTEGER PRIMARY KEY)";
constexpr const char* kGoneRow = "INSERT OR IGNORE INTO temp.scan_gone VALUES(?1)";
constexpr const char* kGoneClear = "DELETE FROM temp.scan_gone";
constexpr const char* kRootCleanup =
    "DELETE FROM songs WHERE id IN (SELECT id FROM temp.scan_gone) AND last_seen < ?1"
    " AND (raw_path = ?2 OR substr(raw_path, 1, ?3) = ?4 COLLATE NOCASE) RETURNING id";
constexpr const char* kFinalCleanup =
    "DELETE FROM songs WHERE id IN (SELECT id FROM temp.scan_gone) AND last_seen < ?1";
// Rows without a folder or file name belong to no root: only the final
// cleanup takes them.
constexpr const char* kFinalCleanupNameless =
    "DELETE FROM songs WHERE last_seen < ?1 AND (raw_path IS NULL OR raw_file IS NULL)";

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ends_with_mp3(const std::string& lowered) {
  return lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".mp3") == 0;
}

int64_t utf8_chars(const std::string& s) {
  int64_t n = 0;
  for (unsigned char c : s)
    if (c < 0x80 || c > 0xBF) ++n;
  return n;
}

bool stop_set(const std::atomic<bool>* stop) { return stop && stop->load(); }

bool all_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The text as SQLite stores it after the trip through UTF-16, ASCII letters
// lowered: the NOCASE identity of a path.
std::string stored_key(const std::string& s) {
  if (all_ascii(s)) return lower_ascii(s);
  return lower_ascii(u16_to_utf8(utf8_to_u16(s)));
}

// A row of the table as the walk finds it again.
struct KnownSong {
  int64_t id = 0;
  int64_t mtime = 0;
  int64_t last_seen = 0;
  int ftype = 0;
  bool mtime_null = true, ftype_null = true, last_seen_null = true;
  bool seen = false;  // a file of this pass has this row
};

// Every row with a folder and a file name, by the NOCASE identity of
// raw_path "/" raw_file. An unchanged file then costs a lookup instead of a
// write, which a rescan of a large library would pay for every song.
std::unordered_map<std::string, KnownSong> load_known(sqlite3* db) {
  std::unordered_map<std::string, KnownSong> known;
  sql::Stmt st(db,
               "SELECT id, raw_path, raw_file, mtime, ftype, last_seen FROM songs"
               " WHERE raw_path IS NOT NULL AND raw_file IS NOT NULL");
  std::string key;
  while (st.row()) {
    key.assign(st.text_view(1));
    key += '/';
    key.append(st.text_view(2));
    KnownSong k;
    k.id = st.int64(0);
    k.mtime_null = st.is_null(3);
    k.mtime = st.int64(3);
    k.ftype_null = st.is_null(4);
    k.ftype = st.int32(4);
    k.last_seen_null = st.is_null(5);
    k.last_seen = st.int64(5);
    known.emplace(lower_ascii(key), k);
  }
  return known;
}

}  // namespace

std::vector<std::string> clean_scan_roots(const std::vector<std::string>& roots) {
  std::vector<std::string> cleaned;
  for (std::string r : roots) {
    while (r.size() >= 2 && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    if (!r.empty()) cleaned.push_back(std::move(r));
  }
  std::vector<std::string> keys;
  keys.reserve(cleaned.size());
  for (const auto& r : cleaned) keys.push_back(lower_ascii(r) + "/");
  std::vector<std::string> kept;
  for (size_t i = 0; i < cleaned.size(); ++i) {
    bool drop = false;
    for (size_t j = 0; j < cleaned.size() && !drop; ++j) {
      if (i == j) continue;
      const auto& mine = keys[i];
      const auto& other = keys[j];
      if (other.size() < mine.size() && mine.compare(0, other.size(), other) == 0) drop = true;
      if (j < i && other == mine) drop = true;
    }
    if (!drop) kept.push_back(cleaned[i]);
  }
  return kept;
}

ScanResult index_scan(sqlite3* db, const std::vector<std::string>& roots, const IndexFormats& formats,
                      bool retry_unreadable, const IndexEventFn& on_event, const std::atomic<bool>* stop) {
  ScanResult result;
  bool store_failed = false;
  const int64_t scan_time = unix_seconds();
  const std::vector<std::string> kept = clean_scan_roots(roots);

  if (retry_unreadable && !sql::exec(db, "UPDATE songs SET len = -1 WHERE len = 0"))
    log_line("scan", std::string("can't mark the unreadable songs for reading again: ") + sqlite3_errmsg(db));

  if (!sql::exec(db, kPendingTable) || !sql::exec(db, kGoneTable)) return ScanResult{};
  sql::Stmt upsert(db, kUpsert);
  sql::Stmt pending_row(db, kPendingRow);
  sql::Stmt pending_clear(db, kPendingClear);
  sql::Stmt gone_row(db, kGoneRow);
  sql::Stmt gone_clear(db, kGoneClear);
  if (!upsert || !pending_row || !pending_clear || !pending_clear.done() || !gone_row || !gone_clear ||
      !gone_clear.done())
    return ScanResult{};
  size_t pending = 0;
  sql::Stmt cleanup(db, kRootCleanup);

  // Read before the transaction begins, so that its first write, not this
  // read, takes the database; the cleanup checks every row again.
  std::unordered_map<std::string, KnownSong> known = load_known(db);

  // A BEGIN that fails leaves the connection in autocommit, which
  // storage_broken() below takes for a broken store.
  sql::exec(db, "BEGIN");

  ProgressThrottle progress(100'000'000);
  std::string folder_key;  // stored_key of the folder being listed, with "/"
  std::string file_key;
  std::vector<DirEntry> entries;
  std::unordered_set<std::string> names;
  std::vector<std::string> subfolders;
  std::vector<std::string> stack;

  // A row whose refresh could not be stored still carries an old last_seen: a
  // cleanup after that would delete a song that is there, with its length and
  // tags. A failing disk also rolls the whole transaction back. Either ends
  // the walk without any cleanup; the next pass does it again.
  auto storage_broken = [&] { return store_failed || sqlite3_get_autocommit(db) != 0; };

  // Writes the rows waiting in scan_pending into songs; after a failure
  // nothing more is written, least of all outside the rolled-back
  // transaction.
  auto store_pending = [&] {
    if (pending == 0) return;
    pending = 0;
    if (!storage_broken()) {
      upsert.rewind();
      if (!upsert.done()) store_failed = true;
    }
    pending_clear.rewind();
    if (!pending_clear.done()) store_failed = true;
  };

  auto handle_file = [&](const std::string& folder, const DirEntry& e) {
    if (e.size < 4096 || e.name.size() < 5 || e.mtime < 0 || e.mtime > 2147483647LL) return;
    const std::string lowered = lower_ascii(e.name);
    bool has_cdg = false;
    if (ends_with_mp3(lowered)) has_cdg = names.count(lowered.substr(0, lowered.size() - 4) + ".cdg") > 0;
    const int kind = formats.indexed_type(e.name, has_cdg);
    if (kind == 0) return;
    if (kind == 3 || kind == 4) ++result.karaoke;
    else if (kind == 5) ++result.video;
    else ++result.music;

    file_key = folder_key;
    file_key += all_ascii(e.name) ? lowered : stored_key(e.name);
    const auto it = known.find(file_key);
    if (it != known.end()) {
      KnownSong& k = it->second;
      k.seen = true;
      // Nothing of the row would change but last_seen, which only the
      // cleanups read, and they know this row was seen.
      if (!k.mtime_null && k.mtime == e.mtime && !k.ftype_null && k.ftype == kind) return;
    }
    const std::u16string path = utf8_to_u16(folder + "/" + e.name);
    const SongRow row = make_song_row(path.data(), path.size(), kind);
    pending_row.rewind();
    pending_row.bind_text16(1, row.discid)
        .bind_text16(2, row.artist)
        .bind_text16(3, row.title)
        .bind(4, row.track)
        .bind_text16(5, row.kw_file)
        .bind_text16(6, row.kw_path)
        .bind_text16(7, row.raw_path)
        .bind_text16(8, row.raw_file)
        .bind(9, kind)
        .bind(10, e.mtime)
        .bind(11, scan_time);
    if (!pending_row.done()) store_failed = true;
    if (++pending >= kPendingRows) store_pending();
  };

  bool walk_stopped = false;
  for (const std::string& root : kept) {
    if (stop_set(stop)) {
      walk_stopped = true;
      break;
    }
    if (!dir_exists(root + "/")) {
      result.missing_roots.push_back(root);
      continue;
    }
    stack.assign(1, root);
    bool root_stopped = false;
    while (!stack.empty()) {
      if (storage_broken()) break;
      if (stop_set(stop)) {
        root_stopped = true;
        break;
      }
      const std::string folder = std::move(stack.back());
      stack.pop_back();
      if (!list_dir(folder + "/", entries)) continue;

      if (on_event) {
        const int64_t now = steady_ns();
        if (progress.due(now)) {
          IndexEvent ev;
          ev.kind = 0;
          ev.folder = folder;
          ev.music = result.music;
          ev.karaoke = result.karaoke;
          ev.video = result.video;
          on_event(ev);
        }
      }

      folder_key = stored_key(folder);
      folder_key += '/';
      names.clear();
      for (const auto& e : entries)
        if (!e.is_dir) names.insert(lower_ascii(e.name));
      subfolders.clear();
      for (const auto& e : entries) {
        if (e.skip) continue;
        if (e.is_dir) subfolders.push_back(folder + "/" + e.name);
        else handle_file(folder, e);
      }
      // Pushed in descending order so that they come off the stack ascending.
      std::sort(subfolders.begin(), subfolders.end(), std::greater<>());
      for (auto& s : subfolders) stack.push_back(std::move(s));
    }
    // The cleanup below and the commit judge the rows as stored.
    store_pending();
    if (root_stopped) {
      walk_stopped = true;
      break;
    }
    if (storage_broken()) break;
    if (cleanup) {
      const std::string slashed = root + "/";
      const std::string prefix = lower_ascii(slashed);
      // The rows under the root, in the folder itself or below it, that no
      // file of this pass claimed.
      std::unordered_map<int64_t, decltype(known)::iterator> candidates;
      bool gathered = true;
      for (auto it = known.begin(); it != known.end(); ++it) {
        const KnownSong& k = it->second;
        if (k.seen || k.last_seen_null || k.last_seen >= scan_time ||
            it->first.compare(0, prefix.size(), prefix) != 0)
          continue;
        candidates.emplace(k.id, it);
        gone_row.rewind();
        gone_row.bind(1, k.id);
        if (!gone_row.done()) gathered = false;
      }
      if (!candidates.empty()) {
        if (!gathered) store_failed = true;
        cleanup.rewind();
        cleanup.bind(1, scan_time).bind_text(2, root).bind(3, utf8_chars(slashed)).bind_text(4, slashed);
        int rc = SQLITE_DONE;
        while (gathered && (rc = cleanup.step()) == SQLITE_ROW) {
          ++result.deleted;
          const auto c = candidates.find(cleanup.int64(0));
          if (c != candidates.end()) known.erase(c->second);
        }
        if (gathered && rc != SQLITE_DONE) store_failed = true;
        cleanup.rewind();
        gone_clear.rewind();
        if (!gone_clear.done()) store_failed = true;
      }
    }
  }

  result.stopped = walk_stopped || stop_set(stop);
  const bool broken = storage_broken();
  if (!result.stopped && !broken && result.missing_roots.empty()) {
    // Songs left behind by a failed cleanup go at the next whole pass.
    bool removed = true;
    bool any = false;
    for (const auto& [key, k] : known) {
      if (k.seen || k.last_seen_null || k.last_seen >= scan_time) continue;
      any = true;
      gone_row.rewind();
      gone_row.bind(1, k.id);
      if (!gone_row.done()) removed = false;
    }
    if (any && removed) {
      sql::Stmt final_cleanup(db, kFinalCleanup);
      final_cleanup.bind(1, scan_time);
      if (final_cleanup.done()) result.deleted += sqlite3_changes(db);
      else removed = false;
    }
    gone_clear.rewind();
    gone_clear.done();
    sql::Stmt nameless(db, kFinalCleanupNameless);
    nameless.bind(1, scan_time);
    if (removed && nameless.done()) result.deleted += sqlite3_changes(db);
    else log_line("scan", std::string("can't remove the songs no longer found: ") + sqlite3_errmsg(db));
  }

  bool stored = !broken;
  if (broken) log_line("scan", std::string("can't store the scan: ") + sqlite3_errmsg(db));
  else if (!sql::exec(db, "COMMIT")) {
    log_line("scan", std::string("can't store the scan: ") + sqlite3_errmsg(db));
    stored = false;
  }
  if (!stored) {
    // Nothing of this pass was kept: say so rather than count what is gone.
    // Fails only when no transaction is open any more, which is the aim.
    sql::exec(db, "ROLLBACK");
    result.music = result.karaoke = result.video = 0;
    result.deleted = 0;
  }

  if (on_event) {
    IndexEvent done;
    done.kind = 1;
    done.music = result.music;
    done.karaoke = result.karaoke;
    done.video = result.video;
    on_event(done);
  }
  return result;
}

}  // namespace ovc
