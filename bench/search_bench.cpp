// Times searches shaped like typing over generated song libraries, ranked by
// early_match_bonus (through App::search) and, for the same match
// expressions, by FTS5's bm25(); then times building the upload package
// against `sqlite3 .backup` + VACUUM + `zip -9` on the same database.
//
//   search_bench [WORK_DIR] [SIZE...]     (sizes default to 10000 100000 250000)
//
// With SEARCH_BENCH_MMAP=<bytes> the search connection maps the database;
// SEARCH_BENCH_NO_PACKAGE=1 leaves out the package timings; SEARCH_BENCH_EACH=1
// adds the times of each query.
//
// The searches above meet a library that stays the same, as a DJ's does
// between index passes. Deep searches (a kind filter, many hits on one score)
// rank from facts of every song that are read again after each change to
// the library, so the first searches after a change are timed too: one song
// changes on another connection, then the same search runs three times.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/app.h"
#include "foundation/json.h"
#include "foundation/song_row.h"
#include "foundation/text.h"
#include "library/search.h"
#include "library/songdb.h"
#include "service/upload_package.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time during a run can't bend a figure.
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorted by weight, not just listed: artist() draws first names with skewed(), so a name near the
// front turns up in far more songs than one near the end. Reordering changes how many hits a query
// finds.
const std::vector<std::string> kFirst = {
    "John", "Paul", "George", "Ringo", "David", "Michael", "Elton", "Freddie", "Whitney", "Mariah", "Celine",
    "Bruce", "Stevie", "Aretha", "Diana", "Tina", "Janet", "Prince", "Billy", "Bonnie", "Cyndi", "Dolly",
    "Garth", "Shania", "Kenny", "Willie", "Johnny", "Patsy", "Reba", "Alan", "Taylor", "Katy", "Lady",
    "Bruno", "Ed", "Adele", "Justin", "Britney", "Christina", "Kylie", "Robbie", "Gary", "Annie", "Kate",
    "Amy", "Lily", "Neil", "Rod", "Phil", "Peter", "Sting", "Bryan", "Lionel", "Marvin", "Otis", "Sam",
    "Ray", "Nat", "Frank", "Dean", "Bobby", "Chuck", "Buddy", "Roy", "Jerry", "Carole", "Joni", "James",
    "Cat", "Van", "Tom", "Jon", "Bob", "Rick", "Debbie", "Joan", "Pat", "Linda", "Olivia", "Barbra",
    "Gloria", "Donna", "Cher", "Björn", "Agnetha", "Zoë", "Beyoncé", "Sinéad", "Chloé", "Rosalía", "Måns",
    "Noémie", "Jürgen", "Léa", "Ana", "Luis", "Marc", "Ricky", "Enrique", "Shakira", "Juanes", "Carlos"};
// Drawn evenly by pick(), so position has no effect here, but a name listed twice, as "Jackson"
// is, comes up twice as often.
const std::vector<std::string> kLast = {
    "Lennon", "McCartney", "Harrison", "Starr", "Bowie", "Jackson", "John", "Mercury", "Houston", "Carey",
    "Dion", "Springsteen", "Wonder", "Franklin", "Ross", "Turner", "Joel", "Tyler", "Lauper", "Parton",
    "Brooks", "Twain", "Rogers", "Nelson", "Cash", "Cline", "McEntire", "Jackson", "Swift", "Perry", "Gaga",
    "Mars", "Sheeran", "Bieber", "Spears", "Aguilera", "Minogue", "Williams", "Barlow", "Lennox", "Bush",
    "Winehouse", "Allen", "Diamond", "Stewart", "Collins", "Gabriel", "Adams", "Richie", "Gaye", "Redding",
    "Cooke", "Charles", "Cole", "Sinatra", "Martin", "Darin", "Berry", "Holly", "Orbison", "Lewis", "King",
    "Mitchell", "Taylor", "Stevens", "Morrison", "Petty", "Bon", "Dylan", "Astley", "Harry", "Jett", "Benatar",
    "Ronstadt", "Newton", "Streisand", "Estefan", "Summer", "Ulvaeus", "Fältskog", "Knowles", "O'Connor",
    "Zelmerlöw", "Müller", "Gómez", "Martínez", "Iglesias", "Santana", "Nuñez", "Dubois", "Lefèvre", "Schäfer"};
