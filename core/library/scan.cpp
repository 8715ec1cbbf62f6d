#include "library/scan.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/dir_list.h"
#include "foundation/log.h"
#include "foundation/song_row.h"
#include "foundation/text.h"
#include "library/formats.h"
#include "library/songdb.h"

namespace ovc {

namespace {

// The rows of the walk go into songs this many at a time.
constexpr size_t kPendingRows = 500;

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ends_with_mp3(const std::string& lowered) {
  return lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".mp3") == 0;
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

using KnownSong = SongdbKnown;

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

  if (retry_unreadable && !songdb_mark_unreadable_for_reading(db))
    log_line("scan", "can't mark the unreadable songs for reading again: " + songdb_error(db));

  SongdbScanner store(db);
  if (!store.ready()) return ScanResult{};
  size_t pending = 0;

  // Read before the transaction begins, so that its first write, not this
  // read, takes the database; the cleanup checks every row again.
  std::optional<std::unordered_map<std::string, KnownSong>> known_rows = songdb_known_songs(db);
  if (!known_rows) {
    // Without them every song would look new and none gone: nothing is done.
    log_line("scan", "can't read the stored songs: " + songdb_error(db));
    return ScanResult{};
  }
  std::unordered_map<std::string, KnownSong>& known = *known_rows;

  // A BEGIN that fails leaves the connection in autocommit, which
  // storage_broken() below takes for a broken store.
  if (!store.begin()) store_failed = true;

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
  auto storage_broken = [&] { return store_failed || !store.in_transaction(); };

  // Writes the rows waiting in scan_pending into songs; after a failure
  // nothing more is written, least of all outside the rolled-back
  // transaction, which takes the waiting rows with it.
  auto store_pending = [&] {
    if (pending == 0) return;
    pending = 0;
    if (storage_broken()) return;
    if (!store.store_pending() || !store.clear_pending()) store_failed = true;
  };

  auto handle_file = [&](const std::string& folder, const DirEntry& e) {
    // The rest of a folder after a failed statement: the pass is lost.
    if (store_failed) return;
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
    if (!store.add_pending(row, kind, e.mtime, scan_time)) store_failed = true;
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
    if (store.can_clean_roots()) {
      const std::string prefix = lower_ascii(root + "/");
      // The rows under the root, in the folder itself or below it, that no
      // file of this pass claimed.
      std::unordered_map<int64_t, std::unordered_map<std::string, KnownSong>::iterator> candidates;
      for (auto it = known.begin(); it != known.end(); ++it) {
        const KnownSong& k = it->second;
        if (k.seen || k.last_seen_null || k.last_seen >= scan_time ||
            it->first.compare(0, prefix.size(), prefix) != 0)
          continue;
        candidates.emplace(k.id, it);
        if (!store.add_gone(k.id)) {
          store_failed = true;
          break;
        }
      }
      if (!candidates.empty() && !store_failed) {
        if (!store.clean_root(scan_time, root, [&](int64_t id) {
              ++result.deleted;
              const auto c = candidates.find(id);
              if (c != candidates.end()) known.erase(c->second);
            }) ||
            !store.clear_gone())
          store_failed = true;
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
      if (!store.add_gone(k.id)) {
        removed = false;
        break;
      }
    }
    if (any && removed) {
      const long long gone = store.clean_gone(scan_time);
      if (gone >= 0) result.deleted += gone;
      else removed = false;
    }
    if (any && removed && !store.clear_gone()) removed = false;
    const long long nameless = removed ? store.clean_nameless(scan_time) : -1;
    if (nameless >= 0) result.deleted += nameless;
    else log_line("scan", "can't remove the songs no longer found: " + songdb_error(db));
  }

  bool stored = !broken;
  if (broken) log_line("scan", "can't store the scan: " + songdb_error(db));
  else if (!store.commit()) {
    log_line("scan", "can't store the scan: " + songdb_error(db));
    stored = false;
  }
  if (!stored) {
    // Nothing of this pass was kept: say so rather than count what is gone.
    // Fails only when no transaction is open any more, which is the aim.
    store.rollback();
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
