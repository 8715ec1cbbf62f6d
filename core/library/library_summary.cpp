// The library summary, the music folders from the settings, and finding
// folders again that moved to another drive.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app.h"
#include "foundation/dir_list.h"
#include "foundation/file.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/sql.h"
#include "foundation/volumes.h"
#include "library/music_folder.h"

namespace ovc {

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  const std::string s = text + "\n";
  size_t start = 0;
  for (size_t nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
    std::string piece = s.substr(start, nl - start);
    start = nl + 1;
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!piece.empty()) lines.push_back(std::move(piece));
  }
  return lines;
}

int64_t utf8_chars(const std::string& s) {
  int64_t n = 0;
  for (unsigned char c : s)
    if (c < 0x80 || c > 0xBF) ++n;
  return n;
}

// Up to four songs of r from each end of the path order.
std::vector<std::string> relocation_samples(sqlite3* db, const std::string& r) {
  std::vector<std::string> samples;
  const std::string low = r + "/";
  const std::string high = r + "0";
  for (const char* order : {"ASC", "DESC"}) {
    const std::string query = std::string("SELECT raw_path, raw_file FROM songs WHERE raw_path = ?1 OR (raw_path >= ?2 "
                                        "AND raw_path < ?3) ORDER BY raw_path ") +
                            order + " LIMIT 4";
    sql::Stmt st(db, query);
    st.bind_text(1, r).bind_text(2, low).bind_text(3, high);
    while (st.row()) {
      const std::string path = st.text(0);
      const std::string file = st.text(1);
      samples.push_back((path.size() > r.size() ? path.substr(r.size()) : std::string()) + "/" + file);
    }
  }
  return samples;
}

bool candidate_matches(const std::string& candidate, const std::vector<std::string>& samples) {
  for (const auto& s : samples) {
    File f;
    if (!f.open(candidate + s)) return false;
  }
  return true;
}

}  // namespace

std::string App::library_json() {
  await_songlist_check();
  std::lock_guard<std::mutex> g(db_mutex);
  if (!song_db) return "{}";
  sql::Stmt st(song_db,
               "SELECT COUNT(*), TOTAL(len > 0), TOTAL(len = 0), TOTAL(len = -1),"
               " TOTAL(len > 0 AND ftype IN (1, 2)), TOTAL(len > 0 AND ftype IN (3, 4)),"
               " TOTAL(len > 0 AND ftype = 5) FROM songs");
  if (!st.row()) return "{}";
  static const char* keys[] = {"total", "readable", "unreadable", "pending", "music", "karaoke", "video"};
  JsonObject j;
  for (int i = 0; i < 7; ++i) j.num(keys[i], st.int64(i));
  return j.take();
}

std::vector<std::string> App::folder_roots(std::vector<std::string>* skipped) {
  std::vector<std::string> roots;
  for (const std::string& piece : split_lines(setting(settings::kFolders))) {
    const std::string reason = system_folder_reason(piece);
    if (reason.empty()) roots.push_back(piece);
    else if (skipped) skipped->push_back("Skipped " + piece + ": " + reason);
  }
  return roots;
}

std::vector<std::string> App::relocate_missing_roots(sqlite3* db, const std::vector<std::string>& roots) {
  std::vector<std::string> out = roots;
  const std::vector<std::string> volumes = volume_folders();
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string R = out[i];
    std::string r = R;
    while (r.size() > 1 && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    const std::string removed = R.substr(r.size());
    if (dir_exists(r + "/")) continue;

    const std::string* home = nullptr;
    for (const auto& v : volumes)
      if (r.size() > v.size() && r.compare(0, v.size(), v) == 0) {
        home = &v;
        break;
      }
    if (!home) continue;
    const size_t slash = r.find('/', home->size());
    const std::string old_volume = slash == std::string::npos ? r : r.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : r.substr(slash);

    // The drive may come back under another name, in any of the places where
    // removable drives are mounted.
    std::vector<std::string> candidates;
    std::vector<DirEntry> entries;
    for (const auto& v : volumes) {
      if (!list_dir(v, entries)) continue;
      for (const auto& e : entries) {
        if (!e.is_dir || e.skip) continue;
        const std::string volume = v + e.name;
        if (volume == old_volume) continue;
        const std::string candidate = volume + rest;
        if (dir_exists(candidate + "/")) candidates.push_back(candidate);
      }
    }
    if (candidates.empty()) continue;

    const std::vector<std::string> samples = relocation_samples(db, r);
    if (samples.empty()) continue;

    std::vector<std::string> matches;
    for (const auto& c : candidates)
      if (candidate_matches(c, samples)) matches.push_back(c);
    if (matches.empty()) continue;
    if (matches.size() > 1) {
      log_line("scan", "folder " + r + " is missing; its songs are in more than one place: left as it is");
      continue;
    }
    const std::string& M = matches.front();
    const std::string new_root = M + removed;
    if (std::find(out.begin(), out.end(), new_root) != out.end() || std::find(out.begin(), out.end(), M) != out.end())
      continue;

    int changed = -1;
    {
      sql::Stmt st(db,
                   "UPDATE OR IGNORE songs SET raw_path = ?1 || substr(raw_path, ?2) WHERE raw_path = ?3 OR "
                   "(raw_path >= ?4 AND raw_path < ?5)");
      const std::string low = r + "/";
      const std::string high = r + "0";
      st.bind_text(1, M).bind(2, utf8_chars(r) + 1).bind_text(3, r).bind_text(4, low).bind_text(5, high);
      if (st.done()) changed = sqlite3_changes(db);
    }
    if (changed < 0) {
      // The folder setting follows the songs, never runs ahead of them.
      log_line("scan", "folder " + r + " is missing; moving its songs to " + new_root + " failed: left as it is");
      continue;
    }

    std::string joined;
    for (const std::string& line : split_lines(setting(settings::kFolders))) {
      if (!joined.empty()) joined += "\n";
      joined += line == R ? new_root : line;
    }
    set_setting(settings::kFolders, joined);

    log_line("scan", R + " is now " + new_root + ": " + std::to_string(changed) + " songs moved (not read again)");
    emit_message("Your folder " + R + " is now at " + new_root + ". Its songs moved with it, without reading them again.");
    out[i] = new_root;
  }
  return out;
}

}  // namespace ovc
