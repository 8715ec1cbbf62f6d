// Turning the path of a requested song, as the uploaded song list knew it,
// into the path of a song that the song database holds now.
#include "engine/local_song.h"

#include <vector>

#include "engine/app.h"

namespace ovc {
namespace {

constexpr const char kExactSql[] =
    "SELECT raw_path, raw_file FROM songs WHERE raw_path = ? AND raw_file = ?";
constexpr const char kByNameSql[] = "SELECT raw_path, raw_file FROM songs WHERE raw_file = ? LIMIT 200";
constexpr const char kDetailsSql[] =
    "SELECT artist, title, len, ftype FROM songs WHERE raw_path = ? AND raw_file = ?";

// Folder names, lower-cased in ASCII only, empty pieces dropped; either
// separator counts because the service's paths may come from another system.
std::vector<std::string> folder_components(std::string_view folder) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : folder) {
    if (c == '/' || c == '\\') {
      if (!piece.empty()) out.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

// Components that agree counting from the innermost folder outwards.
int trailing_agreement(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  int n = 0;
  for (auto i = a.rbegin(), j = b.rbegin(); i != a.rend() && j != b.rend() && *i == *j; ++i, ++j) ++n;
  return n;
}

bool exact_song(sqlite3* db, std::string_view folder, std::string_view name, std::string& out) {
  sql::Stmt st(db, kExactSql);
  if (!st) return false;
  st.bind_song_text(1, folder).bind_song_text(2, name);
  if (!st.row()) return false;
  out = st.song_text(0) + "/" + st.song_text(1);
  return true;
}

}  // namespace

size_t local_path_cut(std::string_view path) { return path.rfind('/'); }

size_t service_path_cut(std::string_view path) { return path.find_last_of("/\\"); }

SongDetails::SongDetails(sqlite3* song_db) : st_(song_db, kDetailsSql) {}

bool SongDetails::find(std::string_view local_path, std::string& artist, std::string& title, int& len,
                       int& ftype) {
  if (!st_) return false;
  const size_t cut = local_path_cut(local_path);
  if (cut == std::string_view::npos) return false;
  st_.reset();
  st_.bind_song_text(1, local_path.substr(0, cut)).bind_song_text(2, local_path.substr(cut + 1));
  if (!st_.row()) return false;
  artist = st_.song_text(0);
  title = st_.song_text(1);
  len = st_.int32(2);
  ftype = st_.int32(3);
  return true;
}

std::string App::local_song_nolock(const std::string& requested) {
  if (!song_db || requested.empty() || requested.starts_with("https://")) return requested;
  const size_t cut = service_path_cut(requested);
  if (cut == std::string::npos) return requested;

  std::string found;
  // A path that already names a local song whose file name holds a backslash
  // would otherwise be cut inside the file name.
  const size_t slash = local_path_cut(requested);
  if (slash != std::string::npos && slash != cut &&
      exact_song(song_db, std::string_view(requested).substr(0, slash),
                 std::string_view(requested).substr(slash + 1), found))
    return found;

  const std::string_view folder = std::string_view(requested).substr(0, cut);
  const std::string_view name = std::string_view(requested).substr(cut + 1);
  if (exact_song(song_db, folder, name, found)) return found;

  sql::Stmt st(song_db, kByNameSql);
  if (!st) return requested;
  st.bind_song_text(1, name);
  struct Candidate {
    std::string path, file;
  };
  std::vector<Candidate> candidates;
  while (st.row()) candidates.push_back({st.song_text(0), st.song_text(1)});
  if (candidates.empty()) return requested;
  if (candidates.size() == 1) return candidates[0].path + "/" + candidates[0].file;

  const std::vector<std::string> wanted = folder_components(folder);
  int best = -1;
  bool tie = false;
  const Candidate* best_candidate = nullptr;
  for (const Candidate& c : candidates) {
    const int score = wanted.empty() ? 0 : trailing_agreement(wanted, folder_components(c.path));
    if (score > best) {
      best = score;
      best_candidate = &c;
      tie = false;
    } else if (score == best) {
      tie = true;
    }
  }
  if (tie || !best_candidate) return requested;
  return best_candidate->path + "/" + best_candidate->file;
}

bool App::song_info_nolock(const std::string& path, std::string& artist, std::string& title, int& len,
                           int& ftype) {
  SongDetails details(song_db);
  return details.find(path, artist, title, len, ftype);
}

}  // namespace ovc
