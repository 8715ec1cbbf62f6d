// The DJ's actions on the requests list and the karaoke queue on a disk that
// fails: every read, write and sync of each action is made to fail in turn.
// An action that reports success must have stored its change, one that
// reports failure must have stored all of it or none, the lists it reports
// must be the lists stored, and the data folder must open cleanly afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>


#include <filesystem>
#include <functional>
#include <mutex>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/test_hooks.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "service/tunedeck_client.h"
#include "support/faulty_vfs.h"
#include "support/standin.h"

namespace fs = std::filesystem;
using testkit::FaultOp;
using testkit::take;

namespace {

// The outcome of the integrity check, then the stored lists as one text: open requests in order, done ones, the
// singer now and the waiting singers in order, with the ids.
std::string stored_lists(const std::string& db_path) {
  return testkit::sqlite_cli(
      db_path,
      "PRAGMA integrity_check;"
      "SELECT 'open', group_concat(id || ':' || name, ',') FROM (SELECT id, name FROM requests WHERE done = 0 "
      "ORDER BY pos, id);"
      "SELECT 'done', group_concat(id, ',') FROM (SELECT id FROM requests WHERE done = 1 ORDER BY id);"
      "SELECT 'now', group_concat(id || ':' || singer, ',') FROM queue WHERE state = 1;"
      "SELECT 'waiting', group_concat(id || ':' || singer, ',') FROM (SELECT id, singer FROM queue "
      "WHERE state = 0 ORDER BY pos, id);"
      "SELECT 'gone', group_concat(id, ',') FROM (SELECT id FROM queue WHERE state = 2 ORDER BY id);");
}

struct Action {
  const char* name;
  std::function<bool()> act;
  int event;  // the list event a success reports: 4 requests, 7 queue
};

// Ids in the seeded folder: requests -1..-4 added by the DJ (-4 done), queue
// entries 1 (request -4, singing), 2 and 3 waiting walk-ups.
const Action kActions[] = {
    {"request_add_song", [] { return ovc_request_add_song("Ann", "/m/a.mp3", 1) != 0; }, 4},
    {"request_done", [] { return ovc_request_done(-2) == 1; }, 4},
    {"request_restore", [] { return ovc_request_restore(-4) == 1; }, 4},
    {"request_move", [] { return ovc_request_move(-1, 3) == 1; }, 4},
    {"request_rename", [] { return ovc_request_rename(-3, "Bo") == 1; }, 4},
    {"queue_add_request", [] { return ovc_queue_add_request(-1, 0) == 1; }, 7},
    {"queue_add_song", [] { return ovc_queue_add_song("Cy", "/m/c.mp3", 1) == 1; }, 7},
    {"queue_move", [] { return ovc_queue_move(3, 0) == 1; }, 7},
    {"queue_rename", [] { return ovc_queue_rename(2, "Di") == 1; }, 7},
    {"queue_remove", [] { return ovc_queue_remove(2) == 1; }, 7},
    {"queue_next", [] { return ovc_queue_next() == 1; }, 7},
    {"queue_start", [] { return ovc_queue_start(3) == 1; }, 7},
    {"queue_restore", [] { return ovc_queue_restore(1, 0, 0) == 1; }, 7},
    {"queue_clear_now", [] { return ovc_queue_clear_now() == 1; }, 7},
};

class ListFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testkit::faulty_vfs_install(); }
  void SetUp() override {
#ifdef OVC_TEST_HOOKS
    // Hundreds of starts and shutdowns: the poll loop's tick is cut to match.
    ovc::test_hooks::LoopTiming timing;
    timing.second_ms = 5;
    ovc::test_hooks::set_loop_timing(timing);
#endif
    // Hundreds of starts, each with its syncs: in memory the walk stays quick.
    root = tmp.path();
    seed = root + "/seed";
    fs::create_directories(seed);
    testkit::RunningEngine e(seed);
    ASSERT_EQ(e.start_result(), 1);
    ASSERT_EQ(ovc_request_add_song("R1", "/m/1.mp3", -1), -1);
    ASSERT_EQ(ovc_request_add_song("R2", "/m/2.mp3", -1), -2);
    ASSERT_EQ(ovc_request_add_song("R3", "/m/3.mp3", -1), -3);
    ASSERT_EQ(ovc_request_add_song("R4", "/m/4.mp3", -1), -4);
    ASSERT_EQ(ovc_queue_add_request(-4, -1), 1);
    ASSERT_EQ(ovc_queue_add_song("W2", "/m/w2.mp3", -1), 1);
    ASSERT_EQ(ovc_queue_add_song("W3", "/m/w3.mp3", -1), 1);
    ASSERT_EQ(ovc_queue_next(), 1);
  }
  void TearDown() override {
    testkit::faulty_vfs_disarm();
#ifdef OVC_TEST_HOOKS
    ovc::test_hooks::clear_loop_timing();
#endif
  }

  // A data folder as the seed (or another folder) left it.
  std::string fresh(const std::string& name, const std::string& from = "") {
    const std::string d = root + "/" + name;
    fs::remove_all(d);
    fs::copy(from.empty() ? seed : from, d, fs::copy_options::recursive);
    fs::remove(d + "/in-use.lock");
    return d;
  }

  testkit::MemoryDir tmp;
  std::string root;
  std::string seed;
};

