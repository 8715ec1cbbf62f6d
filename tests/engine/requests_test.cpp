// The requests list: its JSON, the DJ's own requests, moves, renames, done
// and brought back, through the running engine and its ovc.db.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <mutex>

#include "engine/app.h"
#include "ovc.h"
#include "service/tunedeck_client.h"
#include "support/engine_kit.h"
#include "support/standin.h"

namespace {

using testkit::py_json;
using testkit::take;

// Holds the write lock of a database from another connection, so that the
// engine's writes fail at once (the engine's busy wait is set to zero).
class OtherWriter {
 public:
  // Needs a running engine: app_db is used at the end. Tests check locked() first, since a lock
  // that wasn't won would let the engine's writes through.
  explicit OtherWriter(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
    // write. Nothing is written here, so the rollback later changes no data.
    locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ovc::App& a = ovc::app();
    // With no busy wait the engine's write gets SQLITE_BUSY straight away, so the tests needn't
    // sit out a timeout.
    a.with_databases([&] { sqlite3_busy_timeout(a.app_db, 0); });
  }
  ~OtherWriter() {
    // The lock is let go before the engine's busy wait comes back.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    ovc::App& a = ovc::app();
    // app_db is null once the engine has shut down, so a test may stop it while this object lives.
    a.with_databases([&] { if (a.app_db) sqlite3_busy_timeout(a.app_db, 5000); });
  }
  bool locked() const { return locked_; }

 private:
  sqlite3* db_ = nullptr;
  bool locked_ = false;
};

// Each test gets its own engine with two known songs. Guests' requests are written straight into
// ovc.db, while the calls under test go through the C API.
class Requests : public ::testing::Test {
 protected:
  Requests()
      : engine({{"/Users/dj/Karaoke/Pop", "Song.mp3", "Artist", "Title", 181, 2},
                {"/Users/dj/Karaoke", "Other.cdg", "", "", -1, 2}}) {}
  void SetUp() override { ASSERT_TRUE(engine.started()); }

  std::string db() const { return engine.data_dir() + "/ovc.db"; }
  // Goes through the sqlite3 command line, a connection apart from the engine's, so it sees just
  // what the engine has committed. Columns come back joined by "|", each row ended by a newline.
  std::string sql(const std::string& statement) const { return testkit::sqlite_cli(db(), statement); }

  // A service request as the poll loop stores it.
  void add_service_request(std::int64_t id, double pos, const std::string& name, const std::string& file,
                           const std::string& message = "", int done = 0) {
    // The texts are pasted in unescaped, so a single quote in a name, file or message would break
    // the statement. Id 3 gets guest_id "g3"; the key is 2 and received is one second after time.
    sql("INSERT INTO requests (id, time, guest_id, guest_ip, search_type, search_terms, file, name, key, "
        "message, selfie, received, done, pos) VALUES (" +
        std::to_string(id) + ", 1700000000, 'g" + std::to_string(id) + "', '10.0.0.1', 1, 'terms', '" + file +
        "', '" + name + "', 2, '" + message + "', '', 1700000001, " + std::to_string(done) + ", " +
        std::to_string(pos) + ")");
  }

  // The order as the engine reports it, written as a Python list such as "[8, 7, 9]"; positions()
  // below reads the table itself.
  std::string open_ids() { return py_json(take(ovc_requests()), "[r['id'] for r in d]"); }
  // Shows the stored numbers, so that renumbering can be told from a mere change of order; done
  // rows are left out.
  std::string positions() { return sql("SELECT id, pos FROM requests WHERE done = 0 ORDER BY pos, id"); }

