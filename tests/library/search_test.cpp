// Searching the song library: match expressions, ranking, kinds and limits.
#include "library/search.h"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/app.h"
#include "ovc.h"
#include "support/engine_kit.h"

namespace {

using testkit::SeedSong;

std::vector<SeedSong> library() {
  std::vector<SeedSong> s = {
      // "queen": first word of a file name, a later word, a folder start, a tag word.
      {"/m/rock", "Queen - Bohemian Rhapsody.mp3", "Queen", "Bohemian Rhapsody", 354, 2},
      {"/m/pop", "Abba - Queen Of Hearts.mp3", "Abba", "Queen Of Hearts", 200, 2},
      {"/m/Queen Hits", "Track One.mp3", "", "", 100, 1},
      {"/m/misc", "Mystery Track.mp3", "", "", 100, 1},
      // Same score: folder path, then file name, ignoring ASCII case.
      {"/B/x", "Tie Song.mp3", "", "", 100, 1},
      {"/a/x", "tie zeta.mp3", "", "", 100, 1},
      {"/a/x", "Tie Alpha.mp3", "", "", 100, 1},
      // Folded accents; a karaoke pair and a video.
      {"/k", "Björk - Jóga.cdg", "Björk", "Jóga", -1, 3},
      {"/k", "Björk - Hyperballad.zip", "Björk", "Hyperballad", 240, 4},
      {"/v", "Björk - Army of Me.mp4", "Björk", "Army of Me", 230, 5},
      {"/v", "Björk - Unreadable.mp4", "Björk", "Unreadable", 0, 5},
  };
  for (int i = 0; i < 300; ++i) s.push_back({"/many", "Many Song " + std::to_string(1000 + i) + ".mp3", "", "", 60, 1});
  return s;
}

class Search : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = new testkit::EngineWithSongs(library());
    ovc::App& a = ovc::app();
    a.with_databases([&] {
      // A tag word the file and folder names lack, and NULL texts.
      sqlite3_exec(a.song_db,
                   "UPDATE songs SET kw_xtra = 'queen' WHERE raw_file = 'Mystery Track.mp3';"
                   "UPDATE songs SET artist = NULL, title = NULL, discid = NULL WHERE raw_file = 'Track One.mp3';"
                   "UPDATE songs SET discid = 'SC8001-01' WHERE raw_file = 'Björk - Jóga.cdg';",
                   nullptr, nullptr, nullptr);
    });
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(engine->started());
    testkit::pretend_signed_in();
  }
  void TearDown() override { testkit::pretend_signed_out(); }

  static std::string search(const std::string& text, int type = 0, int limit = 0) {
    return testkit::take(ovc_search(text.c_str(), type, limit));
  }
  // The file names of the answer, in order, joined by "|".
  static std::string files(const std::string& text, int type = 0, int limit = 0) {
    return testkit::py_json(search(text, type, limit), "'|'.join(s['file'] for s in d)");
  }
  static std::string count(const std::string& text, int type = 0, int limit = 0) {
    return testkit::py_json(search(text, type, limit), "len(d)");
  }

  static testkit::EngineWithSongs* engine;
};

testkit::EngineWithSongs* Search::engine = nullptr;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(SearchExpression, FollowsTheThreeRules) {
  struct Case {
    const char* text;
    const char* expr;
  } cases[] = {
      {"", ""},
      {"  ,;!  ", ""},
      {"\"", ""},
      {"\" \"", ""},
      {"/", ""},
      {"/  ", ""},
      {"Queen", "\"queen\"*"},
      {"queen  BOHEM", "\"queen\"* \"bohem\"*"},
      {"AC/DC", "\"ac\"* \"dc\"*"},
      {"Björk", "\"bjork\"*"},
      {"\"bohemian rhap", "\"bohemian rhap\"*"},
      {"\"bohemian rhap\"  ", "\"bohemian rhap\"*"},
      {"/queen hits", "\"/ queen hits\"*"},
      {"\\Queen", "\"/ queen\"*"},
      {"/ queen ", "\"/ queen\"*"},
  };
  for (const Case& c : cases) EXPECT_EQ(ovc::search_match_expression(c.text), c.expr) << c.text;
}

TEST_F(Search, AnswersTheSongObjects) {
  EXPECT_EQ(search("hyperballad"),
            "[{\"id\":9,\"artist\":\"Björk\",\"title\":\"Hyperballad\",\"discid\":\"\",\"path\":\"/k/Björk - "
            "Hyperballad.zip\",\"file\":\"Björk - Hyperballad.zip\",\"ftype\":4,\"len\":240}]");
  // NULL texts become "", an unread song is listed with its -1.
  EXPECT_EQ(testkit::py_json(search("track one"), "[(s['artist'], s['title'], s['discid']) for s in d]"),
            "[('', '', '')]");
  EXPECT_EQ(testkit::py_json(search("joga"), "[(s['discid'], s['len']) for s in d]"), "[('SC8001-01', -1)]");
  EXPECT_TRUE(testkit::is_compact_json(search("many", 0, 500)));
}

