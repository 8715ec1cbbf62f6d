// The requests list: its JSON, the DJ's own requests, moves, renames, done
// and brought back, through the running engine and its ovc.db.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <mutex>

#include "engine/app.h"
#include "engine/ovc.h"
#include "support/engine_kit.h"

namespace {

using testkit::py_json;
using testkit::take;

// Holds the write lock of a database from another connection, so that the
// engine's writes fail at once (the engine's busy wait is set to zero).
class OtherWriter {
 public:
  explicit OtherWriter(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ovc::App& a = ovc::app();
    std::lock_guard<std::mutex> g(a.db_mutex);
    sqlite3_busy_timeout(a.app_db, 0);
  }
  ~OtherWriter() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    ovc::App& a = ovc::app();
    std::lock_guard<std::mutex> g(a.db_mutex);
    if (a.app_db) sqlite3_busy_timeout(a.app_db, 5000);
  }
  bool locked() const { return locked_; }

 private:
  sqlite3* db_ = nullptr;
  bool locked_ = false;
};

class Requests : public ::testing::Test {
 protected:
  Requests()
      : engine({{"/Users/dj/Karaoke/Pop", "Song.mp3", "Artist", "Title", 181, 2},
                {"/Users/dj/Karaoke", "Other.cdg", "", "", -1, 2}}) {}
  void SetUp() override { ASSERT_TRUE(engine.started()); }

  std::string db() const { return engine.data_dir() + "/ovc.db"; }
  std::string sql(const std::string& statement) const { return testkit::sqlite_cli(db(), statement); }

  // A service request as the poll loop stores it.
  void add_service_request(std::int64_t id, double pos, const std::string& name, const std::string& file,
                           const std::string& message = "", int done = 0) {
    sql("INSERT INTO requests (id, time, guest_id, guest_ip, search_type, search_terms, file, name, key, "
        "message, selfie, received, done, pos) VALUES (" +
        std::to_string(id) + ", 1700000000, 'g" + std::to_string(id) + "', '10.0.0.1', 1, 'terms', '" + file +
        "', '" + name + "', 2, '" + message + "', '', 1700000001, " + std::to_string(done) + ", " +
        std::to_string(pos) + ")");
  }

  std::string open_ids() { return py_json(take(ovc_requests()), "[r['id'] for r in d]"); }
  std::string positions() { return sql("SELECT id, pos FROM requests WHERE done = 0 ORDER BY pos, id"); }

  testkit::EngineWithSongs engine;
};

TEST_F(Requests, ListsEachKindWithSongDetails) {
  add_service_request(1, 1, "[OVC Message]", "", "Welcome");
  add_service_request(2, 2, "Ann", "https://pics.example/ann.jpg", "hi");
  add_service_request(3, 3, "Bob", "C:\\Karaoke\\Pop\\Song.mp3");
  add_service_request(4, 4, "Cy", "C:\\Gone\\Missing.mp3");
  add_service_request(5, 5, "Di \"the voice\"", "", "play it\tagain");
  add_service_request(6, 6, "Done", "x/y.mp3", "", 1);
  ASSERT_EQ(ovc_request_add_song("Eve", "/Users/dj/Karaoke/Other.cdg", -1), -1);

  const std::string json = take(ovc_requests());
  EXPECT_TRUE(testkit::is_compact_json(json)) << json;
  EXPECT_EQ(py_json(json, "[(r['id'], r['kind'], r['local']) for r in d]"),
            "[(1, 'server', False), (2, 'selfie', False), (3, 'song', False), (4, 'song', False), "
            "(5, 'message', False), (-1, 'song', True)]");
  // A resolved song carries its local path and details, an unresolved one the
  // service's path unchanged and no details.
  EXPECT_NE(json.find("{\"id\":3,\"time\":1700000000,\"guest_id\":\"g3\",\"name\":\"Bob\",\"kind\":\"song\","
                      "\"file\":\"/Users/dj/Karaoke/Pop/Song.mp3\",\"key\":2,\"message\":\"\",\"selfie\":\"\","
                      "\"avatar\":\"\",\"artist\":\"Artist\",\"title\":\"Title\",\"len\":181,\"ftype\":2,"
                      "\"local\":false}"),
            std::string::npos)
      << json;
  EXPECT_EQ(py_json(json, "[(r['file'], r['len'], r['ftype']) for r in d if r['id'] == 4]"),
            "[('C:\\\\Gone\\\\Missing.mp3', 0, 0)]");
  EXPECT_EQ(py_json(json, "[(r['file'], r['len']) for r in d if r['id'] in (1, 2, 5, -1)]"),
            "[('', 0), ('', 0), ('', 0), ('/Users/dj/Karaoke/Other.cdg', -1)]");
  EXPECT_EQ(py_json(json, "[(r['name'], r['message']) for r in d if r['id'] == 5]"),
            "[('Di \"the voice\"', 'play it\\tagain')]");
}