  testkit::EngineWithSongs engine;
};

TEST_F(Requests, ListsEachKindWithSongDetails) {
  add_service_request(1, 1, "[OVC Message]", "", "Welcome");
  // A web address in the file column makes the request a selfie, even with a message beside it.
  add_service_request(2, 2, "Ann", "https://pics.example/ann.jpg", "hi");
  // A Windows path from the service, to be matched with the local /Users/dj/Karaoke/Pop/Song.mp3.
  add_service_request(3, 3, "Bob", "C:\\Karaoke\\Pop\\Song.mp3");
  add_service_request(4, 4, "Cy", "C:\\Gone\\Missing.mp3");
  // The quote and the tab must be escaped in the JSON and come back unchanged.
  add_service_request(5, 5, "Di \"the voice\"", "", "play it\tagain");
  add_service_request(6, 6, "Done", "x/y.mp3", "", 1);
  // Ids 1 to 6 are stored, so the DJ's first own request gets -1. Position -1 puts it last, and
  // row 6 stays out of the list because it is done.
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
  // Four backslashes here are two in the string, which is how Python prints a single one.
  EXPECT_EQ(py_json(json, "[(r['file'], r['len'], r['ftype']) for r in d if r['id'] == 4]"),
            "[('C:\\\\Gone\\\\Missing.mp3', 0, 0)]");
  // The length -1 of Other.cdg comes through as it is, while 0 stands where no song was found. The
  // selfie's address (id 2) isn't reported as a file.
  EXPECT_EQ(py_json(json, "[(r['file'], r['len']) for r in d if r['id'] in (1, 2, 5, -1)]"),
            "[('', 0), ('', 0), ('', 0), ('/Users/dj/Karaoke/Other.cdg', -1)]");
  EXPECT_EQ(py_json(json, "[(r['name'], r['message']) for r in d if r['id'] == 5]"),
            "[('Di \"the voice\"', 'play it\\tagain')]");
}

// Row 8 leads with pos 1; 7 and 9 share pos 2, so the smaller id goes first although 9 was
// inserted earlier.
TEST_F(Requests, OrderFollowsPosThenId) {
  add_service_request(9, 2, "a", "");
  add_service_request(7, 2, "b", "");
  add_service_request(8, 1, "c", "");
  EXPECT_EQ(open_ids(), "[8, 7, 9]");
  EXPECT_EQ(take(ovc_requests()).find(' '), std::string::npos);
}

// The new id is one below the lowest stored id or below 0, whichever is lower: -4 gives -5, 12
// gives -1. This keeps the DJ's ids negative, apart from the service's positive ones.
TEST_F(Requests, DjsOwnRequestsGetIdsBelowTheLowestStored) {
  EXPECT_EQ(ovc_request_add_song("A", "/m/a.mp3", -1), -1);  // empty table
  // The row is done and still counts; otherwise its id could be given out twice.
  sql("INSERT INTO requests (id, done, pos) VALUES (-4, 1, 0)");
  EXPECT_EQ(ovc_request_add_song("B", "/m/b.mp3", -1), -5);

  sql("DELETE FROM requests; INSERT INTO requests (id, done, pos) VALUES (12, 0, 1)");
  EXPECT_EQ(ovc_request_add_song("C", "/m/c.mp3", -1), -1);  // only service ids
}

TEST_F(Requests, AddingPlacesTheSongAndRenumbers) {
  // Places 10, 20 and 30 make the renumbering to 1, 2, 3 visible at the end.
  for (int id = 1; id <= 3; ++id) add_service_request(id, id * 10, "g", "");
  // Position -1 leaves the place to the setting: the bottom, or the top with "1". From 0 up it is
  // an index that overrides the setting, and 99 is cut to the end of the list.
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
    // Without this the next song would get -2 and the expected orders would not match.
    sql("DELETE FROM requests WHERE id < 0");
    ovc_set_setting("requests_newest_first", c.newest_first);
    engine.events().clear();
    ASSERT_EQ(ovc_request_add_song("", "/m/s.mp3", c.position), -1);
    EXPECT_EQ(open_ids(), c.order);
    // One event 4 for each song added, carrying the same list that ovc_requests() returns.
    ASSERT_EQ(engine.count(4), 1u);
    EXPECT_EQ(engine.last(4), take(ovc_requests()));
  }
  // The last case put the new song at the end, and the open rows now count up from 1.0 in list
  // order.
  EXPECT_EQ(positions(), "1|1.0\n2|2.0\n3|3.0\n-1|4.0\n");
  // An empty name is stored as "Walk-Up". The last column is a comparison: 1 means time and
  // received are equal.
  EXPECT_EQ(sql("SELECT name, guest_id, key, message, time = received FROM requests WHERE id = -1"),
            "Walk-Up||0||1\n");