TEST_F(ListFaults, AnActionOnAFailingDiskReportsOnlyWhatItStored) {
  // A start clears finished queue entries, so the state to compare with is
  // the one after a start.
  std::string before;
  {
    const std::string d = fresh("before");
    testkit::RunningEngine e(d);
    ASSERT_EQ(e.start_result(), 1);
    e.shutdown();
    before = stored_lists(d + "/ovc.db");
  }
  ASSERT_NE(before.find("open|-1:R1,-2:R2,-3:R3"), std::string::npos) << before;
  int walked = 0;
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.name);
    // The action on a sound disk: its result and how many operations it makes.
    std::string after;
    int64_t counts[3];
    {
      const std::string d = fresh("clean");
      testkit::RunningEngine e(d);
      ASSERT_EQ(e.start_result(), 1);
      testkit::faulty_vfs_reset_counts();
      ASSERT_TRUE(a.act());
      counts[0] = testkit::faulty_vfs_count(FaultOp::read);
      counts[1] = testkit::faulty_vfs_count(FaultOp::write);
      counts[2] = testkit::faulty_vfs_count(FaultOp::sync);
      e.shutdown();
      after = stored_lists(d + "/ovc.db");
      ASSERT_NE(after, before);
    }
    const FaultOp ops[] = {FaultOp::read, FaultOp::write, FaultOp::sync};
    for (int k = 0; k < 3; ++k) {
      // A full disk shows in writes; reads and syncs fail with I/O errors.
      for (int error : {SQLITE_IOERR, SQLITE_FULL}) {
        if (error == SQLITE_FULL && ops[k] != FaultOp::write) continue;
        for (int64_t n = 1; n <= counts[k] + 1; ++n) {
          SCOPED_TRACE("op " + std::to_string(k) + " error " + std::to_string(error) + " at " + std::to_string(n));
          const std::string d = fresh("faulty");
          bool ok = false;
          {
            testkit::RunningEngine e(d);
            ASSERT_EQ(e.start_result(), 1);
            e.events().clear();
            testkit::faulty_vfs_arm(ops[k], n, error, /*sticky=*/error == SQLITE_FULL);
            ok = a.act();
            testkit::faulty_vfs_disarm();
            // Whatever a list event said is what the engine lists now.
            const std::string requests = take(ovc_requests());
            const std::string queue = take(ovc_queue());
            for (const auto& [code, json] : e.events().all()) {
              if (code == 4) {
                EXPECT_EQ(json, requests) << "event 4 of a list not stored";
              }
              if (code == 7) {
                EXPECT_EQ(json, queue) << "event 7 of a queue not stored";
              }
              if (!ok) {
                EXPECT_NE(code, a.event) << "a failed action reported a change";
              }
            }
          }
          ++walked;
          const std::string stored = stored_lists(d + "/ovc.db");
          ASSERT_TRUE(stored.starts_with("ok\n")) << stored;
          if (ok) {
            EXPECT_EQ(stored, after) << "reported done but not stored";
          } else {
            EXPECT_TRUE(stored == before || stored == after) << "half stored:\n" << stored;
            // The data folder opens again and lists what was stored.
            testkit::RunningEngine again(d);
            ASSERT_EQ(again.start_result(), 1);
          }
        }
      }
    }
  }
  RecordProperty("walked", walked);
}

