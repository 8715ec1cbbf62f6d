// The search answers exactly what the plain one-statement query over the
// song database answers: same songs, same order, same bytes.
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "engine/app.h"
#include "foundation/json.h"
#include "library/search.h"
#include "ovc.h"
#include "support/engine_kit.h"

namespace {

using testkit::SeedSong;

const char* const kWords[] = {"love", "Love", "lovely", "you", "night", "Night", "nightly", "queen", "quest",
                              "dance", "Dancing", "blue", "Blues", "b", "bo", "bob", "Björk", "bjorn", "Élan",
                              "élite", "a", "ab", "abba", "rock", "Rocky", "sun", "sunny", "sunfly", "x"};

// Few words, so that many songs tie on the score and the order falls to the
// folder and file names, which differ in ASCII case, in non-ASCII case and
// only in their tails.
std::vector<SeedSong> generated_library() {
  const char* const folders[] = {"/m/Pop", "/m/pop/Love", "/M/POP/love night", "/m/Rock", "/m/rock/Queen",
                                 "/k/Sunfly", "/k/sunfly/Dance", "/v/Élan", "/v/élan", "/v/Blue",
                                 "/m/a", "/m/A b", "/m/a/b"};
  std::mt19937 rng(4242);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::vector<SeedSong> songs;
  for (int i = 0; i < 1500; ++i) {
    std::string file;
    const size_t words = 1 + pick(4);
    for (size_t w = 0; w < words; ++w) file += (w ? " " : "") + std::string(kWords[pick(std::size(kWords))]);
    // A number on some names only: others tie up to their last letters.
    if (pick(3) == 0) file += " " + std::to_string(pick(50));
    file += " " + std::to_string(i);
    const size_t kind = 1 + pick(5);
    file += kind <= 2 ? ".mp3" : kind == 3 ? ".cdg" : kind == 4 ? ".zip" : ".mp4";
    const size_t l = pick(20);
    songs.push_back({folders[pick(std::size(folders))], file, "Artist " + std::to_string(pick(30)),
                     "Title \"" + std::to_string(i) + "\"", l == 0 ? 0 : l == 1 ? -1 : int(60 + pick(300)),
                     int(kind)});
  }
  return songs;
}

// The straightforward statement: every column read for every hit, ranked and
// cut in one go.
std::string reference_search(sqlite3* db, const std::string& text, int type, int limit) {
  const std::string expr = ovc::search_match_expression(text);
  if (expr.empty()) return "[]";
  std::string sql =
      "SELECT s.id, s.artist, s.title, s.discid, s.raw_path, s.raw_file, s.ftype, s.len, "
      "early_match_bonus(songs_search) AS raw_score "
      "FROM songs_search JOIN songs s ON s.id = songs_search.rowid "
      "WHERE songs_search MATCH ?1 AND s.len <> 0";
  if (type == 1) sql += " AND s.ftype IN (1, 2)";
  if (type == 2) sql += " AND s.ftype IN (3, 4)";
  if (type == 3) sql += " AND s.ftype = 5";
  sql += " ORDER BY raw_score DESC, s.raw_path, s.raw_file LIMIT ?2";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return "[]";
  }
  sqlite3_bind_text(st, 1, expr.data(), int(expr.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, limit > 0 ? limit : 250);
  auto text_of = [st](int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, i))) : std::string_view();
  };
  std::string out = "[";
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (out.size() > 1) out += ',';
    out += "{\"id\":" + std::to_string(sqlite3_column_int64(st, 0)) + ",\"artist\":";
    ovc::jstr_append(out, text_of(1));
    out += ",\"title\":";
    ovc::jstr_append(out, text_of(2));
    out += ",\"discid\":";
    ovc::jstr_append(out, text_of(3));
    out += ",\"path\":";
    ovc::jstr_append(out, std::string(text_of(4)) + "/" + std::string(text_of(5)));
    out += ",\"file\":";
    ovc::jstr_append(out, text_of(5));
    out += ",\"ftype\":" + std::to_string(sqlite3_column_int64(st, 6)) +
           ",\"len\":" + std::to_string(sqlite3_column_int64(st, 7)) + "}";
  }
  sqlite3_finalize(st);
  return out + "]";
}

const char* const kTexts[] = {"l",      "lo",       "love",      "LOVE ni",   "love night", "night love",
                              "b",      "bo",       "bj",        "bjork",     "Björk",      "el",
                              "élan",   "a",        "ab",        "a b",       "x",          "tag",
                              "queen",  "que",      "q",         "sun",       "sunfly d",   "mp3",
                              "1",      "12",       "\"love",    "\"love ni", "\"blue b",   "\"a b",
                              "/m",     "/pop",     "/pop love", "/love",     "/a",         "/a b",
                              "/élan",  "/k sun",   "/sunfly",   "zzz",       "love zzz",   "\"zzz",
                              "/zzz",   "AC/DC",    "dance",     "rock ro",   "  love  ",   "!?"};