  engine.events().clear();
  // A request without a file is refused with 0, and no event goes out.
  EXPECT_EQ(ovc_request_add_song("Nobody", "", 0), 0);
  EXPECT_EQ(engine.count(4), 0u);
}

// The target is a gap in the list as it stood before the move. Request 1 sits at index 0, so
// target 3 puts it before the former index 3, behind 2 and 3. Targets 0 and 1 both leave it where
// it is; values out of range are cut to the ends.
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
  // The last case left [2, 3, 4, 1]. Going upwards nothing shifts below the target, so 1 lands
  // exactly at index 1.
  EXPECT_EQ(open_ids(), "[2, 1, 3, 4]");
  EXPECT_EQ(positions(), "2|1.0\n1|2.0\n3|3.0\n4|4.0\n");

  // Done and unknown ids don't move and report nothing.
  add_service_request(5, 0.5, "g", "", "", 1);
  engine.events().clear();
  // Row 5 exists but is done, so it has no place in the open list to move from.
  EXPECT_EQ(ovc_request_move(5, 0), 0);
  EXPECT_EQ(ovc_request_move(77, 0), 0);
  EXPECT_EQ(engine.count(4), 0u);
}

// Own requests are told by their negative id: 3 and 0 are turned down without an event.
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
  // From the two calls that returned 1, including the one for the missing row -40.
  EXPECT_EQ(engine.count(4), 2u);
  EXPECT_EQ(ovc_request_rename(mine, ""), 1);
  // The empty name became "Walk-Up", the guest kept theirs, and the rename of -40 created no row.
  EXPECT_EQ(sql("SELECT id, name FROM requests ORDER BY id"), "-1|Walk-Up\n3|Guest\n");
}

TEST_F(Requests, DoneAndBroughtBackKeepTheirPlace) {
  for (int id = 1; id <= 3; ++id) add_service_request(id, id, "g", "");
  engine.events().clear();
  EXPECT_EQ(ovc_request_done(2), 1);
  EXPECT_EQ(open_ids(), "[1, 3]");
  // Just the open rows are renumbered, which is why 2 can end up sharing a place with 1.
  EXPECT_EQ(ovc_request_move(3, 0), 1);  // 3 at 1.0, 1 at 2.0; 2 keeps 2.0
  EXPECT_EQ(ovc_request_restore(2), 1);
  // Rows 1 and 2 are both at 2.0 now, so the smaller id comes first.
  EXPECT_EQ(open_ids(), "[3, 1, 2]");
  EXPECT_EQ(ovc_request_done(404), 1);  // the row's existence isn't checked
  // One each for done, move, restore and the unknown id 404.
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
    // No row has this id, yet the result is 0 here and not 1 as for a missing row without the
    // lock: an UPDATE needs the write lock even when it matches nothing.
    EXPECT_EQ(ovc_request_rename(-1, "B"), 0);
    EXPECT_EQ(engine.count(4), 0u);
    ovc::App& a = ovc::app();
    // No transaction left open.
    a.with_databases([&] { EXPECT_TRUE(sqlite3_get_autocommit(a.app_db)); });
  }
  // Also shows that the move, which renumbers several rows, left none of them half changed.
  EXPECT_EQ(sql("SELECT id, done, pos, name FROM requests ORDER BY id"), before);
  // The same move succeeds once the lock is gone, so the failures left nothing behind that blocks
  // later writes.
  EXPECT_EQ(ovc_request_move(3, 0), 1);
  EXPECT_EQ(open_ids(), "[3, 1, 2]");
}