// One statement of an action, its reads from the disk failed one by one: the
// action reports failure and the lists, as listed and as stored, stay as they
// were (also when SQLite rolled the transaction back on its own). The lists
// span several pages, so a statement that follows the action's first change
// still has pages to read.
TEST_F(ListFaults, AnActionWhoseReadFailsChangesNothing) {
  struct Read {
    const char* name;
    std::function<bool()> act;
    int event;
    const char* statement;  // the start of the statement's text
  };
  constexpr char kQueueOrder[] = "SELECT id FROM queue WHERE state = ?";
  constexpr char kRequestOrder[] = "SELECT id FROM requests WHERE done = 0";
  constexpr char kFinishSinger[] = "UPDATE queue SET state = 2 WHERE state = 1";
  constexpr char kStartSinger[] = "UPDATE queue SET state = ? WHERE id";
  const Read reads[] = {
      {"restore: whether another singer is on", [] { return ovc_queue_restore(1, 0, 1) == 1; }, 7,
       "SELECT 1 FROM queue WHERE state = 1"},
      {"restore: the order", [] { return ovc_queue_restore(1, 0, 0) == 1; }, 7, kQueueOrder},
      {"next: the order", [] { return ovc_queue_next() == 1; }, 7, kQueueOrder},
      {"remove: the order", [] { return ovc_queue_remove(2) == 1; }, 7, kQueueOrder},
      {"add a song: the order", [] { return ovc_queue_add_song("Cy", "/m/c.mp3", 1) == 1; }, 7, kQueueOrder},
      {"queue a request: the order", [] { return ovc_queue_add_request(-1, 0) == 1; }, 7, kQueueOrder},
      {"queue a request: marking it done", [] { return ovc_queue_add_request(-1, 0) == 1; }, 7,
       "UPDATE requests SET done"},
      {"next: the singer finishing", [] { return ovc_queue_next() == 1; }, 7, kFinishSinger},
      {"next: the next singer starting", [] { return ovc_queue_next() == 1; }, 7, kStartSinger},
      {"start: the singer finishing", [] { return ovc_queue_start(3) == 1; }, 7, kFinishSinger},
      {"start: the singer starting", [] { return ovc_queue_start(3) == 1; }, 7, kStartSinger},
      {"restore: its state", [] { return ovc_queue_restore(1, 0, 0) == 1; }, 7, kStartSinger},
      {"remove: taking it out", [] { return ovc_queue_remove(2) == 1; }, 7,
       "UPDATE queue SET state = 2 WHERE id"},
      {"move: the order", [] { return ovc_queue_move(3, 0) == 1; }, 7, kQueueOrder},
      {"start: the order", [] { return ovc_queue_start(3) == 1; }, 7, kQueueOrder},
      {"add a request: the lowest id", [] { return ovc_request_add_song("Ann", "/m/a.mp3", 1) != 0; }, 4,
       "SELECT MIN(MIN(id), 0) - 1 FROM requests"},
      {"add a request: the order", [] { return ovc_request_add_song("Ann", "/m/a.mp3", 1) != 0; }, 4,
       kRequestOrder},
      {"move a request: the order", [] { return ovc_request_move(-1, 3) == 1; }, 4, kRequestOrder},
  };
  auto app_db = [] { return ovc::app().with_databases([] { return ovc::app().app_db; }); };

  // The seed with long lists: names long enough that each list takes pages.
  const std::string padded = fresh("padded");
  {
    testkit::RunningEngine e(padded);
    ASSERT_EQ(e.start_result(), 1);
    const std::string pad(300, 'p');
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(ovc_queue_add_song((pad + std::to_string(i)).c_str(), "/m/p.mp3", -1), 1);
      ASSERT_LT(ovc_request_add_song((pad + std::to_string(i)).c_str(), "/m/p.mp3", -1), 0);
    }
  }
  std::string before;
  {
    const std::string d = fresh("before", padded);
    testkit::RunningEngine e(d);
    ASSERT_EQ(e.start_result(), 1);
    e.shutdown();
    before = stored_lists(d + "/ovc.db");
  }
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    int64_t count = 0;
    {
      const std::string d = fresh("clean", padded);
      testkit::RunningEngine e(d);
      ASSERT_EQ(e.start_result(), 1);
      testkit::faulty_vfs_watch(app_db(), r.statement);
      testkit::faulty_vfs_reset_counts();
      ASSERT_TRUE(r.act());
      count = testkit::faulty_vfs_count(FaultOp::read);
      testkit::faulty_vfs_unwatch();
    }
    ASSERT_GT(count, 0) << "the read never reached the disk";
    for (int64_t n = 1; n <= count; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(count));
      const std::string d = fresh("faulty", padded);
      {
        testkit::RunningEngine e(d);
        ASSERT_EQ(e.start_result(), 1);
        const std::string requests = take(ovc_requests());
        const std::string queue = take(ovc_queue());
        e.events().clear();
        testkit::faulty_vfs_watch(app_db(), r.statement);
        testkit::faulty_vfs_arm(FaultOp::read, n, SQLITE_IOERR);
        const bool ok = r.act();
        const bool fired = testkit::faulty_vfs_fired();
        testkit::faulty_vfs_disarm();
        testkit::faulty_vfs_unwatch();
        ASSERT_TRUE(fired);
        EXPECT_FALSE(ok) << "reported done on a list it could not read";
        EXPECT_EQ(e.events().of(r.event).size(), 0u) << "a failed action reported a change";
        // The lists are long: only whether they changed is told.
        EXPECT_TRUE(take(ovc_requests()) == requests) << "the requests listed changed";
        EXPECT_TRUE(take(ovc_queue()) == queue) << "the queue listed changed";
      }
      EXPECT_TRUE(stored_lists(d + "/ovc.db") == before) << "the stored lists changed";
    }
  }
}