// Drawn with skewed(), so the leading bands own most of the band songs.
const std::vector<std::string> kBands = {
    "The Beatles", "Queen", "ABBA", "Toto", "Journey", "Boston", "Chicago", "Kansas", "Eagles", "Foreigner",
    "Heart", "Blondie", "Roxette", "Europe", "a-ha", "Duran Duran", "Wham!", "Tears for Fears", "Depeche Mode",
    "The Police", "U2", "R.E.M.", "AC/DC", "Guns N' Roses", "Bon Jovi", "Def Leppard", "Van Halen", "Aerosmith",
    "Nirvana", "Oasis", "Blur", "Pulp", "Coldplay", "Keane", "Muse", "Radiohead", "The Killers", "Maroon 5",
    "Train", "Matchbox Twenty", "No Doubt", "Green Day", "Weezer", "Pixies", "Simple Minds", "Spandau Ballet",
    "Culture Club", "Bee Gees", "The Supremes", "The Temptations", "Earth, Wind & Fire", "Kool & the Gang",
    "Village People", "Boney M.", "Spice Girls", "Take That", "Westlife", "Backstreet Boys", "*NSYNC", "Sugababes"};
// Drawn with skewed(): "love" is the most frequent word of the library, which makes it the broad
// search among the queries below. Accented words are stored as UTF-8, so one letter may take two
// bytes.
const std::vector<std::string> kWords = {
    "love", "you", "me", "baby", "heart", "night", "time", "girl", "boy", "dance", "tonight", "home", "life",
    "dream", "world", "fire", "rain", "summer", "day", "light", "sweet", "little", "song", "blue", "crazy",
    "forever", "kiss", "stay", "away", "again", "back", "down", "up", "high", "wild", "free", "run", "fall",
    "hold", "feel", "believe", "heaven", "angel", "river", "road", "star", "moon", "sun", "sky", "rock",
    "roll", "party", "money", "lonely", "together", "tomorrow", "yesterday", "always", "never", "everything",
    "nothing", "people", "woman", "man", "city", "street", "train", "highway", "desert", "ocean", "island",
    "paradise", "memory", "promise", "secret", "shadow", "thunder", "lightning", "diamond", "gold", "silver",
    "wonderful", "beautiful", "yellow", "purple", "red", "black", "white", "magic", "mystery", "fever",
    "stranger", "tears", "smile", "goodbye", "hello", "midnight", "morning", "evening", "winter", "spring",
    "señorita", "corazón", "amour", "château", "café", "naïve", "über", "fiancée", "déjà",
    "waterloo", "bohemian", "rhapsody", "imagine", "yesterday", "hallelujah", "respect", "thriller",
    "superstition", "vogue", "jolene", "africa", "hurricane", "satellite", "kaleidoscope", "mandolin"};
// Words of a handful of songs in any library size.
const std::vector<std::string> kRare = {"zephyr", "quixotic", "xylophone", "juxtapose", "labyrinth", "nocturne",
                                        "obsidian", "quasar", "piñata"};
// These become folder names and, for some songs, extra tag words, which is what gives queries such
// as "/pop" and "/rock" their hits.
const std::vector<std::string> kGenres = {"Pop", "Rock", "Country", "Soul", "Disco", "Dance", "Ballads",
                                          "Oldies", "Latin", "Schlager", "Chanson", "Indie", "Metal"};
