// The karaoke rotation: adding, moving, renaming, removing, next, start and
// bring back, its JSON and the singer list, through the running engine.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <mutex>

#include "engine/app.h"
#include "ovc.h"
#include "support/engine_kit.h"

namespace {

using testkit::py_json;
using testkit::take;

// The ids in state 0, the waiting entries, and their text come from a single with_databases call,
// so the text belongs to exactly those ids.
std::string singer_list() {
  ovc::App& a = ovc::app();
  return a.with_databases([&] { return a.singers_for_nolock(a.queue_ids_nolock(0)); });
}

std::string pending() {
  ovc::App& a = ovc::app();
  return a.with_databases([&] { return a.pending_singers; });
}

// gtest builds a new fixture for each test, so every test starts its own engine over these three
// songs and no rotation carries over. The songs differ on purpose: one has no length read yet
// (-1), one has a title but no artist, and one is complete.
class Queue : public ::testing::Test {
 protected:
  Queue()
      : engine({{"/Karaoke", "XY.cdg", "X", "Y", -1, 2},
                {"/Karaoke", "Only title.mp3", "", "T", 200, 2},
                {"/Karaoke/Pop", "Song.mp3", "Artist", "Title", 181, 2}}) {}
  void SetUp() override { ASSERT_TRUE(engine.started()); }

  std::string db() const { return engine.data_dir() + "/ovc.db"; }
  // Works on the database file by its path instead of the app's own handle, so a test sees what
  // was committed. Columns come back joined by "|" and each row ends in a newline.
  std::string sql(const std::string& statement) const { return testkit::sqlite_cli(db(), statement); }

  // Walk-ups with the given singers, each singing the song at the same index.
  void walk_ups(const std::vector<std::string>& singers, const std::vector<std::string>& files = {}) {
    // Singers past the end of files get /m/s.mp3, which is not in the library. A failed ASSERT
    // leaves only this helper; the calling test runs on.
    for (size_t i = 0; i < singers.size(); ++i)
      ASSERT_EQ(ovc_queue_add_song(singers[i].c_str(), i < files.size() ? files[i].c_str() : "/m/s.mp3", -1),
                1);
  }
  // Finished entries keep their rows, so one name can match several; the highest id picks the
  // newest. Without a match the output is empty and stoll throws.
  std::int64_t id_of(const std::string& singer) {
    return std::stoll(sql("SELECT id FROM queue WHERE singer = '" + singer + "' ORDER BY id DESC LIMIT 1"));
  }
  void add_service_request(std::int64_t id, const std::string& name, const std::string& file,
                           const std::string& message = "") {
    // Writes the row directly, not through the engine. The id also gives the guest id and the
    // position: id 5 becomes guest g5 at pos 5. The key is 3 throughout and done starts at 0.
    sql("INSERT INTO requests (id, time, guest_id, file, name, key, message, done, pos) VALUES (" +
        std::to_string(id) + ", 1700000000, 'g" + std::to_string(id) + "', '" + file + "', '" + name +
        "', 3, '" + message + "', 0, " + std::to_string(id) + ")");
  }
  // "now singer; waiting singers" from the queue JSON.
  std::string rotation() {
    // The expression is printed the Python way, so expected texts hold None and single-quoted
    // names.
    return py_json(take(ovc_queue()),
                   "(d['now']['singer'] if d['now'] else None, [e['singer'] for e in d['waiting']])");
  }
  std::string waiting_positions() { return sql("SELECT singer, pos FROM queue WHERE state = 0 ORDER BY pos"); }
  void clear_queue() { sql("DELETE FROM queue"); }

  testkit::EngineWithSongs engine;
};

// Into A, B, C, position 1 puts Ann between A and B, while -1 and 7 both put her last. The same
// request serves all four rounds, so from the second on it is already done when added.
TEST_F(Queue, PutsRequestsAtPositionsAndMarksThemDone) {
  struct Case {
    int position;
    const char* order;
  } cases[] = {{-1, "(None, ['A', 'B', 'C', 'Ann'])"},
               {0, "(None, ['Ann', 'A', 'B', 'C'])"},
               {1, "(None, ['A', 'Ann', 'B', 'C'])"},
               {7, "(None, ['A', 'B', 'C', 'Ann'])"}};
  add_service_request(5, "Ann", "C:\\Karaoke\\Pop\\Song.mp3", "my song");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    clear_queue();
    walk_ups({"A", "B", "C"});
    engine.events().clear();
    // Done or not, a song request goes in (and is marked done again).
    ASSERT_EQ(ovc_queue_add_request(5, c.position), 1);
    EXPECT_EQ(rotation(), c.order);
    EXPECT_EQ(engine.count(7), 1u);
    // The event carries the same JSON that ovc_queue returns. The list in event 4 is empty because
    // the only request is now done.
    EXPECT_EQ(engine.last(7), take(ovc_queue()));
    EXPECT_EQ(engine.last(4), "[]");
  }
  // The last round asked for position 7, yet Ann is stored at 3: positions are renumbered from 0
  // without gaps.
  EXPECT_EQ(waiting_positions(), "A|0\nB|1\nC|2\nAnn|3\n");
  EXPECT_EQ(sql("SELECT done FROM requests WHERE id = 5"), "1\n");

