// Times a first scan and an unchanged rescan of a large generated library and
// compares them with a plain `find` listing of the same tree.
//
//   scan_bench [folder] [files]
//
// The tree (default 100,000 sparse files of at least 4096 bytes in about
// 10,000 folders) is made under the folder and removed afterwards.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/formats.h"
#include "library/scan.h"
#include "library/songdb.h"

namespace fs = std::filesystem;

namespace {

const char* kArtists[] = {"Abba", "Queen", "Adele", "The Beatles", "Beyoncé", "Bon Jovi", "Coldplay", "Elvis Presley",
                          "Frank Sinatra", "Lady Gaga", "Michael Jackson", "Nirvana", "Oasis", "Pink", "Prince",
                          "Rihanna", "Shakira", "Taylor Swift", "U2", "Whitney Houston"};
const char* kWords[] = {"Love", "Night", "Dance", "Heart", "Fire", "Dream", "Rain", "Summer", "Forever", "Baby",
                        "Tonight", "Money", "Happy", "Crazy", "Light", "Home", "Wild", "Blue", "Gold", "Time"};
const char* kExts[] = {".mp3", ".mp3", ".mp3", ".m4a", ".flac", ".zip", ".mp4", ".wav"};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void make_tree(const std::string& root, int files) {
  const int per_folder = 10;
  int made = 0;
  for (int f = 0; made < files; ++f) {
    const char* artist = kArtists[f % 20];
    const std::string folder = root + "/" + (f % 3 == 0 ? "Karaoke/SC" + std::to_string(8000 + f / 3) : std::string("Music/") + artist + "/Album " + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < per_folder && made < files; ++i, ++made) {
      std::string name;
      if (f % 3 == 0)
        name = "SC" + std::to_string(8000 + f / 3) + "-" + std::to_string(i + 1) + " - " + artist + " - " +
               kWords[(f + i) % 20] + " " + kWords[(f * 7 + i) % 20] + ((i % 2) ? ".mp3" : ".zip");
      else
        name = std::to_string(i + 1) + " " + kWords[(f + i) % 20] + " " + kWords[(f * 3 + i) % 20] + kExts[i % 8];
      const std::string path = folder + "/" + name;
      FILE* out = std::fopen(path.c_str(), "wb");
      if (!out) continue;
      std::fclose(out);
      if (truncate(path.c_str(), 4096 + (made % 5) * 1000000) != 0) std::perror("truncate");
      if (f % 3 == 0 && (i % 2)) {
        const std::string cdg = path.substr(0, path.size() - 4) + ".cdg";
        FILE* c = std::fopen(cdg.c_str(), "wb");
        if (c) std::fclose(c);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp";
  const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string root = base + "/ovc-scan-bench-" + std::to_string(getpid());
  std::printf("building a tree of %d files under %s ...\n", files, root.c_str());
  make_tree(root, files);

  const std::string db_path = root + ".db";
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  if (!db) return 1;
  const ovc::IndexFormats formats = ovc::IndexFormats::defaults();

  auto t0 = std::chrono::steady_clock::now();
  auto r = ovc::index_scan(db, {root}, formats, false, {}, nullptr);
  const double first = seconds_since(t0);
  const uint64_t songs = r.music + r.karaoke + r.video;

  t0 = std::chrono::steady_clock::now();
  r = ovc::index_scan(db, {root}, formats, false, {}, nullptr);
  const double rescan = seconds_since(t0);
  sqlite3_close(db);

  t0 = std::chrono::steady_clock::now();
  const std::string find = "find '" + root + "' -type f -printf '%s %T@ %p\\n' >/dev/null";
  if (std::system(find.c_str()) != 0) std::printf("find failed\n");
  const double find_s = seconds_since(t0);

  std::printf("songs indexed        %llu\n", static_cast<unsigned long long>(songs));
  std::printf("first scan           %.3f s  (%.0f files/s)\n", first, songs / first);
  std::printf("unchanged rescan     %.3f s  (%.0f files/s)\n", rescan, songs / rescan);
  std::printf("find listing         %.3f s\n", find_s);
  std::printf("rescan / find        %.2fx\n", rescan / find_s);
  std::printf("peak memory          %.1f MB\n", peak_rss_kb() / 1024.0);

  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* s : {"", "-wal", "-shm"}) fs::remove(db_path + s, ec);
  return 0;
}