// Every read of every statement of each action, with the pages of each
// statement read from the disk afresh (as after other programs wrote): a
// failed action stored nothing and listed nothing, a successful one stored
// all of its change.
TEST_F(ListFaults, AnActionWhoseReadsFailFromColdPagesStoresAllOrNothing) {
  auto app_db = [] { return ovc::app().with_databases([] { return ovc::app().app_db; }); };
  std::string before;
  {
    const std::string d = fresh("before");
    testkit::RunningEngine e(d);
    ASSERT_EQ(e.start_result(), 1);
    e.shutdown();
    before = stored_lists(d + "/ovc.db");
  }
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.name);
    std::string after;
    int64_t reads = 0;
    {
      const std::string d = fresh("clean");
      testkit::RunningEngine e(d);
      ASSERT_EQ(e.start_result(), 1);
      testkit::faulty_vfs_watch(app_db(), "");
      testkit::faulty_vfs_reset_counts();
      ASSERT_TRUE(a.act());
      reads = testkit::faulty_vfs_count(FaultOp::read);
      testkit::faulty_vfs_unwatch();
      e.shutdown();
      after = stored_lists(d + "/ovc.db");
    }
    ASSERT_GT(reads, 0);
    for (int64_t n = 1; n <= reads; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
      const std::string d = fresh("faulty");
      bool ok = false;
      {
        testkit::RunningEngine e(d);
        ASSERT_EQ(e.start_result(), 1);
        e.events().clear();
        testkit::faulty_vfs_watch(app_db(), "");
        testkit::faulty_vfs_arm(FaultOp::read, n, SQLITE_IOERR);
        ok = a.act();
        testkit::faulty_vfs_disarm();
        testkit::faulty_vfs_unwatch();
        if (!ok) {
          EXPECT_EQ(e.events().of(a.event).size(), 0u) << "a failed action reported a change";
        }
      }
      const std::string stored = stored_lists(d + "/ovc.db");
      EXPECT_EQ(stored, ok ? after : before) << (ok ? "reported done but not stored" : "failed but stored");
    }
  }
}