  const std::string json = take(ovc_queue());
  EXPECT_TRUE(testkit::is_compact_json(json)) << json;
  // Message, guest, time and key come from the request row. The file, artist, title, length and
  // type come from the library song that the service's path was matched to.
  const std::string entry = "{\"id\":" + std::to_string(id_of("Ann")) +
                            ",\"singer\":\"Ann\",\"guest_id\":\"g5\",\"avatar\":\"\",\"message\":\"my song\","
                            "\"time\":1700000000,\"request_id\":5,\"file\":\"/Karaoke/Pop/Song.mp3\",\"key\":3,"
                            "\"artist\":\"Artist\",\"title\":\"Title\",\"len\":181,\"ftype\":2}";
  EXPECT_NE(json.find(entry), std::string::npos) << json;
}

// A request with only a message, one naming a picture address, an unknown id, and a walk-up
// lacking singer or file all return 0. A refusal raises no event 7 and leaves the requests undone.
TEST_F(Queue, RefusesWhatIsNoSong) {
  add_service_request(1, "Msg", "", "hello");
  add_service_request(2, "Pic", "https://pics.example/p.jpg");
  add_service_request(3, "", "/m/s.mp3");
  engine.events().clear();
  EXPECT_EQ(ovc_queue_add_request(1, -1), 0);
  EXPECT_EQ(ovc_queue_add_request(2, -1), 0);
  EXPECT_EQ(ovc_queue_add_request(99, -1), 0);
  EXPECT_EQ(ovc_queue_add_song("", "/m/s.mp3", -1), 0);
  EXPECT_EQ(ovc_queue_add_song("A", "", -1), 0);
  EXPECT_EQ(engine.count(7), 0u);
  EXPECT_EQ(sql("SELECT id FROM requests WHERE done = 0 ORDER BY id"), "1\n2\n3\n");

  // A request without a name goes in as a walk-up singer.
  EXPECT_EQ(ovc_queue_add_request(3, -1), 1);
  EXPECT_EQ(rotation(), "(None, ['Walk-Up'])");
  ASSERT_EQ(ovc_queue_add_song("Joe", "/m/j.mp3", -1), 1);
  EXPECT_EQ(sql("SELECT guest_id, request_id, key, added > 0 FROM queue WHERE singer = 'Joe'"), "|0|0|1\n");
}

