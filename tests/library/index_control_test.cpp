// Index passes inside the running engine: starting, restarting, pausing,
// messages, reading again after a reader update, and relocation of folders
// that moved to another drive.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/app.h"
#include "foundation/test_hooks.h"
#include "foundation/volumes.h"
#include "library/songdb.h"
#include "ovc.h"
#include "support/engine_harness.h"

namespace fs = std::filesystem;
using testkit::RunningEngine;
using testkit::take;

namespace {

using testkit::make_sized_file;
// A lambda supplies the default size, so most tests can give a path alone.
constexpr auto make_file = [](const std::string& path, size_t size = 4096) { make_sized_file(path, size); };

// Counts finished passes when given events of kind 3 and finished scans when given kind 2.
// Progress events don't contain this text and aren't counted.
int count_done(const std::vector<std::string>& events) {
  int n = 0;
  for (const auto& e : events)
    if (e.find("\"done\":true") != std::string::npos) ++n;
  return n;
}

// Each test makes its own RunningEngine as a local, so the engine is gone before TearDown signs
// out and before tmp removes the folders. Signing out there keeps one test's pretended sign-in
// from reaching the next.
class IndexControl : public ::testing::Test {
 protected:
  void SetUp() override {
    music = tmp.path() + "/Music";
    // Five songs are the base that the expected totals below rest on, such as "total":5.
    for (int i = 0; i < 5; ++i) make_file(music + "/Artist " + std::to_string(i) + " - Song.mp3");
  }
  void TearDown() override { testkit::pretend_signed_out(); }

  // The auto loop would otherwise add passes of its own once the DJ is signed
  // in, and these tests count passes.
  static void no_automatic_passes() { ovc_set_setting("auto_update", "0"); }

  bool idle() {
    return !ovc::app().indexing.load();
  }
  // The worker has ended and its last state event has gone out.
  bool settled(testkit::EventLog& events) {
    // The flag alone isn't enough for a test that reads the state events: it can drop before the
    // closing event has arrived.
    if (!idle()) return false;
    const auto states = events.of(1);
    return !states.empty() && states.back().find("\"indexing\":false") != std::string::npos;
  }

  testkit::TempDir tmp;
  std::string music;
};

// Two refusals in turn: first nobody is signed in, then someone is but the session has the too_old
// problem. Both must return 0, and no scan event may have gone out by the end.
TEST_F(IndexControl, NothingStartsWhileSignedOutOrTooOld) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", music.c_str());
  EXPECT_EQ(ovc_index_start(0), 0);
  testkit::pretend_signed_in();
  {
    auto& a = ovc::app();
    a.with_session_state([&] { a.problem = ovc::Problem::too_old; });
  }
  EXPECT_EQ(ovc_index_start(0), 0);
  EXPECT_TRUE(e.events().of(2).empty());
}

TEST_F(IndexControl, APassScansThenReadsAndReports) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  // A drive mounted where many systems put them is a music folder like any
  // other: it is walked (here: missing), not refused.
  const std::string drive = "/run/media/ovc-nobody/Drive/Music";
  // The setting holds one folder per line. This text mixes a \r\n ending, an empty line, a system
  // folder and two missing folders, so a single pass shows that the first two do no harm and the
  // other three each bring a message.
  ovc_set_setting("folders", (music + "\r\n\n/usr/share\n" + tmp.path() + "/offline\n" + drive).c_str());
  testkit::pretend_signed_in();
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(e.events().wait_for_text(3, "\"done\":true"));
  // Waits for settled() and not just idle(), because the state events are examined at the end of
  // the test.
  ASSERT_TRUE(testkit::eventually([&] { return settled(e.events()); }));

  const auto scans = e.events().of(2);
  ASSERT_FALSE(scans.empty());
  EXPECT_EQ(scans.back(), "{\"auto\":false,\"done\":true,\"folder\":\"\",\"music\":5,\"karaoke\":0,\"video\":0}");
  EXPECT_EQ(e.events().of(3).back(), "{\"auto\":false,\"done\":true,\"remaining\":0,\"total\":5,\"eta\":-1}");

  const auto messages = e.events().of(6);
  // The messages come in the order of the folders in the setting, which the fixed indexes below
  // rely on.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "{\"message\":\"Skipped /usr/share: That's a system folder, not music.\"}");
  EXPECT_EQ(messages[1], "{\"message\":\"Folder not found (drive offline?): " + tmp.path() + "/offline\"}");
  EXPECT_EQ(messages[2], "{\"message\":\"Folder not found (drive offline?): " + drive + "\"}");

  // Zero-filled files cannot be measured: every song is unreadable.
  EXPECT_EQ(take(ovc_library()),
            "{\"total\":5,\"readable\":0,\"unreadable\":5,\"pending\":0,\"music\":0,\"karaoke\":0,\"video\":0}");

  // A state event when the worker started and one when it ended.
  bool saw_indexing = false;
  for (const auto& s : e.events().of(1))
    if (s.find("\"indexing\":true") != std::string::npos) saw_indexing = true;
  EXPECT_TRUE(saw_indexing);
}

