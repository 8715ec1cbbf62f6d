// Guests' pictures fetched from the stand-in's picture paths by the running
// engine: which address is tried, what is stored, what is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/webp_png.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::Standin;

namespace {

std::string picture(const std::string& name) { return testkit::slurp(testkit::fixture("pictures", name)); }

// Gives the exact bytes expected on disk after a WebP fixture is stored, since the tests compare
// whole files. A failed conversion is only recorded as a test failure, and the caller still gets a
// string.
std::string png_of(const std::string& webp_fixture) {
  std::string png;
  EXPECT_TRUE(ovc::webp_to_png(picture(webp_fixture), png, 1024));
  return png;
}

struct stat stat_of(const std::string& path) {
  // Zero-initialised so that the fields have defined values even when the call below fails, as its
  // result isn't looked at.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

class Avatars : public testkit::StandinSuite {
 protected:
  Avatars() : StandinSuite(false) {}

  void SetUp() override {
    StandinSuite::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before an engine is started.
    if (IsSkipped() || HasFatalFailure()) return;
    engine = std::make_unique<testkit::RunningEngine>();
    ASSERT_EQ(engine->start_result(), 1);
    {
      // The engine outlives each test; jobs left by an earlier one go.
      app().with_picture_queue([&] {
        app().avatar_jobs.clear();
        app().avatar_changed = false;
      });
    }
    testkit::pretend_signed_in();
  }

  void TearDown() override {
    testkit::pretend_signed_out();
    // gtest calls TearDown after a skipped or failed SetUp too. The pointer may then still be
    // null, and reset() accepts that.
    engine.reset();
  }

  ovc::App& app() { return ovc::app(); }
  testkit::EventLog& events() { return engine->events(); }
  std::string db() { return engine->data_dir() + "/ovc.db"; }

  // The pictures' address under the signed-in page "dj".
  static std::string address(const std::string& rest) { return "/profiles/dj/" + rest; }
  void serve(const std::string& rest, const std::string& bytes) { standin->serve(address(rest), bytes); }

  // Keeps the order of the requests, so a test can tell .webp before .png from the reverse.
  std::vector<std::string> fetched_paths() {
    std::vector<std::string> out;
    for (const auto& r : standin->records()) out.push_back(r.path);
    return out;
  }

  // Queues the jobs in one go, so they form one burst.
  void burst(const std::vector<ovc::App::AvatarJob>& jobs) {
    // All jobs go in within one with_picture_queue() call and the wake-up follows, so the worker
    // is woken to a complete list.
    app().with_picture_queue([&] { for (const auto& j : jobs) app().avatar_jobs.push_back(j); });
    app().avatar_cv.notify_one();
  }

  // Events 4 and 7 arrive together once a burst that stored something ends.
  bool wait_reported(size_t times = 1) {
    // Counts everything since the event log was last cleared, not since this call. With times = 1,
    // a report that arrived earlier satisfies it at once.
    return events().wait_for([&](const auto& evs) {
      size_t four = 0, seven = 0;
      for (const auto& [c, j] : evs) {
        four += c == 4;
        seven += c == 7;
      }
      return four >= times && seven >= times;
    });
  }

  // A job behind everything queued so far that stores a picture: once it is
  // reported, the jobs before it are done.
  void drain(const std::string& guest) {
    serve(guest + "-drain" + guest + ".webp", picture("alpha.webp"));
    app().avatar_request(guest, "Drain" + guest, true);
    // A report alone could belong to an earlier job, so the marker's own row is awaited first.
    // That needs a guest not drained before in the same test: an old row would end the wait
    // immediately, which is why callers use z0 and then z1.
    ASSERT_TRUE(testkit::eventually([&] {
      return testkit::sqlite_cli(db(), "SELECT guest_id FROM avatars WHERE name = 'drain" + guest + "'") == guest + "\n";
    }));
    ASSERT_TRUE(wait_reported(1));
  }