// Runs parallel to kDiscs: generate() uses one index for both, so the two lists must keep the same
// length and order.
const std::vector<std::string> kBrands = {"Sound Choice", "Zoom", "Sunfly", "Chartbuster", "Pop Hits Monthly",
                                          "Karaoke Korner", "All Star", "Priddis"};
const std::vector<std::string> kDiscs = {"SC", "ZM", "SF", "CB", "PHM", "KK", "AS", "PR"};

// The whole library follows from this fixed seed and the order of the draws. Adding, dropping or
// moving one draw changes all songs after it, and timings no longer compare with earlier runs. The
// distributions are implementation-defined, so another standard library may yield other songs from
// the same seed.
struct Generator {
  std::mt19937_64 rng{20261231};
  // Both bounds are inclusive, hence n - 1. n must be at least 1, since 0 would wrap around to the
  // largest size_t.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  // Skewed towards the front of the list: common words stay common, the tail is rare.
  size_t skewed(size_t n) {
    // Cubing a number below 1 pulls it towards 0. With n = 100, u = 0.5 gives 12 and u = 0.9 gives
    // 72, and index 0 comes up for u below about 0.215, so in about 21% of draws instead of 1%.
    // The min keeps the index inside the list should the product round up to n.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return std::min(n - 1, static_cast<size_t>(u * u * u * double(n)));
  }
  // One artist in four is a band, the rest are a skewed first name with an evenly drawn last name.
  std::string artist() {
    if (pick(4) == 0) return kBands[skewed(kBands.size())];
    return kFirst[skewed(kFirst.size())] + " " + kLast[pick(kLast.size())];
  }
  // One to four words, the first capitalised and each later one with a chance of one in three, so
  // titles mix cases as real file names do.
  std::string title() {
    std::string t;
    const size_t n = 1 + pick(4);
    for (size_t i = 0; i < n; ++i) {
      std::string w = kWords[skewed(kWords.size())];
      // toupper sees one byte. In the default C locale it leaves the lead byte of a letter such as
      // "ü" unchanged, so the UTF-8 stays valid.
      if (i == 0 || pick(3) == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
      t += (i ? " " : "") + w;
    }
    // About one title in 2000 ends in a rare word, so 100000 song titles hold about 50 of them,
    // shared among the words of kRare.
    if (pick(2000) == 0) t += " " + kRare[pick(kRare.size())];
    return t;
  }
};

// Prints the failing statement with SQLite's message and returns false; callers that can go on
// ignore the result. sqlite3_free accepts the null that msg keeps on success.
bool exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) std::fprintf(stderr, "%s: %s\n", sql, msg ? msg : "");
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