// Without the fixture no engine is started here: the list is an empty array and changes return 0.
TEST(RequestsStopped, AnswerEmptyAndChangeNothing) {
  EXPECT_EQ(take(ovc_requests()), "[]");
  EXPECT_EQ(ovc_request_add_song("A", "/m/a.mp3", 0), 0);
  EXPECT_EQ(ovc_request_done(1), 0);
  EXPECT_EQ(ovc_request_move(1, 0), 0);
  EXPECT_EQ(ovc_request_rename(-1, "x"), 0);
}

}  // namespace

// ---- requests fetched from the stand-in service, and the answers to guests ----

namespace {

using testkit::FormFields;
using testkit::Standin;

class FromService : public testkit::StandinSuite {
 protected:
  FromService() : engine({{"/Users/dj/Karaoke/Pop", "Song.mp3", "Artist", "Title", 181, 2}}) {}
  void SetUp() override {
    StandinSuite::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so this one has
    // to stop by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(engine.started());
  }
  void TearDown() override {
    // ovc::app() is shared by the whole process, so a session or problem left here would reach the
    // next test. It runs before the engine member is destroyed, which then finds no session.
    ovc::app().with_session_state([&] {
      ovc::app().session = ovc::App::Session{};
      ovc::app().problem = ovc::Problem::none;
    });
    testkit::hold_poll_loop(false);
  }

  // The engine signed in at the stand-in as "dj", password remembered. Its
  // own poll loop is held, so the test's fetches and faults meet no other call.
  void sign_in_engine() {
    // Held before the login, because from then on the loop would have a session to fetch with.
    testkit::hold_poll_loop(true);
    EXPECT_EQ(take(ovc_login("dj", "pw", 0, 1)), "{\"ok\":true,\"message\":\"\"}");
    engine_signed_in = true;
  }

  // One fetch as the poll loop makes it, handed to the engine; `between` runs
  // before the engine takes the list in. While the engine is signed out (so
  // its poll loop stays idle) the fetch goes with a client of its own.
  size_t fetch_and_handle(const std::function<void()>& between = {}) {
    ovc::TunedeckClient c(false);
    ovc::App& a = ovc::app();
    if (engine_signed_in) {
      a.use_current_session(c);
    } else {
      const ovc::LoginResult r = c.login("dj", "pw", "machine-1");
      EXPECT_EQ(r.code, 0) << r.message;
    }
    ovc::RequestList list = c.get_requests();
    EXPECT_EQ(list.code, 0) << list.message;
    // The list is already fetched here, so a token refused now first hits the deletions and not
    // the fetch.
    if (between) between();
    a.handle_requests(c, list);
    // The number fetched, not the number stored: a picture without a message counts here but gets
    // no row.
    return list.requests.size();
  }

  std::int64_t add(const FormFields& fields) { return standin->add_request("dj", fields); }
  std::vector<std::string> open_on_service() { return standin->state("dj").open_requests; }
  std::string stored() { return testkit::sqlite_cli(engine.data_dir() + "/ovc.db", "SELECT id, name, file, message, done FROM requests ORDER BY id"); }
  std::string pos_by_id() { return testkit::sqlite_cli(engine.data_dir() + "/ovc.db", "SELECT id, pos FROM requests ORDER BY id"); }