// A burst of guests' requests on a failing disk: the service is asked to
// delete a request only once it is stored, and the event lists what is.
TEST_F(ListFaults, ABurstOnAFailingDiskTakesOffTheServiceOnlyWhatItStored) {
  if (!testkit::Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  testkit::Standin service;
  ASSERT_TRUE(service.running());
  service.add_account("dj", "pw", "mydj");
  ovc::TunedeckClient client(true);
  const ovc::LoginResult login = client.login("dj", "pw", "faults");
  ASSERT_EQ(login.code, 0) << login.message;
  client.use_session({login.token, login.base, login.name});

  // 7 is new with a song, 8 new with a message, 9 a picture alone (never
  // stored); 1 is already known.
  ovc::RequestList burst;
  for (int64_t id : {7, 8, 9, 1}) {
    ovc::GuestRequest r;
    r.id = id;
    r.time = 1700000000;
    r.name = "Guest " + std::to_string(id);
    r.guest_id = "g" + std::to_string(id);
    if (id == 7) r.selfie = "Music/Song.mp3";
    if (id == 8) r.message = "hello";
    if (id == 9) r.selfie = "https://pictures.tunedeck.test/9.jpg";
    burst.requests.push_back(r);
  }
  {
    // The seed with request 1 stored as the service's.
    testkit::RunningEngine e(seed);
    ovc::RequestList one;
    one.requests.push_back(burst.requests.back());
    ovc::app().handle_requests(client, one);
  }

  auto deleted = [&] {
    std::set<std::string> ids;
    for (const auto& r : service.records())
      if (r.field("action") == "deleterequest") ids.insert(r.field("rid"));
    return ids;
  };
  int64_t counts[3];
  {
    const std::string d = fresh("clean");
    testkit::RunningEngine e(d);
    testkit::pretend_signed_in(login.token);
    service.clear_records();
    testkit::faulty_vfs_reset_counts();
    ovc::app().handle_requests(client, burst);
    counts[0] = testkit::faulty_vfs_count(FaultOp::read);
    counts[1] = testkit::faulty_vfs_count(FaultOp::write);
    counts[2] = testkit::faulty_vfs_count(FaultOp::sync);
    EXPECT_EQ(deleted(), (std::set<std::string>{"1", "7", "8", "9"}));
  }
  const FaultOp ops[] = {FaultOp::read, FaultOp::write, FaultOp::sync};
  for (int k = 0; k < 3; ++k) {
    for (int error : {SQLITE_IOERR, SQLITE_FULL}) {
      if (error == SQLITE_FULL && ops[k] != FaultOp::write) continue;
      for (int64_t n = 1; n <= counts[k] + 1; ++n) {
        SCOPED_TRACE("op " + std::to_string(k) + " error " + std::to_string(error) + " at " + std::to_string(n));
        const std::string d = fresh("faulty");
        {
          testkit::RunningEngine e(d);
          ASSERT_EQ(e.start_result(), 1);
          testkit::pretend_signed_in(login.token);
          e.events().clear();
          service.clear_records();
          testkit::faulty_vfs_arm(ops[k], n, error, error == SQLITE_FULL);
          ovc::app().handle_requests(client, burst);
          testkit::faulty_vfs_disarm();
          const std::string requests = take(ovc_requests());
          for (const std::string& json : e.events().of(4)) EXPECT_EQ(json, requests) << "event 4 of a list not stored";
          testkit::pretend_signed_out();
        }
        const std::string stored = testkit::sqlite_cli(
            d + "/ovc.db", "PRAGMA integrity_check; SELECT group_concat(id, ',') FROM (SELECT id FROM requests "
                           "WHERE id > 0 ORDER BY id);");
        ASSERT_TRUE(stored.starts_with("ok\n")) << stored;
        std::string ids = "," + stored.substr(3);
        ids.back() = ',';
        for (const std::string& id : deleted()) {
          if (id == "9") continue;  // a picture alone is only fetched
          EXPECT_NE(ids.find("," + id + ","), std::string::npos)
              << "the service was told to let go of request " << id << " that is not stored: " << stored;
        }
      }
    }
  }
}

}  // namespace