// Rows the way the scan writes them: keys from the file path, extra tag words
// where the read pass would find some.
bool generate(const std::string& path, size_t songs) {
  // The -wal and -shm files must go with the database, or SQLite could pair a leftover log with
  // the new file. Failures are ignored because on a first run there is nothing to remove.
  for (const char* s : {"", "-wal", "-shm"}) ::unlink((path + s).c_str());
  sqlite3* db = ovc::songdb_open(path, nullptr);
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  // OR IGNORE turns a clash with a unique key into a statement that succeeds and changes no row,
  // which the loop below detects through sqlite3_changes().
  sqlite3_prepare_v2(db,
                     "INSERT OR IGNORE INTO songs (discid, artist, title, track, kw_file, kw_path, kw_xtra, raw_path, "
                     "raw_file, ftype, len, mtime, last_seen) VALUES (?,?,?,?,?,?,?,?,?,?,?,0,0)",
                     -1, &st, nullptr);
  // A new generator for each library: all sizes start from the same seed, so a smaller library
  // holds the same songs as the beginning of a larger one.
  Generator g;
  // One transaction around all inserts; without it each row would be a commit of its own and
  // generation would take far longer.
  exec(db, "BEGIN");
  // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take its own
  // copy, so the string need not outlive the call.
  auto bind16 = [&](int i, const std::u16string& s) {
    sqlite3_bind_text16(st, i, s.data(), int(s.size() * 2), SQLITE_TRANSIENT);
  };
  // Turns false at the first insert that fails and ends the loop. An ignored duplicate is no
  // failure: it leaves i where it was, so the library ends up with exactly the requested number of
  // songs. sqlite3_changes() leaves out rows written by triggers, so those don't disturb the
  // count.
  bool ok = true;
  // A path that came up twice is drawn again.
  for (size_t i = 0; i < songs && ok; i += sqlite3_changes(db) > 0 ? 1 : 0) {
    const std::string artist = g.artist(), title = g.title();
    const size_t r = g.pick(100);
    // Shares out of 100: 55 for kind 2 (.mp3), 10 for kind 1 (.flac), 15 for kind 3 (.cdg), 12 for
    // kind 4 (.zip) and 8 for kind 5 (.mp4). For example r = 60 gives 1, r = 79 gives 3 and r = 80
    // gives 4.
    const int kind = r < 55 ? 2 : r < 65 ? 1 : r < 80 ? 3 : r < 92 ? 4 : 5;
    std::string folder, file;
    if (kind <= 2) {
      // The last folder stands for the album and is a title of its own, so a word can match a song
      // through its path without being in its file name.
      folder = "/home/dj/Music/" + kGenres[g.pick(kGenres.size())] + "/" + artist + "/" + g.title();
      file = std::to_string(1 + g.pick(14)) + " " + artist + " - " + title + (kind == 2 ? ".mp3" : ".flac");
    } else if (kind <= 4) {
      const size_t b = g.pick(kBrands.size());
      char disc[32];
      // With b = 2, 1234 and 7 this writes "SF1234-07". The longest prefix has three letters, so
      // the result stays well within the buffer.
      std::snprintf(disc, sizeof disc, "%s%04zu-%02zu", kDiscs[b].c_str(), 1000 + g.pick(9000), 1 + g.pick(18));
      folder = "/home/dj/Karaoke/" + kBrands[b];
      file = std::string(disc) + " - " + artist + " - " + title + (kind == 3 ? ".cdg" : ".zip");
    } else {
      folder = "/home/dj/Videos/" + kGenres[g.pick(kGenres.size())];
      file = artist + " - " + title + " (Official Video).mp4";
    }
    const ovc::SongRow row = ovc::make_song_row(ovc::utf8_to_u16(folder + "/" + file), kind);
    std::u16string xtra;
    // One song in five gets an album title and a genre as extra words; for the others kw_xtra is
    // bound as an empty string, not as NULL.
    if (g.pick(5) == 0) {
      const std::string album = g.title() + " " + kGenres[g.pick(kGenres.size())];
      ovc::add_if_not_in(row.kw_file, row.kw_path, xtra, album.data(), album.size());
    }
    // A statement that has been stepped must be reset before new values can be bound. On the first
    // pass the reset has nothing to do.
    sqlite3_reset(st);
    bind16(1, row.discid);
    bind16(2, row.artist);
    bind16(3, row.title);
    sqlite3_bind_int(st, 4, row.track);
    bind16(5, row.kw_file);
    bind16(6, row.kw_path);
    bind16(7, xtra);
    bind16(8, row.raw_path);
    bind16(9, row.raw_file);
    sqlite3_bind_int(st, 10, kind);
    // One row in 200 has length 0 and one in 200 has -1; the others lie between 90 and 489.
    // search_bm25() leaves out length 0 and keeps -1, so both cases occur in the data.
    const size_t l = g.pick(200);
    sqlite3_bind_int(st, 11, l == 0 ? 0 : l == 1 ? -1 : 90 + int(g.pick(400)));
    ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
  }
  sqlite3_finalize(st);
  // The commit stands before "&& ok" so that it runs even after a failed insert; the other way
  // round, short-circuiting would skip it.
  ok = exec(db, "COMMIT") && ok;
  // Moves the log into the database file and empties it, so the searches start from one complete
  // file. It has to follow the COMMIT, as a checkpoint can't run inside the connection's own write
  // transaction.
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  return ok;
}