  std::unique_ptr<testkit::RunningEngine> engine;
};


TEST(AvatarNames, EscapeForFileNamesAndAddresses) {
  EXPECT_EQ(ovc::pct("Table 7's"), "Table%207%27s");
  EXPECT_EQ(ovc::pct("a-b.c_d~e/f?g"), "a-b.c_d~e%2Ff%3Fg");
  EXPECT_EQ(ovc::pct("\xc3\xa9"), "%C3%A9");
  ovc::App& a = ovc::app();
  // avatar_path() builds on data_dir of the process-wide App, so the real value is put back at the
  // end for later tests.
  const std::string keep = a.data_dir;
  a.data_dir = "/data";
  // File names are lowercased, a space becomes an underscore, and other special bytes become a
  // tilde with two hex digits: the apostrophe is 0x27, hence table_7~27s. The dot is escaped as
  // well (~2e), while the dash stays.
  EXPECT_EQ(a.avatar_path("Table 7's"), "/data/avatars/table_7~27s.png");
  EXPECT_EQ(a.avatar_path("Ann-B.Smith"), "/data/avatars/ann-b~2esmith.png");
  // Only the ASCII letters are lowercased. The two bytes of the accented capital are escaped as
  // they are, giving ~c3~89.
  EXPECT_EQ(a.avatar_path("\xc3\x89MILE"), "/data/avatars/~c3~89mile.png");
  // An empty name and a name without a picture both give an empty JSON string, not null.
  EXPECT_EQ(a.avatar_json(""), "\"\"");
  EXPECT_EQ(a.avatar_json("Nobody Here"), "\"\"");
  a.data_dir = keep;
}

TEST_F(Avatars, TriesWebpFirstThenPng) {
  const std::string png = picture("src_alpha.png");
  // In w3 and w4 a .webp is delivered but can't be used, so the .png must be asked for just as
  // when no .webp exists (w2). In w1 both are served and the .png must not be requested at all.
  struct Case {
    const char* guest;
    const char* webp;  // fixture served at .webp, or none
    bool png;          // src_alpha.png served at .png
    std::string stored;
    std::vector<std::string> asked;
  } cases[] = {
      {"w1", "alpha.webp", true, png_of("alpha.webp"), {"w1-ann.webp"}},
      {"w2", nullptr, true, png, {"w2-ann.webp", "w2-ann.png"}},
      {"w3", "1025x10.webp", true, png, {"w3-ann.webp", "w3-ann.png"}},
      {"w4", "truncated.webp", true, png, {"w4-ann.webp", "w4-ann.png"}},
      {"w5", nullptr, false, "", {"w5-ann.webp", "w5-ann.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guest);
    // The list of paths is compared whole below, and drain() would accept a report left over from
    // the previous case, so both records start empty.
    standin->command("reset");
    events().clear();
    const std::string guest = c.guest;
    if (c.webp) serve(guest + "-ann.webp", picture(c.webp));
    if (c.png) serve(guest + "-ann.png", png);
    // Not a PNG: a body without the signature is never stored.
    if (!c.png) serve(guest + "-ann.png", "GIF89a not a png");
    // The file name depends on the singer's name and not on the guest, so all the cases share one
    // path. Without the unlink, w5 would find the picture stored for w4.
    const std::string path = app().avatar_path("Ann");
    ::unlink(path.c_str());
    app().avatar_request(guest, "Ann", true);
    drain(guest);
    std::vector<std::string> asked;
    for (const std::string& rest : c.asked) asked.push_back(address(rest));
    // The marker job from drain() is fetched last and shows up in the record too.
    asked.push_back(address(guest + "-drain" + guest + ".webp"));
    EXPECT_EQ(fetched_paths(), asked);
    EXPECT_EQ(testkit::slurp(path), c.stored);
    // The row for ann is also shared. w5 stores nothing, so the row must still name w4, the last
    // guest whose picture was kept.
    EXPECT_EQ(testkit::sqlite_cli(db(), "SELECT guest_id FROM avatars WHERE name = 'ann'"),
              c.stored.empty() ? "w4\n" : guest + "\n");
  }
}

TEST_F(Avatars, ReportsNewPicturesWithTheListsAndLeavesUnchangedOnesAlone) {
  // The same singer is put on both lists, so that event 4 and event 7 each have an entry that must
  // carry the new picture.
  testkit::sqlite_cli(db(),
                      "INSERT INTO requests (id, time, guest_id, name, file, key, message, selfie, received, done, pos) "
                      "VALUES (1, 1700000000, 'g1', 'Table 7''s', 'x.mp3', 0, '', '', 0, 0, 1);"
                      "INSERT INTO queue (pos, state, singer, guest_id, request_id, file, key, added) "
                      "VALUES (1, 0, 'Table 7''s', 'g1', 0, 'y.mp3', 0, 1700000000);");
  serve("g1-table%207%27s.webp", picture("alpha.webp"));
  app().avatar_request("g1", "Table 7's", false);
  ASSERT_TRUE(wait_reported());
  const std::string path = engine->data_dir() + "/avatars/table_7~27s.png";
  EXPECT_EQ(testkit::slurp(path), png_of("alpha.webp"));
  EXPECT_EQ(fetched_paths(), std::vector<std::string>{address("g1-table%207%27s.webp")});
  const struct stat st = stat_of(path);
  // The version in the address is the file's modification time in nanoseconds: 1700000000 s and 5
  // ns give 1700000000000000005. A rewritten file thus gets a new address.
  const std::string avatar = path + "?v=" + std::to_string(uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec));
  EXPECT_EQ(testkit::py_json(events().of(4).back(), "d[0]['avatar']"), testkit::py_json("\"" + avatar + "\""));
  EXPECT_EQ(testkit::py_json(events().of(7).back(), "d['waiting'][0]['avatar']"), testkit::py_json("\"" + avatar + "\""));
  EXPECT_EQ(testkit::py_json(testkit::take(ovc_requests()), "d[0]['avatar']"), testkit::py_json("\"" + avatar + "\""));

  // The same guest and name again, in other letters: nothing is queued.
  app().avatar_request("g1", "TABLE 7'S", false);
  // Forced with identical bytes: fetched again and recorded, not rewritten.
  testkit::sqlite_cli(db(), "UPDATE avatars SET fetched = 0");
  app().avatar_request("g1", "table 7's", true);
  ASSERT_TRUE(testkit::eventually([&] { return testkit::sqlite_cli(db(), "SELECT fetched > 0 FROM avatars WHERE name = 'table 7''s'") == "1\n"; }));
  // One fetch from the start and one from the forced request. A third would mean that TABLE 7'S
  // was taken for a different name.
  EXPECT_EQ(fetched_paths().size(), 2u);
  const struct stat again = stat_of(path);
  // An unchanged modification time shows that the file wasn't rewritten, and so that its address
  // with ?v= still holds.
  EXPECT_EQ(again.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
  EXPECT_EQ(again.st_mtim.tv_sec, st.st_mtim.tv_sec);
  // Absence can't be awaited, so a surplus report gets a moment to arrive before the counts are
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events().of(4).size(), 1u);
  EXPECT_EQ(events().of(7).size(), 1u);
}

TEST_F(Avatars, AFileOnDiskFromTheSameGuestIsNotFetchedUnlessForced) {
  serve("h1-bo.webp", picture("alpha.webp"));
  app().avatar_request("h1", "Bo", false);
  ASSERT_TRUE(wait_reported());
  // Another guest of the same name is fetched; the first one again is not.
  app().with_picture_queue([&] { app().avatar_seen.clear(); });
  // Drops the record of h1's first fetch, so that the list below holds only what was asked after
  // avatar_seen was emptied. With that memory gone, only the stored picture can keep h1 from being
  // fetched again.
  standin->clear_records();
  app().avatar_request("h1", "Bo", false);
  app().avatar_request("h2", "Bo", false);
  drain("h3");
  EXPECT_EQ(fetched_paths(), (std::vector<std::string>{address("h2-bo.webp"), address("h2-bo.png"),
                                                       address("h3-drainh3.webp")}));
}

TEST_F(Avatars, ABurstIsReportedOnceAfterItsLastPicture) {
  std::vector<ovc::App::AvatarJob> jobs;
  for (int i = 0; i < 10; ++i) {
    const std::string guest = "b" + std::to_string(i);
    serve(guest + "-singer" + std::to_string(i) + ".webp", picture(i % 2 ? "alpha.webp" : "lossy.webp"));
    jobs.push_back({guest, "Singer" + std::to_string(i), true});
  }
  burst(jobs);
  ASSERT_TRUE(wait_reported());
  // Checked right after the first report: all ten rows must already be there, so the report can't
  // have come after an early picture of the burst.
  EXPECT_EQ(testkit::sqlite_cli(db(), "SELECT count(*) FROM avatars"), "10\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(events().of(4).size(), 1u);
  EXPECT_EQ(events().of(7).size(), 1u);
}

// The picture of an earlier job of the burst is reported even when the last
// job is dropped because nobody is signed in any more.
TEST_F(Avatars, AJobDroppedForWantOfASessionStillEndsTheBurst) {
  testkit::pretend_signed_out();
  // Empties the page address and name as well, so that no session data is left to build a picture
  // address from.
  app().with_session_state([&] {
    app().session.base.clear();
    app().session.name.clear();
  });
  app().with_picture_queue([&] { app().avatar_changed = true; });
  serve("d1-cy.webp", picture("alpha.webp"));
  app().avatar_request("d1", "Cy", true);
  ASSERT_TRUE(wait_reported());
  // The job is dropped before any address is tried, although a picture is being served for it.
  EXPECT_TRUE(fetched_paths().empty());
  EXPECT_EQ(testkit::sqlite_cli(db(), "SELECT count(*) FROM avatars"), "0\n");
}

TEST_F(Avatars, RefreshAllForcesEveryGuestOnTheLists) {
  // Expected to be asked for: r1 (open request), q1 (state 0) and q2 (state 1). Left out are the
  // done request, the one without a guest id, the [OVC Message] entry and the queue row in state
  // 2.
  testkit::sqlite_cli(db(),
                      "INSERT INTO requests (id, guest_id, name, done) VALUES (1, 'r1', 'Open', 0), "
                      "(2, 'r2', 'Done', 1), (3, '', 'No Guest', 0), (4, 'r4', '[OVC Message]', 0);"
                      "INSERT INTO queue (pos, state, singer, guest_id) VALUES (1, 0, 'Waiting', 'q1'), "
                      "(2, 1, 'Singing', 'q2'), (3, 2, 'Sung', 'q3');");
  app().avatar_request("r1", "Open", false);  // already seen: the refresh still asks
  // Makes sure r1's ordinary request is over before the record is cleared. Otherwise its fetches
  // could land among those of the refresh.
  drain("z0");
  standin->clear_records();
  app().avatar_refresh_all();
  drain("z1");
  std::vector<std::string> paths = fetched_paths();
  // Sorted because the test doesn't fix the order in which the guests are visited. No pictures are
  // served for them, so each appears with both endings, and .png sorts before .webp.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{address("q1-waiting.png"), address("q1-waiting.webp"),
                                             address("q2-singing.png"), address("q2-singing.webp"),
                                             address("r1-open.png"), address("r1-open.webp"),
                                             address("z1-drainz1.webp")}));
}

}  // namespace