TEST_F(Search, RanksFileStartThenFolderThenTags) {
  EXPECT_EQ(files("queen"),
            quoted("Queen - Bohemian Rhapsody.mp3|Abba - Queen Of Hearts.mp3|Track One.mp3|Mystery Track.mp3"));
  // A folder start finds songs under a folder beginning with the words (and a
  // file name beginning with them, which starts with the same "/" token), not
  // a file name that merely holds them.
  EXPECT_EQ(files("/queen"), quoted("Queen - Bohemian Rhapsody.mp3|Track One.mp3"));
  EXPECT_EQ(files("/queen hi"), quoted("Track One.mp3"));
  EXPECT_EQ(files("/que hi"), quoted(""));  // only the last word is a prefix
  EXPECT_EQ(files("/hits"), quoted(""));
  // Words in any order and column; a phrase only side by side and in order.
  EXPECT_EQ(files("rhapsody queen"), quoted("Queen - Bohemian Rhapsody.mp3"));
  EXPECT_EQ(files("track rock"), quoted(""));
  EXPECT_EQ(files("\"bohemian rhap"), quoted("Queen - Bohemian Rhapsody.mp3"));
  EXPECT_EQ(files("\"rhapsody bohemian"), quoted(""));
  EXPECT_EQ(files("\"queen rhap"), quoted(""));
}

TEST_F(Search, TiesGoByFolderThenFileIgnoringCase) {
  EXPECT_EQ(files("tie"), quoted("Tie Alpha.mp3|tie zeta.mp3|Tie Song.mp3"));
}

TEST_F(Search, FoldsCaseAndAccents) {
  for (const char* text : {"bjö", "BJORK", "Bjork", "björk jóg", "JOGA"})
    EXPECT_NE(files(text).find("Jóga"), std::string::npos) << text;
  EXPECT_EQ(count("bjork"), "3");  // the unreadable one never comes
}

TEST_F(Search, FiltersByKind) {
  struct Case {
    int type;
    const char* n;
  } cases[] = {{1, "0"}, {2, "2"}, {3, "1"}, {0, "3"}, {4, "3"}, {-1, "3"}};
  for (const Case& c : cases) EXPECT_EQ(count("bjork", c.type), c.n) << c.type;
  EXPECT_EQ(testkit::py_json(search("bjork", 2), "sorted(s['ftype'] for s in d)"), "[3, 4]");
}

TEST_F(Search, LimitsTheRows) {
  struct Case {
    int limit;
    const char* n;
  } cases[] = {{0, "250"}, {-3, "250"}, {10, "10"}, {500, "300"}};
  for (const Case& c : cases) EXPECT_EQ(count("many", 0, c.limit), c.n) << c.limit;
  EXPECT_EQ(testkit::py_json(search("many", 0, 2), "[s['file'] for s in d]"),
            "['Many Song 1000.mp3', 'Many Song 1001.mp3']");
}

TEST_F(Search, EmptyOrGatedSearchesAnswerAnEmptyList) {
  for (const char* text : {"", "  ", "!?.", "\"", "/", "zzzznothing"}) EXPECT_EQ(search(text), "[]") << text;
  EXPECT_EQ(testkit::take(ovc_search(nullptr, 0, 0)), "[]");

  testkit::pretend_signed_out();
  EXPECT_EQ(search("queen"), "[]");
  testkit::pretend_signed_in();
  {
    ovc::App& a = ovc::app();
    a.with_session_state([&] { a.problem = ovc::Problem::too_old; });
  }
  EXPECT_EQ(search("queen"), "[]");
  {
    ovc::App& a = ovc::app();
    a.with_session_state([&] { a.problem = ovc::Problem::none; });
  }
  EXPECT_NE(search("queen"), "[]");
}

// The ranking function on its own connection: the scores it promises.
TEST(EarlyMatch, ScoresByBestOffsetPerColumn) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_TRUE(ovc::register_early_match(db));
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE VIRTUAL TABLE t USING fts5(a, b, c);"
                         "INSERT INTO t VALUES ('w x', '', '');"
                         "INSERT INTO t VALUES ('x w', '', '');"
                         "INSERT INTO t VALUES ('', 'w', '');"
                         "INSERT INTO t VALUES ('', '', 'w');"
                         "INSERT INTO t VALUES ('x x x w', 'x w', 'w');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // 100/max(f,1) + 10/max(p,1) + 1/(x+1) + 0.1 n, n counting the instances
  // of every phrase; a phrase's instance sits at its first word.
  const struct {
    const char* match;
    std::vector<std::string> want;
  } cases[] = {
      {"w", {"100.1002", "100.1002", "10.1002", "1.1002", "44.6333"}},
      {"w x", {"100.2002", "100.2002", "111.7000"}},
      {"\"x w\"", {"100.1002", "60.2001"}},
  };
  for (const auto& c : cases) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT printf('%.4f', early_match_bonus(t)) FROM t WHERE t MATCH ?1 ORDER BY rowid",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, c.match, -1, SQLITE_STATIC);
    std::vector<std::string> got;
    while (sqlite3_step(st) == SQLITE_ROW) got.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    EXPECT_EQ(got, c.want) << c.match;
  }
  sqlite3_close(db);
}

TEST(EarlyMatch, NeedsAnFts5Connection) { EXPECT_FALSE(ovc::register_early_match(nullptr)); }

}  // namespace