  testkit::EngineWithSongs engine;
  bool engine_signed_in = false;
};

TEST_F(FromService, StoresNewRequestsOnceAndTakesEveryOneOffTheService) {
  // The service sends the song's path in the field "selfie"; it is stored in the file column.
  add({{"guest_id", "u1"}, {"name", "Ann"}, {"selfie", "C:\\Karaoke\\Pop\\Song.mp3"}, {"key", "-2"},
       {"terms", "song"}, {"time", "1700000000"}});
  add({{"guest_id", "u2"}, {"name", "Bob"}, {"selfie", "https://pics.example/bob.jpg"}});  // picture only
  add({{"guest_id", "u3"}, {"name", "Cy"}, {"selfie", "https://pics.example/cy.jpg"}, {"message", "hello"}});
  add({{"name", "[OVC Message]"}, {"message", "Welcome"}});
  ASSERT_EQ(fetch_and_handle(), 4u);

  // Bob's picture without a message (id 2) is not stored, yet it is taken off the service like the
  // others.
  EXPECT_EQ(stored(), "1|Ann|C:\\Karaoke\\Pop\\Song.mp3||0\n3|Cy||hello|0\n4|[OVC Message]||Welcome|0\n");
  EXPECT_TRUE(open_on_service().empty());
  // One event for the whole batch, not one for each request.
  ASSERT_EQ(engine.count(4), 1u);
  const std::string list = engine.last(4);
  EXPECT_TRUE(testkit::is_compact_json(list)) << list;
  EXPECT_EQ(py_json(list, "[(r['id'], r['kind'], r['file'], r['title'], r['key']) for r in d]"),
            "[(1, 'song', '/Users/dj/Karaoke/Pop/Song.mp3', 'Title', -2), (3, 'message', '', '', 0), "
            "(4, 'server', '', '', 0)]");

  // The same ids again, one of them done meanwhile: nothing new is stored or
  // reported, and the service is asked again to let go of them.
  ASSERT_EQ(ovc_request_done(1), 1);
  engine.events().clear();
  add({{"id", "1"}, {"name", "Ann"}, {"selfie", "/x/Again.mp3"}});
  add({{"id", "3"}, {"name", "Cy"}, {"message", "again"}});
  ASSERT_EQ(fetch_and_handle(), 2u);
  EXPECT_EQ(engine.count(4), 0u);
  EXPECT_TRUE(open_on_service().empty());
  // The rows are as before: neither the new path nor the new message replaced the old, and request
  // 1 stays done.
  EXPECT_EQ(stored(), "1|Ann|C:\\Karaoke\\Pop\\Song.mp3||1\n3|Cy||hello|0\n4|[OVC Message]||Welcome|0\n");
}

TEST_F(FromService, NewestFirstPutsLaterRequestsOnTop) {
  for (const char* order : {"", "1"}) {
    SCOPED_TRACE(order);
    // The service keeps counting, so the second round gets ids 4 to 6.
    testkit::sqlite_cli(engine.data_dir() + "/ovc.db", "DELETE FROM requests");
    ovc_set_setting("requests_newest_first", order);
    for (const char* name : {"A", "B", "C"}) add({{"name", name}, {"message", "m"}});
    ASSERT_EQ(fetch_and_handle(), 3u);
    const std::string ids = py_json(take(ovc_requests()), "[r['name'] for r in d]");
    EXPECT_EQ(ids, std::string(order) == "1" ? "['C', 'B', 'A']" : "['A', 'B', 'C']");
  }
  // With newest first each request goes one below the lowest place, starting from 0 in an empty
  // table. The places become negative, and no other row has to be renumbered.
  EXPECT_EQ(pos_by_id(), "4|-1.0\n5|-2.0\n6|-3.0\n");
}

TEST_F(FromService, ARequestThatCantBeStoredStaysOnTheService) {
  add({{"name", "Ann"}, {"message", "one"}});
  {
    OtherWriter lock(engine.data_dir() + "/ovc.db");
    ASSERT_TRUE(lock.locked());
    ASSERT_EQ(fetch_and_handle(), 1u);
  }
  EXPECT_EQ(stored(), "");
  // Deleting it on the service now would lose the request, since it has no row here either.
  EXPECT_EQ(open_on_service(), (std::vector<std::string>{"1"}));
  EXPECT_EQ(engine.count(4), 0u);

  ASSERT_EQ(fetch_and_handle(), 1u);
  EXPECT_EQ(stored(), "1|Ann||one|0\n");
  EXPECT_TRUE(open_on_service().empty());
}

TEST_F(FromService, AFailedDeletionBringsTheRequestBackKnownAcrossARestart) {
  add({{"name", "Ann"}, {"message", "one"}});
  add({{"name", "Bob"}, {"message", "two"}});
  // Each fault serves one call: the first deletion gets HTTP 500, the second an answer that can't
  // be read. Both count as not deleted.
  standin->fault("deleterequest", {{"status", "500"}}, 1);
  standin->fault("deleterequest", {{"body", "nonsense"}}, 1);
  ASSERT_EQ(fetch_and_handle(), 2u);
  EXPECT_EQ(open_on_service(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(engine.count(4), 1u);
  // Failed deletions are not the DJ's problem.
  EXPECT_EQ(py_json(take(ovc_state()), "d['problem']"), "''");

  // After a restart the ids can be known just from ovc.db. The faults are used up, so this time
  // the deletions succeed.
  ASSERT_TRUE(engine.restart());
  ASSERT_EQ(fetch_and_handle(), 2u);
  EXPECT_TRUE(open_on_service().empty());
  EXPECT_EQ(engine.count(4), 0u);
  EXPECT_EQ(stored(), "1|Ann||one|0\n2|Bob||two|0\n");
}

TEST_F(FromService, ARefusedDeletionSignsInAgainAndDeletes) {
  sign_in_engine();
  add({{"name", "Ann"}, {"message", "one"}});
  const std::string before = standin->state("dj").token;
  // Refuses the token once. The engine must sign in with the remembered password and repeat the
  // deletion, hence sign_in_engine() above.
  fetch_and_handle([] { standin->refuse_token("1"); });
  EXPECT_TRUE(open_on_service().empty());
  // A different token proves the new sign-in took place.
  EXPECT_NE(standin->state("dj").token, before);
  EXPECT_EQ(stored(), "1|Ann||one|0\n");
  EXPECT_EQ(py_json(take(ovc_state()), "(d['signed_in'], d['problem'])"), "(True, '')");
}

TEST_F(FromService, StatusAndRepliesAnswerAsOkResults) {
  EXPECT_EQ(take(ovc_set_status(2)), "{\"ok\":false,\"message\":\"Not signed in\"}");
  EXPECT_EQ(take(ovc_reply("u1", "hi")), "{\"ok\":false,\"message\":\"Not signed in\"}");
  // Both calls were answered without sending anything to the service.
  EXPECT_TRUE(standin->records().empty());

  sign_in_engine();
  EXPECT_EQ(take(ovc_set_status(2)), "{\"ok\":true,\"message\":\"\"}");
  EXPECT_EQ(standin->state("dj").status, 2);
  EXPECT_EQ(take(ovc_reply("u1", "Coming up \"next\"")), "{\"ok\":true,\"message\":\"\"}");
  EXPECT_EQ(standin->state("dj").replies,
            (std::vector<std::pair<std::string, std::string>>{{"u1", "Coming up \"next\""}}));

  standin->fault("reply", {{"status", "500"}}, 1);
  EXPECT_EQ(take(ovc_reply("u1", "x")),
            "{\"ok\":false,\"message\":\"Ovalis's server isn't answering properly (HTTP 500)\"}");
  standin->fault("reply", {{"body", "ERROR: not now\nlater"}}, 1);
  // The line break in the service's message has become a space.
  EXPECT_EQ(take(ovc_reply("u1", "x")), "{\"ok\":false,\"message\":\"ERROR: not now later\"}");

  // One refusal: a new sign-in and a repeat that succeeds.
  standin->refuse_token("1");
  EXPECT_EQ(take(ovc_reply("u1", "again")), "{\"ok\":true,\"message\":\"\"}");
  // Refused again after the new sign-in: the sign-in has failed.
  standin->refuse_token("always");
  EXPECT_EQ(py_json(take(ovc_set_status(3)), "d['ok']"), "False");
  EXPECT_EQ(py_json(take(ovc_state()), "d['problem']"), "'signin_failed'");
  standin->refuse_token("0");

  sign_in_engine();
  ovc::app().with_session_state([&] { ovc::app().problem = ovc::Problem::too_old; });
  // The session is still there, but while the problem is too_old the engine answers as if signed
  // out.
  EXPECT_EQ(take(ovc_set_status(1)), "{\"ok\":false,\"message\":\"Not signed in\"}");
  // Status 1 is used in no other call of this test, so a record of it could come just from the
  // call above.
  for (const testkit::Recorded& r : standin->records())
    EXPECT_FALSE(r.field("action") == "setstatus" && r.field("status") == "1");
}

}  // namespace