// FTS5's own ranking in its fairest form: bm25() orders the hits inside the
// full-text table (smaller is better there), and only the rows that made the
// limit are joined to their songs, read and written out the same way.
std::string search_bm25(sqlite3* db, const std::string& text, int type, int limit) {
  // Uses db directly, so the caller holds db_mutex while this runs. A text that yields no
  // expression gives an empty JSON array without touching the database.
  const std::string expr = ovc::search_match_expression(text);
  if (expr.empty()) return "[]";
  // The types group the kinds that generate() writes: 1 is .flac and .mp3, 2 is .cdg and .zip, 3
  // is .mp4. Type 0 leaves the filter empty and selects the first form of the query below.
  std::string filter;
  if (type == 1) filter = " AND s.ftype IN (1, 2)";
  if (type == 2) filter = " AND s.ftype IN (3, 4)";
  if (type == 3) filter = " AND s.ftype = 5";
  // The kind and length filters need the song row; with none but the length,
  // FTS5 ranks first and the join follows. With a kind, the join must come
  // before the limit or the limit would be filled with the wrong kinds.
  std::string sql;
  // Here the limit applies before the length test, so a zero-length song among the first 250 hits
  // leaves 249 rows. In the other form both tests come before the limit, at the price of joining
  // each hit to its song.
  if (filter.empty())
    sql = "SELECT s.id, s.artist, s.title, s.discid, s.raw_path, s.raw_file, s.ftype, s.len FROM "
          "(SELECT rowid AS hit, bm25(songs_search) AS raw_score FROM songs_search WHERE songs_search MATCH ?1 "
          "ORDER BY bm25(songs_search) LIMIT ?2) AS top JOIN songs s ON s.id = top.hit WHERE s.len <> 0 "
          "ORDER BY top.raw_score";
  else
    sql = "SELECT s.id, s.artist, s.title, s.discid, s.raw_path, s.raw_file, s.ftype, s.len FROM "
          "(SELECT rowid AS hit, bm25(songs_search) AS raw_score FROM songs_search WHERE songs_search MATCH ?1 "
          "ORDER BY bm25(songs_search)) AS top JOIN songs s ON s.id = top.hit WHERE s.len <> 0" +
          filter + " ORDER BY top.raw_score LIMIT ?2";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "[]";
  sqlite3_bind_text(st, 1, expr.data(), int(expr.size()), SQLITE_TRANSIENT);
  // In SQL a limit of 0 would return nothing, so 0 stands for the default of 250.
  sqlite3_bind_int(st, 2, limit > 0 ? limit : 250);
  // The text must be fetched before its byte count, because the fetch may convert the value. The
  // view points into SQLite's memory and holds until the next step or finalize, so it is used up
  // within the row. NULL becomes an empty view.
  auto text_of = [st](int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, i))) : std::string_view();
  };
  std::string out = "[";
  while (sqlite3_step(st) == SQLITE_ROW) {
    // A size above 1 means that something already follows the opening bracket, so a comma is due.
    if (out.size() > 1) out += ',';
    out += "{\"id\":" + std::to_string(sqlite3_column_int64(st, 0)) + ",\"artist\":";
    ovc::jstr_append(out, text_of(1));
    out += ",\"title\":";
    ovc::jstr_append(out, text_of(2));
    out += ",\"discid\":";
    ovc::jstr_append(out, text_of(3));
    std::string path(text_of(4));
    path += '/';
    path += text_of(5);
    out += ",\"path\":";
    ovc::jstr_append(out, path);
    out += ",\"file\":";
    ovc::jstr_append(out, text_of(5));
    out += ",\"ftype\":" + std::to_string(sqlite3_column_int64(st, 6)) +
           ",\"len\":" + std::to_string(sqlite3_column_int64(st, 7)) + "}";
  }
  sqlite3_finalize(st);
  return out + "]";
}