// The target is a place in the order as it stands with the entry still in it. Moving A to 3 in A,
// B, C, D puts it before D, which gives B, C, A, D; A ends up at index 2. A negative target, or
// one at or past the count, means the end.
TEST_F(Queue, MovesCountPlacesBeforeTheMove) {
  struct Case {
    const char* who;
    int target;
    const char* order;
  } cases[] = {
      {"A", 3, "(None, ['B', 'C', 'A', 'D'])"}, {"A", -1, "(None, ['B', 'C', 'D', 'A'])"},
      {"A", 4, "(None, ['B', 'C', 'D', 'A'])"}, {"A", 99, "(None, ['B', 'C', 'D', 'A'])"},
      {"D", 0, "(None, ['D', 'A', 'B', 'C'])"}, {"C", 1, "(None, ['A', 'C', 'B', 'D'])"},
      {"B", 1, "(None, ['A', 'B', 'C', 'D'])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + std::to_string(c.target));
    clear_queue();
    walk_ups({"A", "B", "C", "D"});
    EXPECT_EQ(ovc_queue_move(id_of(c.who), c.target), 1);
    EXPECT_EQ(rotation(), c.order);
  }
  EXPECT_EQ(waiting_positions(), "A|0\nB|1\nC|2\nD|3\n");

  ASSERT_EQ(ovc_queue_next(), 1);  // A sings: no longer waiting
  engine.events().clear();
  // Only waiting entries can move: the one singing and an unknown id both return 0 and raise no
  // event.
  EXPECT_EQ(ovc_queue_move(id_of("A"), 0), 0);
  EXPECT_EQ(ovc_queue_move(12345, 0), 0);
  EXPECT_EQ(engine.count(7), 0u);
}

// The request id decides: Guest's is positive and the name is fixed, while the DJ's own request
// has a negative id and a walk-up has 0. An empty new name is accepted and becomes Walk-Up.
TEST_F(Queue, RenamesOnlyEntriesNotFromTheService) {
  add_service_request(4, "Guest", "/m/g.mp3");
  ASSERT_EQ(ovc_queue_add_request(4, -1), 1);
  const std::int64_t own = ovc_request_add_song("Mine", "/m/o.mp3", -1);
  ASSERT_EQ(ovc_queue_add_request(own, -1), 1);
  walk_ups({"Walker"});
  engine.events().clear();

  EXPECT_EQ(ovc_queue_rename(id_of("Guest"), "Other"), 0);
  EXPECT_EQ(ovc_queue_rename(424242, "Other"), 0);
  EXPECT_EQ(engine.count(7), 0u);
  EXPECT_EQ(ovc_queue_rename(id_of("Mine"), "Still mine"), 1);
  EXPECT_EQ(ovc_queue_rename(id_of("Walker"), ""), 1);
  EXPECT_EQ(engine.count(7), 2u);
  EXPECT_EQ(rotation(), "(None, ['Guest', 'Still mine', 'Walk-Up'])");
}

TEST_F(Queue, RemovesOnlyWaitingEntries) {
  walk_ups({"A", "B", "C"});
  ASSERT_EQ(ovc_queue_next(), 1);
  EXPECT_EQ(ovc_queue_remove(id_of("B")), 1);
  EXPECT_EQ(ovc_queue_remove(id_of("A")), 1);  // singing: nothing matches, still 1
  EXPECT_EQ(ovc_queue_remove(999), 1);
  EXPECT_EQ(rotation(), "('A', ['C'])");
  // C closes the gap that B left and moves from 1 to 0.
  EXPECT_EQ(waiting_positions(), "C|0\n");
}

// Each call finishes whoever sings and brings up the first in line. With nobody waiting, the stage
// is left empty and the answer is still 1.
TEST_F(Queue, NextMakesTheFirstWaitingSing) {
  EXPECT_EQ(ovc_queue_next(), 1);  // nothing at all
  walk_ups({"A", "B"});
  EXPECT_EQ(ovc_queue_next(), 1);
  EXPECT_EQ(rotation(), "('A', ['B'])");
  EXPECT_EQ(waiting_positions(), "B|0\n");
  EXPECT_EQ(ovc_queue_next(), 1);
  EXPECT_EQ(ovc_queue_next(), 1);
  EXPECT_EQ(rotation(), "(None, [])");
  EXPECT_EQ(take(ovc_queue()), "{\"now\":null,\"waiting\":[]}");
  // Finished entries stay in the table with state 2, which is what lets a restore find them again.
  EXPECT_EQ(sql("SELECT singer, state FROM queue ORDER BY id"), "A|2\nB|2\n");
}

TEST_F(Queue, StartingASingerOutOfTurnTellsTheServiceFirst) {
  walk_ups({"A", "B", "C", "D"});
  ASSERT_EQ(ovc_queue_next(), 1);  // A sings
  EXPECT_EQ(ovc_queue_start(id_of("B")), 1);  // first waiting: nothing pending
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(rotation(), "('B', ['C', 'D'])");

  EXPECT_EQ(ovc_queue_start(id_of("D")), 1);
  // The pending text is the line with D put first, as it was before D left it for the stage. Each
  // entry reads singer, song, request id, length; D|s||0 is D with song s, no request id and
  // length 0.
  EXPECT_EQ(pending(), "D|s||0||C|s||0");
  EXPECT_EQ(singer_list(), "C|s||0");
  EXPECT_EQ(rotation(), "('D', ['C'])");
  EXPECT_EQ(sql("SELECT singer FROM queue WHERE state = 2 ORDER BY id"), "A\nB\n");

  engine.events().clear();
  EXPECT_EQ(ovc_queue_start(id_of("B")), 0);  // finished, not waiting
  EXPECT_EQ(engine.count(7), 0u);
}

// With use_queue at 0 the start itself works the same, even out of turn, but no list is left
// pending.
TEST_F(Queue, StartingWithoutSharingTheRotationQueuesNoSingerList) {
  ovc_set_setting("use_queue", "0");
  walk_ups({"A", "B", "C"});
  EXPECT_EQ(ovc_queue_start(id_of("C")), 1);
  EXPECT_EQ(pending(), "");
  EXPECT_EQ(rotation(), "('C', ['A', 'B'])");
}

TEST_F(Queue, RestoresToTheStageOrTheLine) {
  walk_ups({"A", "B", "C"});
  ASSERT_EQ(ovc_queue_next(), 1);                  // A sings
  // Removing takes C out of the line but keeps its row, so it can be restored below.
  ASSERT_EQ(ovc_queue_remove(id_of("C")), 1);      // C taken out
  EXPECT_EQ(ovc_queue_restore(id_of("B"), 0, 1), 0);  // still waiting
  EXPECT_EQ(ovc_queue_restore(777, 0, 1), 0);

  // Someone sings: back in line at the position, whatever as-now says.
  EXPECT_EQ(ovc_queue_restore(id_of("C"), 0, 1), 1);
  EXPECT_EQ(rotation(), "('A', ['C', 'B'])");
  ASSERT_EQ(ovc_queue_next(), 1);  // C sings, A finished
  // Only B is waiting, so position 5 lands at the end.
  EXPECT_EQ(ovc_queue_restore(id_of("A"), 5, 0), 1);
  EXPECT_EQ(rotation(), "('C', ['B', 'A'])");

  // Nobody sings: as-now puts the entry on stage.
  ASSERT_EQ(ovc_queue_clear_now(), 1);
  EXPECT_EQ(rotation(), "(None, ['B', 'A'])");
  EXPECT_EQ(ovc_queue_restore(id_of("C"), 0, 1), 1);
  EXPECT_EQ(rotation(), "('C', ['B', 'A'])");
  // The one singing can be brought back too: to the line when as-now is off.
  EXPECT_EQ(ovc_queue_restore(id_of("C"), 1, 0), 1);
  EXPECT_EQ(rotation(), "(None, ['B', 'C', 'A'])");
  EXPECT_EQ(waiting_positions(), "B|0\nC|1\nA|2\n");
}

TEST_F(Queue, SingerListTextAndQueueJson) {
  walk_ups({"A|B", "C", "Tab\tName", "Dot", "Guest"},
           {"/Karaoke/XY.cdg", "/m/Z.mp3", "/Karaoke/Only title.mp3", "/m/.mp3", "/m/AC\\DC.mp3"});
  add_service_request(8, "Ann", "C:\\Old\\Far.mp3");
  ASSERT_EQ(ovc_queue_add_request(8, -1), 1);
  const std::int64_t own = ovc_request_add_song("Own", "/m/Mine.kar", -1);
  ASSERT_EQ(ovc_queue_add_request(own, -1), 1);

  // A bar or tab in a name becomes a space, since bars separate the fields. The song is "artist -
  // title", the title alone, or for files not in the library the file name without folder and
  // extension, which is empty for /m/.mp3. Ann's request id 8 is shown; the DJ's own negative id
  // is left blank.
  EXPECT_EQ(singer_list(),
            "A B|X - Y||0||C|Z||0||Tab Name|T||200||Dot|||0||Guest|AC\\DC||0||Ann|Far|8|0||Own|Mine||0");
  ASSERT_EQ(ovc_queue_next(), 1);  // the one singing is not in the list
  EXPECT_EQ(singer_list().substr(0, 6), "C|Z||0");

  // Length not read yet: -1 in the JSON, 0 in the singer list.
  const std::string json = take(ovc_queue());
  EXPECT_TRUE(testkit::is_compact_json(json)) << json;
  // The JSON keeps the bar in the name; only the singer list replaces it.
  EXPECT_EQ(py_json(json, "(d['now']['singer'], d['now']['artist'], d['now']['title'], d['now']['len'], "
                          "d['now']['ftype'], d['now']['request_id'], d['now']['time'] > 0)"),
            "('A|B', 'X', 'Y', -1, 2, 0, True)");
  // A file not in the library has length 0 and type 0, unlike a known song whose length is unread,
  // which has -1.
  EXPECT_EQ(py_json(json, "[(e['file'], e['len'], e['ftype']) for e in d['waiting'] if e['singer'] == 'C']"),
            "[('/m/Z.mp3', 0, 0)]");
  // A DJ's own request brings no message or time of its own request.
  EXPECT_EQ(py_json(json, "[(e['request_id'] < 0, e['message']) for e in d['waiting'] if e['singer'] == 'Own']"),
            "[(True, '')]");
}

TEST_F(Queue, EveryChangeMarksTheSingerListForTheService) {
  ovc::App& a = ovc::app();
  walk_ups({"A"});
  // The unary plus turns both lambdas into plain function pointers, giving the list one element
  // type. The order matters: next puts A on stage, so clear_now has someone to clear.
  for (auto change : {+[] { return ovc_queue_next(); }, +[] { return ovc_queue_clear_now(); }}) {
    a.singers_dirty = false;
    EXPECT_EQ(change(), 1);
    EXPECT_TRUE(a.singers_dirty.load());
  }
}

TEST_F(Queue, TheWaitingOrderSurvivesARestart) {
  walk_ups({"A", "B", "C"});
  ASSERT_EQ(ovc_queue_move(id_of("C"), 0), 1);
  ASSERT_EQ(ovc_queue_next(), 1);  // C sings
  // The id is taken while C's row is there to be looked up, since finished entries are gone after
  // the restart.
  const std::int64_t c = id_of("C");
  ASSERT_EQ(ovc_queue_next(), 1);  // C finished, A sings
  ASSERT_TRUE(engine.restart());
  EXPECT_EQ(rotation(), "('A', ['B'])");
  EXPECT_EQ(ovc_queue_restore(c, 0, 0), 0);  // finished entries end with the session
}

// A COMMIT that finds a reader in the way fails and leaves the transaction
// open unless it is rolled back.
TEST_F(Queue, AFailedCommitChangesNothingAndLeavesNoTransactionOpen) {
  walk_ups({"A", "B", "C"});
  add_service_request(1, "R1", "/m/1.mp3");
  add_service_request(2, "R2", "/m/2.mp3");
  ovc::App& a = ovc::app();
  a.with_databases([&] {
    // With a rollback journal a commit needs the file to itself, so an open reader blocks it; in
    // WAL mode it would not. The zero timeout makes the commit fail at once instead of waiting for
    // the reader.
    ASSERT_EQ(sqlite3_exec(a.app_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(a.app_db, 0);
  });
  const std::string before = sql("SELECT id, state, pos FROM queue ORDER BY id");
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT id FROM queue", -1, &st, nullptr), SQLITE_OK);
  // The statement is left unfinished so that the lock lasts until it is finalized.
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);  // holds a shared lock

  engine.events().clear();
  EXPECT_EQ(ovc_queue_next(), 0);
  EXPECT_EQ(ovc_queue_start(id_of("C")), 0);
  EXPECT_EQ(ovc_queue_move(id_of("A"), 2), 0);
  EXPECT_EQ(ovc_queue_remove(id_of("B")), 0);
  EXPECT_EQ(ovc_queue_add_song("D", "/m/d.mp3", 0), 0);
  EXPECT_EQ(ovc_queue_add_request(2, 0), 0);
  EXPECT_EQ(ovc_request_move(2, 0), 0);
  EXPECT_EQ(engine.count(7), 0u);
  EXPECT_EQ(engine.count(4), 0u);
  // Autocommit is on only when no transaction is open, so this shows that each failed change was
  // rolled back.
  a.with_databases([&] { EXPECT_TRUE(sqlite3_get_autocommit(a.app_db)); });
  sqlite3_finalize(st);
  sqlite3_close(reader);

  EXPECT_EQ(sql("SELECT id, state, pos FROM queue ORDER BY id"), before);
  EXPECT_EQ(sql("SELECT id, done, pos FROM requests ORDER BY id"), "1|0|1.0\n2|0|2.0\n");
  // The failed start of C was out of turn and would have left a list here, so the pending text
  // must follow a successful commit.
  EXPECT_EQ(pending(), "");
  // The same call succeeds once the reader is gone, so the failures left the connection usable.
  EXPECT_EQ(ovc_queue_start(id_of("C")), 1);
  EXPECT_EQ(rotation(), "('C', ['A', 'B'])");
}

// Uses no fixture, so no engine runs. Next and remove return 0 here, although with a running
// engine they return 1 even when there is nothing to act on.
TEST(QueueStopped, AnswersEmptyAndChangesNothing) {
  EXPECT_EQ(take(ovc_queue()), "{\"now\":null,\"waiting\":[]}");
  EXPECT_EQ(ovc_queue_add_song("A", "/m/a.mp3", 0), 0);
  EXPECT_EQ(ovc_queue_next(), 0);
  EXPECT_EQ(ovc_queue_clear_now(), 0);
  EXPECT_EQ(ovc_queue_remove(1), 0);
}

}  // namespace