TEST_F(IndexControl, AutomaticPassesSayNothingOfMissingFolders) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", (music + "\n" + tmp.path() + "/offline").c_str());
  testkit::pretend_signed_in();
  // The second argument makes the pass an automatic one, which the scan events then show as
  // "auto":true. The C call used elsewhere gives "auto":false.
  ASSERT_TRUE(ovc::app().index_start(false, true));
  ASSERT_TRUE(e.events().wait_for_text(3, "\"done\":true"));
  ASSERT_TRUE(testkit::eventually([&] { return idle(); }));
  EXPECT_TRUE(e.events().of(6).empty());
  EXPECT_NE(e.events().of(2).back().find("\"auto\":true"), std::string::npos);
}

// The 300 extra files make the first pass long enough for the second start to arrive while it is
// still running.
TEST_F(IndexControl, AStartDuringAPassRunsExactlyOneMore) {
  for (int i = 0; i < 300; ++i) make_file(music + "/many/Song " + std::to_string(i) + ".mp3");
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", music.c_str());
  testkit::pretend_signed_in();
  ASSERT_EQ(ovc_index_start(0), 1);
  // A start during a pass is accepted and also returns 1; it is remembered and run afterwards, not
  // refused.
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(testkit::eventually([&] { return idle() && count_done(e.events().of(3)) >= 2; }));
  // Leaves time for an unwanted third pass to show itself, since the wait above ends as soon as
  // there are two.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Two passes, the second a full one; the first skips its scan when the
  // restart came before the scan began.
  EXPECT_EQ(count_done(e.events().of(3)), 2);
  const int scans = count_done(e.events().of(2));
  EXPECT_GE(scans, 1);
  EXPECT_LE(scans, 2);
}

TEST_F(IndexControl, PausedReadingWaitsUntilResumed) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", music.c_str());
  testkit::pretend_signed_in();
  // The pause is set before the worker exists, so this also shows that starting a pass doesn't
  // clear it.
  ovc_index_pause(1);
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(e.events().wait_for_text(2, "\"done\":true"));  // the scan is not paused
  // The scan is already done, so without the pause five small files would be read well within this
  // time and report events of kind 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(e.events().of(3).empty());
  ovc_index_pause(0);
  ASSERT_TRUE(e.events().wait_for_text(3, "\"done\":true"));
}

TEST_F(IndexControl, SignInResumesWaitingSongs) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", music.c_str());
  testkit::pretend_signed_in();
  // Holding the reading back until the scan is done, then letting it go, gives a full first pass
  // that ends before the songs are marked again.
  ovc_index_pause(1);
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(e.events().wait_for_text(2, "\"done\":true"));
  ovc_index_pause(0);
  ASSERT_TRUE(testkit::eventually([&] { return idle(); }));
  // Mark the songs for reading again; resuming starts a read-only pass.
  {
    auto& a = ovc::app();
    // A length of -1 means the song still waits to be read. The change goes through with_databases
    // because the engine uses the same connection.
    a.with_databases([&] { sqlite3_exec(a.song_db, "UPDATE songs SET len = -1", nullptr, nullptr, nullptr); });
  }
  // Drops the events of the first pass; otherwise the wait below would be met by its old "done"
  // and the check for no scan events would fail.
  e.events().clear();
  ovc::app().resume_reading();
  ASSERT_TRUE(e.events().wait_for_text(3, "\"done\":true"));
  // No scan events together with a total of 5 shows that the songs came from the database and not
  // from another walk of the folders.
  EXPECT_TRUE(e.events().of(2).empty());
  EXPECT_NE(e.events().of(3).back().find("\"total\":5"), std::string::npos);
}

