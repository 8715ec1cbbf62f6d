// Writes a generated song list for the program's benchmarks:
//
//   app_bench_songs PATH SONGS
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/song_row.h"
#include "foundation/text.h"
#include "library/songdb.h"

namespace {

// A song list of `songs` rows as the scan writes them, at `path`.
bool generateSongs(const std::string& path, size_t songs) {
  static const std::vector<std::string> first = {"Ann", "Bob", "Cleo", "Dan", "Eve", "Finn", "Gus", "Hana", "Ivo",
                                                 "Jo", "Kai", "Lena", "Mo", "Nils", "Ola", "Pia", "Quinn", "Rosa"};
  // With 18 first names this gives 234 possible artists, so large lists repeat them often.
  static const std::vector<std::string> last = {"Stone", "Rivers", "Hart", "Vale", "Moreau", "Ström", "Núñez",
                                                "Keller", "Okafor", "Brandt", "Silva", "Dubois", "Lind"};
  static const std::vector<std::string> words = {
      "love", "night", "heart", "dance", "fire", "rain", "summer", "light", "dream", "road", "river", "star",
      "moon", "blue", "wild", "home", "forever", "baby", "tonight", "golden", "shadow", "thunder", "midnight",
      "paradise", "diamond", "lonely", "magic", "fever", "angel", "ocean", "city", "highway", "corazón", "café"};
  sqlite3* db = ovc::songdb_open(path, nullptr);
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  // The ten placeholders are numbered from 1 in column order, leaving out kw_xtra, mtime and
  // last_seen, which are constants. A row that breaks a uniqueness rule is skipped and still
  // counts as done.
  sqlite3_prepare_v2(db,
                     "INSERT OR IGNORE INTO songs (discid, artist, title, track, kw_file, kw_path, kw_xtra, raw_path, "
                     "raw_file, ftype, len, mtime, last_seen) VALUES (?,?,?,?,?,?,'',?,?,?,?,0,0)",
                     -1, &st, nullptr);
  // The fixed seed makes repeated runs draw the same songs, so timings compare like with like.
  std::mt19937_64 rng(20261231);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // Squaring favours the front of a list: half of the draws land in its first quarter. With 18
  // names, u = 0.5 gives 4.5, hence index 4.
  auto skew = [&](size_t n) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return std::min(n - 1, static_cast<size_t>(u * u * double(n)));
  };
  // One transaction for all rows; otherwise each insert would be committed by itself, which is far
  // slower.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto bind16 = [&](int i, const std::u16string& s) {
    // The length is in bytes, two for each UTF-16 unit.
    sqlite3_bind_text16(st, i, s.data(), int(s.size() * 2), SQLITE_TRANSIENT);
  };
  bool ok = true;
  for (size_t i = 0; i < songs && ok; ++i) {
    const std::string artist = first[skew(first.size())] + " " + last[pick(last.size())];
    std::string title;
    for (size_t w = 0, n = 1 + pick(3); w < n; ++w) title += (w ? " " : "") + words[skew(words.size())];
    // About one song in three is a karaoke zip (4), the others are mp3 files (2).
    const int kind = pick(3) == 0 ? 4 : 2;
    // The running number keeps every path different even when artist and title repeat; i = 7 gives
    // "7 Ann Hart - ..." or "SC1007 - Ann Hart - ...".
    const std::string file = kind == 2 ? "/home/dj/Music/" + artist + "/" + std::to_string(i) + " " + artist +
                                             " - " + title + ".mp3"
                                       : "/home/dj/Karaoke/SC" + std::to_string(1000 + i) + " - " + artist + " - " +
                                             title + ".zip";
    const ovc::SongRow row = ovc::make_song_row(ovc::utf8_to_u16(file), kind);
    // A stepped statement must be reset before it takes new values. Old bindings survive a reset,
    // so all ten are set again each round.
    sqlite3_reset(st);
    bind16(1, row.discid);
    bind16(2, row.artist);
    bind16(3, row.title);
    sqlite3_bind_int(st, 4, row.track);
    bind16(5, row.kw_file);
    bind16(6, row.kw_path);
    bind16(7, row.raw_path);
    bind16(8, row.raw_file);
    sqlite3_bind_int(st, 9, kind);
    sqlite3_bind_int(st, 10, 90 + int(pick(300)));
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  // The commit stands left of && so that it runs even after a failed insert; the rows so far are
  // kept, but the result is still false.
  ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  // Folds the write-ahead log into the main file and empties it.
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // The side files go too, so that no old log is left beside the new database. A file that is not
  // there is no error here.
  for (const char* s : {"", "-wal", "-shm"}) ::unlink((std::string(argv[1]) + s).c_str());
  return generateSongs(argv[1], std::strtoull(argv[2], nullptr, 10)) ? 0 : 1;
}
