// Times a first scan and an unchanged rescan of a large generated library
// against their peers in the same run: for the first scan, inserting the very
// rows it wrote into a fresh song database with the same schema and triggers
// in one transaction, one statement a row and all in one statement (what any
// scan must at least pay); for the rescan, a
// `find -printf '%s %T@ %p\n'` listing of the same tree. Each side runs
// several times, alternating with its peer.
//
//   scan_bench [folder] [files] [runs]
//
// The tree (default 100,000 sparse files of at least 4096 bytes in about
// 10,000 folders, 5 runs) is made under the folder as ovc-scan-bench-<files>
// and kept for the next run; SCAN_BENCH_REMOVE=1 removes it at the end.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

void remove_db(const std::string& path) {
  std::error_code ec;
  for (const char* s : {"", "-wal", "-shm"}) fs::remove(path + s, ec);
}

// One row as the scan wrote it, columns in the order of the insert below.
struct Row {
  std::string text[8];  // discid, artist, title, kw_file, kw_path, raw_path, raw_file
  bool null[8] = {};
  long long ints[5] = {};  // track, ftype, len, mtime, last_seen
};

std::vector<Row> rows_of(sqlite3* db) {
  std::vector<Row> rows;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT discid, artist, title, kw_file, kw_path, kw_xtra, raw_path, raw_file, track, ftype, len,"
                     " mtime, last_seen FROM songs ORDER BY id",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    Row r;
    for (int i = 0; i < 8; ++i) {
      r.null[i] = sqlite3_column_type(st, i) == SQLITE_NULL;
      if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i)))
        r.text[i].assign(t, static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
    for (int i = 0; i < 5; ++i) r.ints[i] = sqlite3_column_int64(st, 8 + i);
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  return rows;
}

// Runs the prepared 13-column INSERT once for each row.
void insert_each(sqlite3* db, sqlite3_stmt* st, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    sqlite3_reset(st);
    for (int i = 0; i < 8; ++i) {
      if (r.null[i]) sqlite3_bind_null(st, i + 1);
      else sqlite3_bind_text(st, i + 1, r.text[i].data(), static_cast<int>(r.text[i].size()), SQLITE_STATIC);
    }
    for (int i = 0; i < 5; ++i) sqlite3_bind_int64(st, 9 + i, r.ints[i]);
    if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
  }
}

// The peer of the first scan: the same rows into a fresh database opened the
// same way, one prepared INSERT, one transaction.
double insert_rows(const std::string& db_path, const std::vector<Row>& rows) {
  remove_db(db_path);
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  if (!db) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO songs(discid, artist, title, kw_file, kw_path, kw_xtra, raw_path, raw_file, track,"
                     " ftype, len, mtime, last_seen) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &st, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  insert_each(db, st, rows);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
  const double s = seconds_since(t0);
  sqlite3_close(db);
  return s;
}

// The same peer in its fastest form: the rows staged in a TEMP table and
// inserted by one statement, so the full-text index takes them in one piece
// rather than writing a segment under each row's statement savepoint.
double insert_rows_at_once(const std::string& db_path, const std::vector<Row>& rows) {
  remove_db(db_path);
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  if (!db) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db,
               "CREATE TEMP TABLE staged(discid, artist, title, kw_file, kw_path, kw_xtra, raw_path, raw_file, track,"
               " ftype, len, mtime, last_seen)",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO temp.staged VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  insert_each(db, st, rows);
  sqlite3_finalize(st);
  if (sqlite3_exec(db,
                   "INSERT INTO songs(discid, artist, title, kw_file, kw_path, kw_xtra, raw_path, raw_file, track,"
                   " ftype, len, mtime, last_seen) SELECT * FROM temp.staged ORDER BY rowid",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double s = seconds_since(t0);
  sqlite3_close(db);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void line(const char* what, const std::vector<double>& ours, const char* peer_name, const std::vector<double>& peer,
          uint64_t files) {
  const double o = median(ours), p = median(peer);
  std::printf("%-17s ours %7.3f s (%6.0f files/s, best %.3f)   %-14s %7.3f s (best %.3f)   ratio %.2fx\n", what, o,
              double(files) / o, *std::min_element(ours.begin(), ours.end()), peer_name, p,
              *std::min_element(peer.begin(), peer.end()), o / p);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp";
  const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
  const std::string root = base + "/ovc-scan-bench-" + std::to_string(files);
  if (!fs::exists(root + "/.complete")) {
    std::printf("building a tree of %d files under %s ...\n", files, root.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
    make_tree(root, files);
    FILE* mark = std::fopen((root + "/.complete").c_str(), "wb");
    if (mark) std::fclose(mark);
  } else {
    std::printf("using the tree of %d files under %s\n", files, root.c_str());
  }

  const std::string db_path = root + "-" + std::to_string(getpid()) + ".db";
  const std::string peer_path = root + "-" + std::to_string(getpid()) + "-peer.db";
  const ovc::IndexFormats formats = ovc::IndexFormats::defaults();
  const std::string find = "find '" + root + "' -type f -printf '%s %T@ %p\\n' >/dev/null";

  // One scan to learn the rows and warm the cache for both sides.
  remove_db(db_path);
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  if (!db) return 1;
  auto r = ovc::index_scan(db, {root}, formats, false, {}, nullptr);
  const uint64_t songs = r.music + r.karaoke + r.video;
  const std::vector<Row> rows = rows_of(db);
  sqlite3_close(db);
  if (std::system(find.c_str()) != 0) std::printf("find failed\n");

  std::vector<double> first, insert, at_once, rescan, listing;
  for (int i = 0; i < runs; ++i) {
    // Alternate which side goes first, so neither always finds the other's
    // leftovers in the caches.
    const bool peer_first = i % 2 == 1;
    if (peer_first) {
      insert.push_back(insert_rows(peer_path, rows));
      at_once.push_back(insert_rows_at_once(peer_path, rows));
    }
    remove_db(db_path);
    db = ovc::songdb_open(db_path, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    r = ovc::index_scan(db, {root}, formats, false, {}, nullptr);
    first.push_back(seconds_since(t0));
    if (!peer_first) {
      at_once.push_back(insert_rows_at_once(peer_path, rows));
      insert.push_back(insert_rows(peer_path, rows));
    }

    if (peer_first) {
      t0 = std::chrono::steady_clock::now();
      if (std::system(find.c_str()) != 0) std::printf("find failed\n");
      listing.push_back(seconds_since(t0));
    }
    t0 = std::chrono::steady_clock::now();
    r = ovc::index_scan(db, {root}, formats, false, {}, nullptr);
    rescan.push_back(seconds_since(t0));
    if (r.deleted != 0) std::printf("the rescan deleted %d songs\n", r.deleted);
    sqlite3_close(db);
    if (!peer_first) {
      t0 = std::chrono::steady_clock::now();
      if (std::system(find.c_str()) != 0) std::printf("find failed\n");
      listing.push_back(seconds_since(t0));
    }
  }

  std::printf("songs indexed     %llu, %d runs each side, medians\n", static_cast<unsigned long long>(songs), runs);
  line("first scan", first, "insert floor", insert, songs);
  line("first scan", first, "one statement", at_once, songs);
  line("unchanged rescan", rescan, "find", listing, songs);
  std::printf("peak memory       %.1f MB\n", peak_rss_kb() / 1024.0);

  remove_db(db_path);
  remove_db(peer_path);
  if (std::getenv("SCAN_BENCH_REMOVE")) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}