TEST_F(IndexControl, ManyThreadsStartingAndPausing) {
  for (int i = 0; i < 200; ++i) make_file(music + "/more/Song " + std::to_string(i) + ".mp3");
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", music.c_str());
  testkit::pretend_signed_in();
  std::atomic<bool> go{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      int i = 0;
      while (go) {
        // About a third of the calls pause or resume, and t shifts the pattern so the threads
        // don't act in step. Thread 0 resumes at i = 0, pauses at i = 3 and resumes at i = 6; in
        // between it asks for starts.
        if ((i + t) % 3 == 0) ovc_index_pause(i % 2);
        else ovc_index_start(0);
        ++i;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  go = false;
  // The threads use go by reference and call into the engine, so they have to end before either
  // goes out of scope.
  for (auto& th : threads) th.join();
  // The last call from the threads may have been a pause, in which case the worker would wait for
  // ever and settled() would never become true.
  ovc_index_pause(0);
  // Up to 30 seconds are allowed because the starts made during a pass can leave one more full
  // pass to run.
  EXPECT_TRUE(testkit::eventually([&] { return settled(e.events()); }, std::chrono::seconds(30)));
}

TEST_F(IndexControl, AWorkerThatCannotStartLeavesTheIndexIdle) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  ovc_set_setting("folders", music.c_str());
  testkit::pretend_signed_in();
  // Arms a single failure: the next thread start fails and the one after it works, as the second
  // ovc_index_start shows.
  ovc::test_hooks::fail_next_thread_start();
  EXPECT_EQ(ovc_index_start(0), 0);
  // The flag must be down again after the failure. Left up, it would make the next start look like
  // a request during a running pass, with no worker there to carry it out.
  EXPECT_FALSE(ovc::app().indexing);
  EXPECT_EQ(ovc_index_start(0), 1);
  EXPECT_TRUE(e.events().wait_for_text(3, "\"done\":true"));
}

// After shutdown index_control holds 2, the abort value. Resuming must not overwrite it, or a
// worker told to stop could carry on; a new start is refused as well.
TEST_F(IndexControl, ShutdownsAbortStaysInForce) {
  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  e.shutdown();
  ovc_index_pause(0);
  EXPECT_EQ(ovc::app().index_control.load(), 2);
  EXPECT_EQ(ovc_index_start(0), 0);
}

TEST_F(IndexControl, NewReaderVersionMarksItsKindsForReadingAgain) {
  testkit::TempDir data;
  {
    // songdb_open creates the tables, so the rows can be put in before any engine runs. The
    // connection is closed again before the engine opens the same file.
    sqlite3* db = ovc::songdb_open(data.file("songlist.db"), nullptr);
    ASSERT_NE(db, nullptr);
    // The three files with an .mkv extension must be marked whatever their length (100, 0 or 7)
    // and letter case. The mp3 keeps its length, and so does the file named just "mkv", which has
    // no extension although its type is 5. That gives 3 pending and 2 readable, one music and one
    // video.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO songs(raw_path, raw_file, ftype, len, mtime, last_seen, kw_xtra) VALUES"
                           "('/m','a.mkv',5,100,1,1,''),('/m','b.MKV',5,0,1,1,''),('/m','c.mkv',5,7,1,1,''),"
                           "('/m','d.mp3',2,100,1,1,''),('/m','mkv',5,100,1,1,'')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  {
    // The inner scope ends the engine before the log is read below, so the log is complete by
    // then.
    RunningEngine e(data.path());
    ASSERT_EQ(e.start_result(), 1);
    // The seeded database has no stored reader version and is treated as version 1, as the log
    // line shows. A new reader version changes this value, the log text and possibly which rows
    // are marked.
    EXPECT_EQ(take(ovc_setting("reader_version")), "2");
    EXPECT_EQ(take(ovc_library()),
              "{\"total\":5,\"readable\":2,\"unreadable\":0,\"pending\":3,\"music\":1,\"karaoke\":0,\"video\":1}");
  }
  const std::string log = testkit::run("cat " + testkit::shell_quote(data.path()) + "/logs/*.log").out;
  EXPECT_NE(log.find("reader version 1 -> 2: 3 songs to read again"), std::string::npos);
}

TEST_F(IndexControl, AMovedDriveIsFoundAgain) {
  const std::string media = tmp.path() + "/media/";
  const std::string old_root = media + "OLDNAME/Music/Karaoké";
  const std::string new_root = media + "NEWNAME/Music/Karaoké";
  for (const char* f : {"/a/Song One.mp3", "/b/Song Two.mp3", "/Top.mp3"}) make_file(old_root + f);
  // The engine is given a pointer to this vector, so it is declared before the engine and outlives
  // it.
  const std::vector<std::string> volumes{media};
  ovc::set_volume_folders_for_testing(&volumes);

  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  // The trailing slash is deliberate: the new setting and the message must carry it over to the
  // new place.
  ovc_set_setting("folders", (old_root + "/").c_str());
  testkit::pretend_signed_in();
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(testkit::eventually([&] { return idle() && count_done(e.events().of(3)) >= 1; }));
  {
    auto& a = ovc::app();
    // Zero-filled files come out as unreadable, with length 0. Giving them 123 makes a second
    // reading visible: if the moved songs were read again, they would no longer count as readable.
    a.with_databases([&] { sqlite3_exec(a.song_db, "UPDATE songs SET len = 123", nullptr, nullptr, nullptr); });
  }

  fs::create_directories(media + "NEWNAME");
  // Renaming the folder keeps the sizes and modification times of the files in it, as when the
  // same drive is mounted under another name.
  fs::rename(media + "OLDNAME/Music", media + "NEWNAME/Music");
  e.events().clear();
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(testkit::eventually([&] { return idle() && count_done(e.events().of(3)) >= 1; }));

  EXPECT_EQ(take(ovc_setting("folders")), new_root + "/");
  const auto messages = e.events().of(6);
  // Exactly one message: a folder that was found again must not also be reported as missing.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "{\"message\":\"Your folder " + old_root + "/ is now at " + new_root +
                             "/. Its songs moved with it, without reading them again.\"}");
  // Moved, not read again.
  EXPECT_EQ(take(ovc_library()),
            "{\"total\":3,\"readable\":3,\"unreadable\":0,\"pending\":0,\"music\":3,\"karaoke\":0,\"video\":0}");
  // Clears the pointer before the local vector it refers to goes away.
  ovc::set_volume_folders_for_testing(nullptr);
}