// Every text, kind and limit against the reference; the number of answers
// that found songs.
int compare_with_reference(ovc::App& a, const std::vector<int>& limits = {0, 1, 5, 250, 500, 5000}) {
  int nonempty = 0;
  for (const char* text : kTexts) {
    for (int type : {0, 1, 2, 3, 9}) {
      for (int limit : limits) {
        const std::string got = testkit::take(ovc_search(text, type, limit));
        std::string want;
        a.with_databases([&] { want = reference_search(a.song_db, text, type, limit); });
        EXPECT_EQ(got, want) << "text " << text << " type " << type << " limit " << limit;
        if (got != want) return -1;
        nonempty += got != "[]";
      }
    }
  }
  return nonempty;
}

void add_tag_words(ovc::App& a) {
  // Tag words on some songs, a discid and NULL texts on others.
  a.with_databases([&] {
    ASSERT_EQ(sqlite3_exec(a.song_db,
                           "UPDATE songs SET kw_xtra = 'love night tag' WHERE id % 7 = 0;"
                           "UPDATE songs SET kw_xtra = 'queen' WHERE id % 11 = 0;"
                           "UPDATE songs SET discid = 'SF' || id WHERE ftype IN (3, 4);"
                           "UPDATE songs SET artist = NULL, title = NULL WHERE id % 13 = 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  });
}

TEST(SearchOrder, MatchesTheOneStatementQuery) {
  testkit::EngineWithSongs engine(generated_library());
  ASSERT_TRUE(engine.started());
  ovc::App& a = ovc::app();
  add_tag_words(a);
  testkit::pretend_signed_in();
  // The comparison is only worth something when most searches find songs.
  EXPECT_GT(compare_with_reference(a), 1000);
  testkit::pretend_signed_out();
}

// The same answers when every search ranks from the facts of all songs read
// at once, and again after each kind of change to the songs, made by the
// engine's own connection or by another one, so a search never ranks from
// the facts of an older state.
TEST(SearchOrder, SongFactsFollowEveryChange) {
  testkit::EngineWithSongs engine(generated_library());
  ASSERT_TRUE(engine.started());
  ovc::App& a = ovc::app();
  add_tag_words(a);
  testkit::pretend_signed_in();
  ovc::set_search_facts_threshold(0);
  EXPECT_GT(compare_with_reference(a), 1000);

  const std::string db_path = engine.data_dir() + "/songlist.db";
  const char* const changes[] = {
      // What a read pass does: lengths and kinds, unreadable songs.
      "UPDATE songs SET len = 0 WHERE id % 5 = 1",
      "UPDATE songs SET ftype = CASE ftype WHEN 1 THEN 3 WHEN 3 THEN 5 ELSE 1 END WHERE id % 4 = 2",
      "UPDATE songs SET len = NULL, ftype = NULL WHERE id % 17 = 3",
      // What a scan does: songs gone, new songs, renamed folders that move
      // songs in the order of names.
      "DELETE FROM songs WHERE id % 6 = 0",
      "INSERT INTO songs (artist, title, kw_file, kw_path, kw_xtra, raw_path, raw_file, ftype, len, mtime, last_seen)"
      " SELECT artist, title, kw_file, kw_path, kw_xtra, raw_path || '/again', raw_file, ftype, len, mtime,"
      " last_seen FROM songs WHERE id % 9 = 4",
      "UPDATE songs SET raw_path = '/0' || raw_path WHERE id % 8 = 5",
  };
  bool own = false;
  for (const char* change : changes) {
    own = !own;
    SCOPED_TRACE(std::string(own ? "own connection: " : "other connection: ") + change);
    if (own) {
      a.with_databases(
          [&] { ASSERT_EQ(sqlite3_exec(a.song_db, change, nullptr, nullptr, nullptr), SQLITE_OK); });
    } else {
      sqlite3* other = nullptr;
      ASSERT_EQ(sqlite3_open(db_path.c_str(), &other), SQLITE_OK);
      sqlite3_busy_timeout(other, 5000);
      EXPECT_EQ(sqlite3_exec(other, change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
      sqlite3_close(other);
    }
    EXPECT_GT(compare_with_reference(a, {0, 7, 5000}), 100);
  }
  ovc::set_search_facts_threshold(4000);
  testkit::pretend_signed_out();
}

}  // namespace
