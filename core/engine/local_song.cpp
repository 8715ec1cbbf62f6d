// Turning the path of a requested song, as the uploaded song list knew it,
// into the path of a song that the song database holds now.
#include "engine/local_song.h"

#include <optional>
#include <vector>

#include "engine/app.h"

namespace ovc {
namespace {

// Bounds the work for a file name that a great many folders share.
constexpr int kMaxSameName = 200;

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

std::string joined(const SongPlace& song) { return song.path + "/" + song.file; }

}  // namespace

size_t local_path_cut(std::string_view path) { return path.rfind('/'); }

size_t service_path_cut(std::string_view path) { return path.find_last_of("/\\"); }

bool SongDetails::find(std::string_view local_path, std::string& artist, std::string& title, int& len,
                       int& ftype) {
  const size_t cut = local_path_cut(local_path);
  if (cut == std::string_view::npos) return false;
  return details_.find(local_path.substr(0, cut), local_path.substr(cut + 1), artist, title, len, ftype);
}

std::string App::local_song_nolock(const std::string& requested) {
  if (!song_db || requested.empty() || requested.starts_with("https://")) return requested;
  const size_t cut = service_path_cut(requested);
  if (cut == std::string::npos) return requested;

  // A path that already names a local song whose file name holds a backslash
  // would otherwise be cut inside the file name.
  const std::string_view whole(requested);
  const size_t slash = local_path_cut(requested);
  if (slash != std::string::npos && slash != cut)
    if (const auto song = songdb_find_song(song_db, whole.substr(0, slash), whole.substr(slash + 1)))
      return joined(*song);

  const std::string_view folder = whole.substr(0, cut);
  const std::string_view name = whole.substr(cut + 1);
  if (const auto song = songdb_find_song(song_db, folder, name)) return joined(*song);

  // A list that can't be read picks none: the path stays as it came.
  const std::optional<std::vector<SongPlace>> candidates = songdb_songs_named(song_db, name, kMaxSameName);
  if (!candidates || candidates->empty()) return requested;
  if (candidates->size() == 1) return joined(candidates->front());

  const std::vector<std::string> wanted = folder_components(folder);
  int best = -1;
  bool tie = false;
  const SongPlace* best_candidate = nullptr;
  for (const SongPlace& c : *candidates) {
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
  return joined(*best_candidate);
}

bool App::song_info_nolock(const std::string& path, std::string& artist, std::string& title, int& len,
                           int& ftype) {
  SongDetails details(song_db);
  return details.find(path, artist, title, len, ftype);
}

}  // namespace ovc
