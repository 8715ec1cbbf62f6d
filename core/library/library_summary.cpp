// The library summary, the music folders from the settings, and finding
// folders again that moved to another drive.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "foundation/dir_list.h"
#include "foundation/file.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/volumes.h"
#include "library/music_folder.h"
#include "library/songdb.h"

namespace ovc {

namespace {

// The added newline ends the last line too, so the loop needs no case for leftover text. One
// trailing carriage return is cut and blank lines are dropped: "a\r\n\nb" gives "a" and "b", and
// empty text gives an empty list.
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

// Up to four songs of r from each end of the path order; none when they
// can't all be read, so that no folder is judged on part of them.
std::vector<std::string> relocation_samples(sqlite3* db, const std::string& r) {
  std::vector<std::string> samples;
  // No value means the read failed; that and a folder without songs both come back as an empty
  // list, which the caller takes as no evidence.
  const std::optional<std::vector<SongPlace>> songs = songdb_folder_ends(db, r);
  if (!songs) return samples;
  // Each sample is the song's path below r with a leading slash, ready to append to a candidate.
  // With r "/Volumes/A/Music", a song x.mp3 in "/Volumes/A/Music/Pop" gives "/Pop/x.mp3". The cut
  // goes by length alone, so the paths have to lie under r.
  for (const SongPlace& song : *songs)
    samples.push_back((song.path.size() > r.size() ? song.path.substr(r.size()) : std::string()) + "/" + song.file);
  return samples;
}

// One sample that can't be opened rules the candidate out. An empty list would match anything, so
// callers must stop before this when there are no samples.
bool candidate_matches(const std::string& candidate, const std::vector<std::string>& samples) {
  for (const auto& s : samples) {
    File f;
    if (!f.open(candidate + s)) return false;
  }
  return true;
}

}  // namespace

std::string App::library_json() {
  // The wait comes before the lock, so db_mutex isn't held during it.
  await_songlist_check();
  std::lock_guard<std::mutex> g(db_mutex);
  if (!song_db) return "{}";
  const std::optional<SongdbSummary> sum = songdb_summary(song_db);
  if (!sum) return "{}";
  // Paired with the summary's counts by position: a change of order here or there must be made in
  // both.
  static const char* keys[] = {"total", "readable", "unreadable", "pending", "music", "karaoke", "video"};
  JsonObject j;
  for (int i = 0; i < 7; ++i) j.num(keys[i], sum->counts[i]);
  return j.take();
}

// Keeps the order of the setting. The skipped list may be null when the caller has no use for the
// reasons.
std::vector<std::string> App::folder_roots(std::vector<std::string>* skipped) {
  std::vector<std::string> roots;
  for (const std::string& piece : split_lines(setting(settings::kFolders))) {
    const std::string reason = system_folder_reason(piece);
    if (reason.empty()) roots.push_back(piece);
    else if (skipped) skipped->push_back("Skipped " + piece + ": " + reason);
  }
  return roots;
}

// Returns the roots in the same order and number, with a root replaced only once its songs have
// moved in the database. Every doubt leaves that root as it was.
std::vector<std::string> App::relocate_missing_roots(sqlite3* db, const std::vector<std::string>& roots) {
  std::vector<std::string> out = roots;
  const std::vector<std::string> volumes = volume_folders();
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string R = out[i];
    std::string r = R;
    while (r.size() > 1 && (r.back() == '/' || r.back() == '\\')) r.pop_back();
    // The cut separators are kept, so the new root ends just as the DJ's own line did, while the
    // path work uses the bare form.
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
    // With the volume folder "/Volumes/", r "/Volumes/USB/Music" splits into "/Volumes/USB" and
    // "/Music". A root that is the volume itself has an empty rest.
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
        // The folder was just found missing on this volume.
        if (volume == old_volume) continue;
        const std::string candidate = volume + rest;
        if (dir_exists(candidate + "/")) candidates.push_back(candidate);
      }
    }
    if (candidates.empty()) continue;

    const std::vector<std::string> samples = relocation_samples(db, r);
    // Without songs to compare, an equal folder name on another drive proves nothing.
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
    // Moving onto a folder that is already a root would list it twice, so both spellings are
    // looked up, with and without the trailing separators.
    if (std::find(out.begin(), out.end(), new_root) != out.end() || std::find(out.begin(), out.end(), M) != out.end())
      continue;

    const long long changed = songdb_move_folder(db, r, M);
    if (changed < 0) {
      // The folder setting follows the songs, never runs ahead of them.
      log_line("scan", "folder " + r + " is missing; moving its songs to " + new_root + " failed: left as it is");
      continue;
    }

    // Rebuilt from the setting's own text and not from out, so lines that folder_roots skips as
    // system folders stay in it. The comparison is with R, the full spelling, not the trimmed r.
    std::string joined;
    for (const std::string& line : split_lines(setting(settings::kFolders))) {
      if (!joined.empty()) joined += "\n";
      joined += line == R ? new_root : line;
    }
    set_setting(settings::kFolders, joined);

    log_line("scan", R + " is now " + new_root + ": " + std::to_string(changed) + " songs moved (not read again)");
    emit_message("Your folder " + R + " is now at " + new_root + ". Its songs moved with it, without reading them again.");
    // Later roots are checked for duplicates against this new value.
    out[i] = new_root;
  }
  return out;
}

}  // namespace ovc