TEST_F(Requests, OrderFollowsPosThenId) {
  add_service_request(9, 2, "a", "");
  add_service_request(7, 2, "b", "");
  add_service_request(8, 1, "c", "");
  EXPECT_EQ(open_ids(), "[8, 7, 9]");
  EXPECT_EQ(take(ovc_requests()).find(' '), std::string::npos);
}

TEST_F(Requests, DjsOwnRequestsGetIdsBelowTheLowestStored) {
  EXPECT_EQ(ovc_request_add_song("A", "/m/a.mp3", -1), -1);  // empty table
  sql("INSERT INTO requests (id, done, pos) VALUES (-4, 1, 0)");
  EXPECT_EQ(ovc_request_add_song("B", "/m/b.mp3", -1), -5);

  sql("DELETE FROM requests; INSERT INTO requests (id, done, pos) VALUES (12, 0, 1)");
  EXPECT_EQ(ovc_request_add_song("C", "/m/c.mp3", -1), -1);  // only service ids
}

TEST_F(Requests, AddingPlacesTheSongAndRenumbers) {
  for (int id = 1; id <= 3; ++id) add_service_request(id, id * 10, "g", "");
  struct Case {
    const char* newest_first;
    int position;
    const char* order;
  } cases[] = {
      {"", -1, "[1, 2, 3, -1]"},  {"1", -1, "[-1, 1, 2, 3]"}, {"", 0, "[-1, 1, 2, 3]"},
      {"", 2, "[1, 2, -1, 3]"},   {"", 3, "[1, 2, 3, -1]"},   {"1", 99, "[1, 2, 3, -1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.newest_first) + " " + std::to_string(c.position));
    sql("DELETE FROM requests WHERE id < 0");
    ovc_set_setting("requests_newest_first", c.newest_first);
    engine.events().clear();
    ASSERT_EQ(ovc_request_add_song("", "/m/s.mp3", c.position), -1);
    EXPECT_EQ(open_ids(), c.order);
    ASSERT_EQ(engine.count(4), 1u);
    EXPECT_EQ(engine.last(4), take(ovc_requests()));
  }
  EXPECT_EQ(positions(), "1|1.0\n2|2.0\n3|3.0\n-1|4.0\n");
  EXPECT_EQ(sql("SELECT name, guest_id, key, message, time = received FROM requests WHERE id = -1"),
            "Walk-Up||0||1\n");

  engine.events().clear();
  EXPECT_EQ(ovc_request_add_song("Nobody", "", 0), 0);
  EXPECT_EQ(engine.count(4), 0u);
}

TEST_F(Requests, MovesCountPlacesOfTheListBeforeTheMove) {
  struct Case {
    int target;
    const char* order;
  } cases[] = {{3, "[2, 3, 1, 4]"}, {4, "[2, 3, 4, 1]"}, {-5, "[1, 2, 3, 4]"}, {1, "[1, 2, 3, 4]"},
               {0, "[1, 2, 3, 4]"}, {99, "[2, 3, 4, 1]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    sql("DELETE FROM requests");
    for (int id = 1; id <= 4; ++id) add_service_request(id, id, "g", "");
    EXPECT_EQ(ovc_request_move(1, c.target), 1);
    EXPECT_EQ(open_ids(), c.order);
  }
  // Upwards: the last of four to index 1.
  EXPECT_EQ(ovc_request_move(1, 1), 1);
  EXPECT_EQ(open_ids(), "[2, 1, 3, 4]");
  EXPECT_EQ(positions(), "2|1.0\n1|2.0\n3|3.0\n4|4.0\n");

  // Done and unknown ids don't move and report nothing.
  add_service_request(5, 0.5, "g", "", "", 1);
  engine.events().clear();
  EXPECT_EQ(ovc_request_move(5, 0), 0);
  EXPECT_EQ(ovc_request_move(77, 0), 0);
  EXPECT_EQ(engine.count(4), 0u);
}

TEST_F(Requests, RenamesOnlyTheDjsOwnRequests) {
  add_service_request(3, 1, "Guest", "");
  const std::int64_t mine = ovc_request_add_song("Mine", "/m/a.mp3", -1);
  ASSERT_EQ(ovc_request_done(mine), 1);
  engine.events().clear();

  EXPECT_EQ(ovc_request_rename(3, "Other"), 0);
  EXPECT_EQ(ovc_request_rename(0, "Other"), 0);
  EXPECT_EQ(engine.count(4), 0u);
  EXPECT_EQ(ovc_request_rename(mine, "Renamed"), 1);  // done ones too
  EXPECT_EQ(ovc_request_rename(-40, "Nobody"), 1);    // no such row: still reported
  EXPECT_EQ(engine.count(4), 2u);
  EXPECT_EQ(ovc_request_rename(mine, ""), 1);
  EXPECT_EQ(sql("SELECT id, name FROM requests ORDER BY id"), "-1|Walk-Up\n3|Guest\n");
}

TEST_F(Requests, DoneAndBroughtBackKeepTheirPlace) {
  for (int id = 1; id <= 3; ++id) add_service_request(id, id, "g", "");
  engine.events().clear();
  EXPECT_EQ(ovc_request_done(2), 1);
  EXPECT_EQ(open_ids(), "[1, 3]");
  EXPECT_EQ(ovc_request_move(3, 0), 1);  // 3 at 1.0, 1 at 2.0; 2 keeps 2.0
  EXPECT_EQ(ovc_request_restore(2), 1);
  EXPECT_EQ(open_ids(), "[3, 1, 2]");
  EXPECT_EQ(ovc_request_done(404), 1);  // the row's existence isn't checked
  EXPECT_EQ(engine.count(4), 4u);
  for (const std::string& e : engine.events().of(4)) EXPECT_TRUE(testkit::is_compact_json(e)) << e;
}

TEST_F(Requests, FailedWritesReportFailureAndNoEvent) {
  for (int id = 1; id <= 3; ++id) add_service_request(id, id, "g", "");
  const std::string before = sql("SELECT id, done, pos, name FROM requests ORDER BY id");
  {
    OtherWriter lock(db());
    ASSERT_TRUE(lock.locked());
    engine.events().clear();
    EXPECT_EQ(ovc_request_done(1), 0);
    EXPECT_EQ(ovc_request_restore(1), 0);
    EXPECT_EQ(ovc_request_move(3, 0), 0);
    EXPECT_EQ(ovc_request_add_song("A", "/m/a.mp3", 0), 0);
    EXPECT_EQ(ovc_request_rename(-1, "B"), 0);
    EXPECT_EQ(engine.count(4), 0u);
    ovc::App& a = ovc::app();
    std::lock_guard<std::mutex> g(a.db_mutex);
    EXPECT_TRUE(sqlite3_get_autocommit(a.app_db));  // no transaction left open
  }
  EXPECT_EQ(sql("SELECT id, done, pos, name FROM requests ORDER BY id"), before);
  EXPECT_EQ(ovc_request_move(3, 0), 1);
  EXPECT_EQ(open_ids(), "[3, 1, 2]");
}

TEST(RequestsStopped, AnswerEmptyAndChangeNothing) {
  EXPECT_EQ(take(ovc_requests()), "[]");
  EXPECT_EQ(ovc_request_add_song("A", "/m/a.mp3", 0), 0);
  EXPECT_EQ(ovc_request_done(1), 0);
  EXPECT_EQ(ovc_request_move(1, 0), 0);
  EXPECT_EQ(ovc_request_rename(-1, "x"), 0);
}

}  // namespace