// When the old folder is gone and two others fit equally well, nothing is chosen: the setting
// stays as it was and the usual message for a missing folder goes out.
TEST_F(IndexControl, TwoPlacesMeansNoMove) {
  const std::string media = tmp.path() + "/media/";
  const std::string old_root = media + "OLD/Music";
  make_file(old_root + "/Song.mp3");
  const std::vector<std::string> volumes{media};
  ovc::set_volume_folders_for_testing(&volumes);

  RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  no_automatic_passes();
  ovc_set_setting("folders", old_root.c_str());
  testkit::pretend_signed_in();
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(testkit::eventually([&] { return idle() && count_done(e.events().of(3)) >= 1; }));

  // Both copies have the same path below the drive and the same file, so nothing tells A from B.
  make_file(media + "A/Music/Song.mp3");
  make_file(media + "B/Music/Song.mp3");
  fs::remove_all(media + "OLD");
  e.events().clear();
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(testkit::eventually([&] { return idle() && count_done(e.events().of(3)) >= 1; }));
  EXPECT_EQ(take(ovc_setting("folders")), old_root);
  EXPECT_EQ(e.events().of(6), std::vector<std::string>{"{\"message\":\"Folder not found (drive offline?): " +
                                                       old_root + "\"}"});
  ovc::set_volume_folders_for_testing(nullptr);
}

}  // namespace