// cls is the label under which timings are pooled in the report. Queries are written as brace
// lists, so the order of the fields matters; type 0 means no kind filter and limit 0 the default
// limit.
struct Query {
  std::string cls;
  std::string text;
  int type = 0;
  int limit = 0;
};

std::vector<Query> queries() {
  std::vector<Query> q;
  const std::vector<std::string> names = {"Whitney Houston", "Elton John", "Freddie", "Shakira", "Björn",
                                          "Bon Jovi", "Taylor Swift", "Dolly Parton", "Coldplay", "Beyoncé"};
  for (const std::string& name : names) {
    // Successive prefixes as the DJ types, one letter at a time.
    for (size_t n = 1; n <= name.size(); ++n) {
      if ((name[n - 1] & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
      if (n < name.size() && (name[n] & 0xC0) == 0x80) continue;
      // n counts bytes, not letters: "Björ" has 5 and lands in "prefix 4-5". "Whitney Houston"
      // gives 15 queries, one for each of the first three classes, two for "prefix 4-5" and ten
      // for "prefix 6+".
      const char* cls = n == 1 ? "prefix 1" : n == 2 ? "prefix 2" : n == 3 ? "prefix 3" : n <= 5 ? "prefix 4-5" : "prefix 6+";
      q.push_back({cls, name.substr(0, n)});
    }
  }
  for (const char* t : {"love you", "whitney love", "elton rock", "heart night", "queen bohemian", "abba water",
                        "sunfly swift", "dance tonight", "sweet dream", "blue moon"})
    q.push_back({"two words", t});
  for (const char* t : {"\"love you", "\"bohemian rhap", "\"sweet little", "\"bon jovi", "\"taylor swift",
                        "\"dance tonight", "\"hold me", "\"blue moon"})
    q.push_back({"phrase", t});
  for (const char* t : {"/pop", "/karaoke", "/sound ch", "/whitney", "/rock", "/videos", "/elton john", "/sunfly"})
    q.push_back({"folder start", t});
  for (const char* t : {"zephyr", "quasar", "obsidian", "xylophone", "juxtapose", "nocturne", "piñata", "labyrinth"})
    q.push_back({"rare word", t});
  // None of these made-up words begins a word in the lists above; "love zzqx" pairs one with the
  // most common word.
  for (const char* t : {"zzqx", "qwertyuiop", "love zzqx", "\"zzz yyy", "/nonexistent"})
    q.push_back({"no hit", t});
  for (int type = 1; type <= 3; ++type)
    for (const char* t : {"wh", "love", "elton john", "sc", "/pop"})
      q.push_back({"kind " + std::to_string(type), t, type});
  // Broad texts with twice the default limit, so the cost of reading and writing out many rows
  // shows.
  for (const char* t : {"lo", "love", "john", "the", "/karaoke"}) q.push_back({"limit 500", t, 0, 500});
  return q;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

// The time includes starting the shell. A failing command is reported, but its time is still
// returned.
double run_shell(const std::string& cmd) {
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return ms_since(t0);
}

// Runs one library size from start to end: generate, lend the connection to the App, time both
// rankings, time searches after a change, take the connection back, then time the package. The App
// is shared by all sizes, so the connection must be withdrawn before the next one.
void bench(const std::string& work, size_t songs) {
  const std::string db_path = work + "/songlist_" + std::to_string(songs) + ".db";
  auto t0 = Clock::now();
  if (!generate(db_path, songs)) {
    std::fprintf(stderr, "generation failed\n");
    return;
  }
  std::printf("\n== %zu songs (generated in %.1f s)\n", songs, ms_since(t0) / 1000);

  ovc::App& a = ovc::app();
  sqlite3* db = ovc::songdb_open(db_path, nullptr);
  // SQL functions belong to a single connection, so this one is set up before it is handed to the
  // App.
  ovc::register_early_match(db);
  ovc::tune_search_connection(db);
  // SEARCH_BENCH_MMAP=bytes: the same searches with the database mapped.
  if (const char* mmap = std::getenv("SEARCH_BENCH_MMAP")) {
    // Going through a number means that no other text from the environment reaches the statement;
    // a value that isn't a number becomes 0, which turns mapping off.
    const std::string pragma = std::string("PRAGMA mmap_size=") + std::to_string(std::atoll(mmap));
    exec(db, pragma.c_str());
    std::printf("(mmap_size %s)\n", mmap);
  }
  {
    std::lock_guard<std::mutex> g(a.db_mutex);
    a.song_db = db;
  }
  {
    std::lock_guard<std::mutex> g(a.state_mutex);
    a.session.token = "bench";
  }

  const std::vector<Query> qs = queries();
  std::map<std::string, std::vector<double>> ours, bm25;
  std::map<size_t, std::vector<double>> each;  // by query, for SEARCH_BENCH_EACH
  std::map<std::string, size_t> rows;
  // The maps sort their keys; this keeps the classes in the order queries() lists them, for the
  // printed table.
  std::vector<std::string> order;
  for (const Query& q : qs)
    if (std::find(order.begin(), order.end(), q.cls) == order.end()) order.push_back(q.cls);
  // Warm the page cache once, then alternate the two rankings so neither
  // gets a warmer cache.
  for (const Query& q : qs) a.search(q.text, q.type, q.limit);
  // The table below divides by this number of rounds to get back from samples to queries: ten "two
  // words" queries make 50 samples, and 50 / 5 is 10. Change both together.
  for (int round = 0; round < 5; ++round) {
    for (const Query& q : qs) {
      t0 = Clock::now();
      const std::string r = a.search(q.text, q.type, q.limit);
      ours[q.cls].push_back(ms_since(t0));
      // The position in qs serves as the key, which works because q is a reference into the vector
      // and not a copy.
      each[size_t(&q - qs.data())].push_back(ours[q.cls].back());
      // Counts one opening brace for each result, which needs texts without braces, as the
      // generated ones are. One round is enough, since the library doesn't change between rounds.
      if (round == 0) rows[q.cls] += std::count(r.begin(), r.end(), '{');
      t0 = Clock::now();
      // Held until the end of the loop body and so released before the next a.search(), which is
      // called without the lock throughout. The time to take it is part of the bm25 figure.
      std::lock_guard<std::mutex> g(a.db_mutex);
      search_bm25(db, q.text, q.type, q.limit);
      bm25[q.cls].push_back(ms_since(t0));
    }
  }
  std::printf("%-13s %7s %10s %10s %10s %10s\n", "class", "rows", "ours p50", "ours p95", "bm25 p50", "bm25 p95");
  for (const std::string& c : order)
    std::printf("%-13s %7.0f %9.2fms %9.2fms %9.2fms %9.2fms\n", c.c_str(),
                double(rows[c]) / double(ours[c].size() / 5), percentile(ours[c], 0.5), percentile(ours[c], 0.95),
                percentile(bm25[c], 0.5), percentile(bm25[c], 0.95));
  if (std::getenv("SEARCH_BENCH_EACH"))
    for (const auto& [i, times] : each)
      std::printf("  %-13s %-16s type %d limit %3d  p50 %7.2fms  max %7.2fms\n", qs[i].cls.c_str(),
                  qs[i].text.c_str(), qs[i].type, qs[i].limit, percentile(times, 0.5), percentile(times, 1));
  {
    sqlite3* other = nullptr;
    if (sqlite3_open(db_path.c_str(), &other) == SQLITE_OK) {
      // Waits up to five seconds for a lock instead of failing at once, as the App's connection
      // has the same database open.
      sqlite3_busy_timeout(other, 5000);
      std::printf("after a change  %-26s %9s %9s %9s %10s\n", "", "1st", "2nd", "3rd", "bm25");
      const std::vector<Query> deep = {
          {"kind 2", "love", 2}, {"kind 1", "love", 1}, {"folder start", "/videos"}, {"limit 500", "lo", 0, 500}};
      for (const Query& q : deep) {
        // Adding 1 makes a real change each time, so each query's first search below meets a
        // library altered since the last one.
        exec(other, "UPDATE songs SET track = track + 1 WHERE id = (SELECT max(id) FROM songs)");
        double t[3];
        // The three runs are kept apart, not averaged: the first bears any cost of the change, the
        // next two show what remains once it is paid.
        for (double& ms : t) {
          t0 = Clock::now();
          a.search(q.text, q.type, q.limit);
          ms = ms_since(t0);
        }
        t0 = Clock::now();
        {
          std::lock_guard<std::mutex> g(a.db_mutex);
          search_bm25(db, q.text, q.type, q.limit);
        }
        const std::string name = q.cls + " \"" + q.text + "\"";
        std::printf("                %-26s %7.2fms %7.2fms %7.2fms %8.2fms\n", name.c_str(), t[0], t[1], t[2],
                    ms_since(t0));
      }
      sqlite3_close(other);
    }
  }
  {
    // The App has to lose its pointer, under the lock, before the connection is closed, or a
    // search could reach a closed handle.
    std::lock_guard<std::mutex> g(a.db_mutex);
    a.song_db = nullptr;
  }
  sqlite3_close(db);
  if (std::getenv("SEARCH_BENCH_NO_PACKAGE")) return;

  // The package against the shell pipeline, best of three each.
  const std::string up = work + "/upload";
  std::system(("mkdir -p " + up).c_str());
  // Larger than any real time, so the first run replaces it.
  double best_ours = 1e18, best_tools = 1e18;
  ovc::UploadPackage pkg;
  for (int i = 0; i < 3; ++i) {
    t0 = Clock::now();
    std::string err;
    if (!ovc::make_upload_zip(db_path, up, {true, true, true}, &pkg, &err)) std::fprintf(stderr, "%s\n", err.c_str());
    best_ours = std::min(best_ours, ms_since(t0));
    // Both files go before each run, outside the timed part: zip would otherwise update the
    // archive already there instead of building a new one.
    const std::string copy = work + "/copy.db", zip = work + "/copy.zip";
    ::unlink(copy.c_str());
    ::unlink(zip.c_str());
    best_tools = std::min(best_tools, run_shell("sqlite3 '" + db_path + "' \".backup '" + copy + "'\" && sqlite3 '" +
                                                copy + "' VACUUM && zip -9 -q '" + zip + "' '" + copy + "'"));
  }
  // The sizes come from the last package made, the times from the fastest run of each side. A
  // ratio below 1 means that make_upload_zip() took less time than the shell tools.
  std::printf("package: ours %.0f ms (%lld songs, db %.1f MB, zip %.1f MB); backup+VACUUM+zip -9 %.0f ms; ratio %.2f\n",
              best_ours, static_cast<long long>(pkg.songs), double(pkg.db_bytes) / 1e6, double(pkg.zip_bytes) / 1e6,
              best_tools, best_ours / best_tools);
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = argc > 1 ? argv[1] : "";
  if (work.empty()) {
    // mkdtemp writes the final name into this array, so it can't be a string literal. work takes a
    // copy because the array ends with the block.
    char tmpl[] = "/tmp/search_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    work = tmpl;
  }
  std::vector<size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000, 250000};
  std::printf("work folder %s\n", work.c_str());
  // Each size has a database file of its own in the work folder, and the sizes run in the order
  // given.
  for (size_t n : sizes) bench(work, n);
  return 0;
}
