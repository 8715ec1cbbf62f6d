// The auto loop inside the running engine, driven tick by tick against a clock
// the test moves, with a watcher that only records what it was given; and once
// with the real watcher and a fast clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/test_hooks.h"
#include "foundation/watcher.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "support/standin.h"
#include "service/upload_package.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kSteadyStart = 50'000'000'000;
constexpr std::int64_t kUnixStart = 1'900'000'000;
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

void make_file(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(4096, '\0');
}

class FakeWatcher final : public ovc::FolderWatcher {
 public:
  void set_roots(const std::vector<std::string>& roots) override {
    std::lock_guard<std::mutex> g(m_);
    calls_.push_back(roots);
  }
  bool supported() const override { return supported_; }
  std::vector<std::vector<std::string>> calls() {
    std::lock_guard<std::mutex> g(m_);
    return calls_;
  }
  std::atomic<bool> supported_{true};

 private:
  std::mutex m_;
  std::vector<std::vector<std::string>> calls_;
};

// Holds the loop in its pause between ticks until the test lets one more tick
// run; the loop's clocks read whatever the test set.
class DrivenClock {
 public:
  explicit DrivenClock(std::shared_ptr<ovc::FolderWatcher> watcher) {
    ovc::test_hooks::AutoLoop hook;
    hook.steady_ms = [this] { return steady_.load(); };
    hook.unix_s = [this] { return kUnixStart + (steady_.load() - kSteadyStart) / kSecond; };
    hook.pause = [this] { pause(); };
    hook.watcher = std::move(watcher);
    ovc::test_hooks::set_auto_loop(hook);
  }
  ~DrivenClock() { ovc::test_hooks::clear_auto_loop(); }

  void advance(std::int64_t ms) { steady_ += ms; }
  std::int64_t unix_now() const { return kUnixStart + (steady_.load() - kSteadyStart) / kSecond; }

  // Waits until the loop has finished its current tick.
  bool settled() {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, 10s, [&] { return waiting_; });
  }

  // Lets one tick run and waits until it is over.
  bool tick() {
    std::unique_lock<std::mutex> l(m_);
    if (!cv_.wait_for(l, 10s, [&] { return waiting_; })) return false;
    const std::int64_t target = done_ + 1;
    released_ = done_;
    cv_.notify_all();
    return cv_.wait_for(l, 10s, [&] { return done_ >= target && waiting_; });
  }

 private:
  void pause() {
    std::unique_lock<std::mutex> l(m_);
    const std::int64_t mine = ++done_;
    waiting_ = true;
    cv_.notify_all();
    while (released_ < mine && !ovc::app().stop_requested) cv_.wait_for(l, 5ms);
    waiting_ = false;
  }

  std::atomic<std::int64_t> steady_{kSteadyStart};
  std::mutex m_;
  std::condition_variable cv_;
  std::int64_t done_ = 0, released_ = 0;
  bool waiting_ = false;
};

struct Options {
  int songs = 0;  // in the song database at start, under the music folder
  bool damaged = false;
  bool supported = true;
};

// One engine run on a fresh data folder with a driven auto loop. Its first
// tick finds the DJ signed out; sign_in then gives it the music folder.
class LoopRun {
 public:
  explicit LoopRun(const Options& o = {}) : watcher(std::make_shared<FakeWatcher>()), clock(watcher) {
    watcher->supported_ = o.supported;
    music = tmp.path() + "/Music";
    for (int i = 0; i < 3; ++i) make_file(music + "/Artist " + std::to_string(i) + " - Song.mp3");
    data = tmp.path() + "/data";
    fs::create_directories(data);
    const std::string db = data + "/songlist.db";
    if (o.damaged) {
      testkit::write_file(db, std::string(8192, 'x'));
    } else {
      EXPECT_TRUE(testkit::seed_songs(db, {}));
      if (o.songs > 0)
        testkit::sqlite_cli(db,
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                std::to_string(o.songs) +
                                ") INSERT INTO songs (artist, title, track, kw_file, kw_path, kw_xtra, raw_path, "
                                "raw_file, ftype, len, mtime, last_seen) SELECT 'Artist', 'Song ' || i, 0, "
                                "'song ' || i, 'music', '', '" +
                                music + "', 'Song ' || i || '.mp3', 1, 180, 0, 0 FROM n");
    }
    engine = std::make_unique<testkit::RunningEngine>(data);
    EXPECT_EQ(engine->start_result(), 1);
    EXPECT_TRUE(clock.settled());
  }
  ~LoopRun() {
    engine.reset();
    testkit::pretend_signed_out();
  }

  // Shuts the engine down and starts it again on the same data folder, in the
  // same process; the new loop's first tick finds the DJ signed out again.
  void restart() {
    engine.reset();
    engine = std::make_unique<testkit::RunningEngine>(data);
    EXPECT_EQ(engine->start_result(), 1);
    EXPECT_TRUE(clock.settled());
  }

  void sign_in(bool with_folder = true) {
    if (with_folder) ovc_set_setting("folders", music.c_str());
    testkit::pretend_signed_in();
  }

  // One tick, then whatever pass it started runs to its end.
  void step() {
    ASSERT_TRUE(clock.tick());
    ASSERT_TRUE(testkit::eventually([] { return !ovc::app().indexing.load(); }));
  }

  int passes(bool automatic) {
    const std::string mark = automatic ? "\"auto\":true,\"done\":true" : "\"auto\":false,\"done\":true";
    int n = 0;
    for (const auto& e : engine->events().of(2))
      if (e.find(mark) != std::string::npos) ++n;
    return n;
  }

  std::vector<std::string> messages() { return engine->events().of(6); }

  testkit::TempDir tmp;
  std::string music, data;
  std::shared_ptr<FakeWatcher> watcher;
  DrivenClock clock;
  std::unique_ptr<testkit::RunningEngine> engine;
};

TEST(FolderChange, CountsOnlyWhatMattersToTheLibrary) {
  testkit::TempDir tmp;
  const std::string t = tmp.path();
  fs::create_directories(t + "/Sub.Folder");
  make_file(t + "/notes.txt");
  make_file(t + "/Sub.Folder/README");
  make_file(t + "/cover.JPG.txt");

  struct Case {
    std::string path;
    bool counts;
  } cases[] = {
      {t + "/Song.mp3", true},                  // media file, gone or not
      {t + "/SONG.MP3", true},                  // upper-case extension
      {t + "/Song.cdg", true},                  // the graphics beside karaoke MP3s
      {t + "/clip.mkv", true},                  // a video format
      {t + "/notes.txt", false},                // an existing file of another kind
      {t + "/cover.JPG.txt", false},
      {t + "/Sub.Folder/README", false},        // the dot belongs to the folder
      {t + "/removed.txt", true},               // gone: it may have been a folder
      {t + "/Sub.Folder", true},                // a folder
      {t + "/_Serato_/db.mp3", false},          // DJ software's working folders
      {t + "/_serato_", false},                 // the folder itself
      {t + "/x/_Serato_Backup/a.mp3", false},
      {t + "/VirtualDJ/Cache/a.mp3", false},
      {t + "/.Trashes/501/a.mp3", false},
      {t + "/.Trash/a.mp3", false},
      {t + "/.Spotlight-V100/Store", false},
      {t + "/.fseventsd/0001", false},
      {t + "/.DocumentRevisions-V100/a.mp3", false},
      {"E:\\Music\\$RECYCLE.BIN\\a.mp3", false},
      {"E:\\System Volume Information\\a.mp3", false},
      {"E:\\Music\\VirtualDJ\\a.mp3", false},
      {t + "/virtualdj.mp3", true},             // only whole folder names are skipped
      {t + "/My _serato_ mix.mp3", true},
  };
  auto& a = ovc::app();
  for (const Case& c : cases) {
    a.first_change_ms = 0;
    a.last_change_ms = 0;
    a.on_folder_change(c.path);
    EXPECT_EQ(a.first_change_ms != 0, c.counts) << c.path;
    EXPECT_EQ(a.last_change_ms != 0, c.counts) << c.path;
  }
  a.first_change_ms = 0;
  a.last_change_ms = 0;
}

TEST(AutoLoop, ChangesStartOnePassOnceTheySettle) {
  LoopRun r;
  r.sign_in();
  r.step();
  EXPECT_EQ(r.passes(true), 0) << "an empty library gets no rescan at start";

  auto& a = ovc::app();
  a.on_folder_change(r.music + "/New.mp3");
  const std::int64_t first = a.first_change_ms;
  r.clock.advance(10 * kSecond);
  a.on_folder_change(r.music + "/Other.mp3");
  EXPECT_EQ(a.first_change_ms, first) << "later changes never move the first";
  r.clock.advance(29 * kSecond);
  r.step();
  EXPECT_EQ(r.passes(true), 0) << "29 s of quiet";
  r.clock.advance(1 * kSecond);
  r.step();
  EXPECT_EQ(r.passes(true), 1);
  EXPECT_EQ(a.first_change_ms, 0);
  r.step();
  EXPECT_EQ(r.passes(true), 1);

  // The next settled change waits until 300 s after that rescan.
  a.on_folder_change(r.music + "/Third.mp3");
  r.clock.advance(30 * kSecond);
  r.step();
  EXPECT_EQ(r.passes(true), 1);
  r.clock.advance(269 * kSecond);
  r.step();
  EXPECT_EQ(r.passes(true), 1);
  r.clock.advance(1 * kSecond);
  r.step();
  EXPECT_EQ(r.passes(true), 2);

  // A folder that never falls quiet is rescanned 300 s after its first change.
  r.clock.advance(300 * kSecond);
  a.on_folder_change(r.music + "/busy.mp3");
  for (int s = 20; s <= 280; s += 20) {
    r.clock.advance(20 * kSecond);
    a.on_folder_change(r.music + "/busy.mp3");
    r.step();
  }
  EXPECT_EQ(r.passes(true), 2);
  r.clock.advance(20 * kSecond);
  a.on_folder_change(r.music + "/busy.mp3");
  r.step();
  EXPECT_EQ(r.passes(true), 3);
  EXPECT_EQ(r.passes(false), 0);
}

TEST(AutoLoop, PeriodicRescanEverySixHoursWatchedAndHalfAnHourNot) {
  for (const bool supported : {true, false}) {
    SCOPED_TRACE(supported ? "watched" : "unwatched");
    const std::int64_t interval = supported ? 6 * kHour : 30 * kMinute;
    LoopRun r({.supported = supported});
    r.sign_in();
    r.step();
    // The loop counts as having rescanned 300 s before it began.
    r.clock.advance(interval - 300 * kSecond - kSecond);
    r.step();
    EXPECT_EQ(r.passes(true), 0);
    r.clock.advance(kSecond);
    r.step();
    EXPECT_EQ(r.passes(true), 1);
    r.clock.advance(interval - kSecond);
    r.step();
    EXPECT_EQ(r.passes(true), 1);
    r.clock.advance(kSecond);
    r.step();
    EXPECT_EQ(r.passes(true), 2);
  }
}

TEST(AutoLoop, AWatcherThatLosesItsWatchesGetsTheShorterInterval) {
  LoopRun r;
  r.sign_in();
  r.step();
  r.clock.advance(25 * kMinute);
  r.step();
  EXPECT_EQ(r.passes(true), 0);
  r.watcher->supported_ = false;
  r.step();
  EXPECT_EQ(r.passes(true), 1);
}

TEST(AutoLoop, ALibraryWithSongsIsRescannedOnceAfterStart) {
  LoopRun r({.songs = 5});
  r.sign_in();
  r.step();
  EXPECT_EQ(r.passes(true), 1);
  // That rescan doesn't count as the last one: changes still may start a pass.
  ovc::app().on_folder_change(r.music + "/New.mp3");
  r.clock.advance(30 * kSecond);
  r.step();
  EXPECT_EQ(r.passes(true), 2);
  r.step();
  EXPECT_EQ(r.passes(true), 2);
}

// The check at start is used up by a pass of this run, running or done, and
// never restarts one: a first pass over a large library would start over.
TEST(AutoLoop, TheRescanAtStartLeavesAPassOfThisRunAlone) {
  {
    LoopRun r({.songs = 5});
    auto& a = ovc::app();
    r.sign_in();
    a.indexing = true;  // a pass that is walking the folders
    a.index_control = 0;
    ASSERT_TRUE(r.clock.tick());
    EXPECT_FALSE(a.index_rerun);
    EXPECT_NE(a.index_control, 2) << "the running pass was cut off";
    a.indexing = false;
    r.step();
    EXPECT_EQ(r.passes(true), 0);
  }
  {
    LoopRun r({.songs = 5});
    r.sign_in();
    ASSERT_EQ(ovc_index_start(0), 1);
    ASSERT_TRUE(testkit::eventually([] { return !ovc::app().indexing.load(); }));
    r.step();
    r.step();
    EXPECT_EQ(r.passes(false), 1);
    EXPECT_EQ(r.passes(true), 0);
  }
}

TEST(AutoLoop, TheRescanAtStartWaitsForARunningUploadAndComesAgainAfterARestart) {
  LoopRun r({.songs = 5});
  auto& a = ovc::app();
  r.sign_in();
  a.uploading = true;
  r.step();
  EXPECT_EQ(r.passes(true), 0) << "no pass starts while an upload runs";
  a.uploading = false;
  r.step();
  EXPECT_EQ(r.passes(true), 1);

  r.restart();
  r.sign_in();
  r.step();
  EXPECT_EQ(r.passes(true), 1) << "the new run checks its library again";
}

TEST(AutoLoop, WatcherGetsTheFoldersOnlyWhileSignedInAndWatching) {
  LoopRun r({.songs = 1});
  using Roots = std::vector<std::vector<std::string>>;
  EXPECT_EQ(r.watcher->calls(), Roots{{}}) << "signed out: nothing to watch";

  ovc_set_setting("auto_update", "0");
  r.sign_in();
  r.step();
  r.clock.advance(6 * kHour);
  ovc::app().on_folder_change(r.music + "/New.mp3");
  r.clock.advance(5 * kMinute);
  r.step();
  EXPECT_EQ(r.watcher->calls(), Roots{{}}) << "the list didn't change, so the watcher wasn't touched";
  EXPECT_EQ(r.passes(true), 0) << "no rescan of any kind while watching is off";

  ovc_set_setting("auto_update", "1");
  r.step();
  EXPECT_EQ(r.watcher->calls(), (Roots{{}, {r.music}}));
  EXPECT_EQ(r.passes(true), 1) << "the check at start was still due";

  {
    auto& a = ovc::app();
    a.with_session_state([&] { a.problem = ovc::Problem::too_old; });
  }
  r.clock.advance(6 * kHour);
  r.step();
  EXPECT_EQ(r.watcher->calls(), (Roots{{}, {r.music}, {}}));
  EXPECT_EQ(r.passes(true), 1);
  {
    auto& a = ovc::app();
    a.with_session_state([&] { a.problem = ovc::Problem::none; });
  }
  testkit::pretend_signed_out();
  r.step();
  EXPECT_EQ(r.watcher->calls().size(), 3u);
  testkit::pretend_signed_in();
  r.step();
  EXPECT_EQ(r.watcher->calls(), (Roots{{}, {r.music}, {}, {r.music}}));
  EXPECT_EQ(r.passes(true), 2);
}

TEST(AutoLoop, ADamagedListIsRebuiltEvenWithWatchingOff) {
  LoopRun r({.damaged = true});
  ASSERT_TRUE(ovc::app().songlist_damaged);
  ovc_set_setting("auto_update", "0");
  testkit::pretend_signed_in();
  r.step();
  EXPECT_TRUE(r.messages().empty()) << "no folder to rebuild from yet";
  EXPECT_TRUE(ovc::app().songlist_damaged);

  ovc_set_setting("folders", r.music.c_str());
  r.step();
  ASSERT_EQ(r.messages().size(), 1u);
  EXPECT_EQ(r.messages()[0],
            "{\"message\":\"Your song list was damaged, so it's being rebuilt from your music folders.\"}");
  EXPECT_EQ(r.passes(false), 1) << "the rebuild is not an automatic pass";
  EXPECT_EQ(r.passes(true), 0);
  EXPECT_FALSE(ovc::app().songlist_damaged);
  r.step();
  EXPECT_EQ(r.messages().size(), 1u);
  EXPECT_EQ(r.passes(false), 1);
  EXPECT_EQ(testkit::sqlite_cli(r.data + "/songlist.db", "SELECT count(*) FROM songs"), "3\n");
}

TEST(AutoLoop, UploadIsDueWhenTheListChangedAndHeldWhenItShrank) {
  enum Due { kNone, kNow, kNotBefore };
  struct Case {
    const char* name;
    int songs;
    std::vector<std::pair<std::string, std::string>> settings;  // "$sig": the list's signature
    bool server_differs;
    Due due;
    std::string held;  // "from A to B" of the message, empty for none
  } cases[] = {
      {"below half of 1000", 499, {{"upload_songs", "1000"}}, false, kNone, "1000 to 499"},
      {"half of 1000", 500, {{"upload_songs", "1000"}}, false, kNow, ""},
      {"below half of 201", 99, {{"upload_songs", "201"}}, false, kNone, "201 to 99"},
      {"half of 201, rounded down", 100, {{"upload_songs", "201"}}, false, kNow, ""},
      {"199 before: any count", 1, {{"upload_songs", "199"}}, false, kNow, ""},
      {"leading digits count", 1, {{"upload_songs", "1000 songs"}}, false, kNone, "1000 to 1"},
      {"no digits count as 0", 1, {{"upload_songs", "many"}}, false, kNow, ""},
      {"automatic upload off", 3, {{"auto_upload", "0"}}, false, kNone, ""},
      {"no kind chosen", 3, {{"upload_types", "none"}}, false, kNone, ""},
      {"no songs", 0, {}, false, kNone, ""},
      {"same as the last upload", 3, {{"upload_sig", "$sig"}}, false, kNone, ""},
      {"service holds another list", 3, {{"upload_sig", "$sig"}}, true, kNow, ""},
      {"held back already", 1, {{"upload_songs", "1000"}, {"upload_held_sig", "$sig"}}, false, kNone, ""},
      {"not before a later time", 3, {{"upload_not_before", "$later"}}, false, kNotBefore, ""},
      {"not before a past time", 3, {{"upload_not_before", "5"}}, false, kNow, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopRun r({.songs = c.songs});
    auto& a = ovc::app();
    const std::int64_t later = r.clock.unix_now() + 500;
    for (const auto& [key, value] : c.settings) {
      std::string v = value;
      if (v == "$later") v = std::to_string(later);
      if (v == "$sig") {
        long long n = 0;
        ASSERT_TRUE(a.library_signature(v, n));
      }
      ovc_set_setting(key.c_str(), v.c_str());
    }
    a.server_list_differs = c.server_differs;
    a.upload_due = 12345;  // whatever an earlier decision left
    r.sign_in(false);
    r.step();

    const std::int64_t expected = c.due == kNone ? 0 : c.due == kNow ? r.clock.unix_now() : later;
    EXPECT_EQ(a.upload_due, expected);
    EXPECT_NE(r.engine->events().of(1).back().find("\"upload_due\":" + std::to_string(expected) + "}"),
              std::string::npos);
    if (c.held.empty()) {
      EXPECT_TRUE(r.messages().empty());
      continue;
    }
    ASSERT_EQ(r.messages().size(), 1u);
    EXPECT_EQ(r.messages()[0], "{\"message\":\"Your song list went from " + c.held +
                                   " songs, so it wasn't uploaded automatically. If that's right, upload it "
                                   "from Settings.\"}");
    std::string sig;
    long long n = 0;
    ASSERT_TRUE(a.library_signature(sig, n));
    EXPECT_EQ(a.setting("upload_held_sig", ""), sig);
    // The same list asked about again stays quiet.
    a.upload_check_requested = true;
    r.step();
    EXPECT_EQ(r.messages().size(), 1u);
    EXPECT_EQ(a.upload_due, 0);
  }
}

TEST(AutoLoop, TheUploadStartsWhenDueWhileConnectedAndIdle) {
  if (!testkit::Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  const std::string service = "ovalis-test-auto-loop-" + std::to_string(getpid());
  setenv("OVC_KEYCHAIN_SERVICE", service.c_str(), 1);
  testkit::Standin standin;
  ASSERT_TRUE(standin.running());
  standin.add_account("dj", "pw-Auto-3", "mydj");
  standin.command("schema_hash", {{"value", ovc::kAcceptedSchemaDigest}});

  LoopRun r({.songs = 3});
  auto& a = ovc::app();
  const std::int64_t later = r.clock.unix_now() + 500;
  ovc_set_setting("upload_not_before", std::to_string(later).c_str());
  ASSERT_EQ(testkit::take(ovc_login("dj", "pw-Auto-3", 0, 0)), "{\"ok\":true,\"message\":\"\"}");
  auto uploads = [&] { return r.engine->events().of(5).size(); };

  r.step();
  EXPECT_EQ(a.upload_due, later);
  r.clock.advance(499 * kSecond);
  r.step();
  EXPECT_EQ(uploads(), 0u) << "not yet due";
  a.with_session_state([&] { a.connected = false; });
  r.clock.advance(kSecond);
  r.step();
  EXPECT_EQ(uploads(), 0u) << "not while the service is out of reach";
  a.with_session_state([&] { a.connected = true; });
  r.step();
  ASSERT_TRUE(r.engine->events().wait_for_text(5, "\"done\":true"));
  EXPECT_EQ(r.engine->events().of(5).front(), "{\"auto\":true,\"done\":false,\"stage\":\"check\"}");
  EXPECT_NE(r.engine->events().of(5).back().find("\"ok\":true"), std::string::npos);
  ASSERT_TRUE(testkit::eventually([&] { return !a.uploading.load(); }));

  // The list on the service is now the library's own: nothing more is due.
  const size_t after = uploads();
  r.step();
  r.step();
  EXPECT_EQ(a.upload_due, 0);
  EXPECT_EQ(uploads(), after);
  EXPECT_EQ(standin.state("dj").uploads.size(), 1u);
  ovc_logout();
}

TEST(AutoLoopWithRealWatcher, AFileWrittenIntoAMusicFolderLeadsToAPass) {
  // A thousand times real time: 30 s of quiet pass in 30 ms, while the first
  // periodic rescan stays more than 20 s away.
  ovc::test_hooks::AutoLoop hook;
  hook.steady_ms = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  hook.pause = [] { std::this_thread::sleep_for(5ms); };
  ovc::test_hooks::set_auto_loop(hook);
  struct ClearHook {
    ~ClearHook() { ovc::test_hooks::clear_auto_loop(); }
  } clear_hook;

  testkit::TempDir tmp;
  const std::string music = tmp.path() + "/Music";
  fs::create_directories(music + "/Old");
  testkit::RunningEngine e;
  ASSERT_EQ(e.start_result(), 1);
  ASSERT_TRUE(ovc::app().watcher);
  if (!ovc::app().watcher->supported()) GTEST_SKIP() << "no inotify here";
  ovc_set_setting("folders", music.c_str());
  testkit::pretend_signed_in();

  // The watches are placed on the watcher's own thread a moment after the
  // loop hands over the folder, so keep writing until one is noticed.
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    make_file(music + "/Old/Artist - Song " + std::to_string(i) + ".mp3");
    seen = e.events().wait_for_text(2, "\"auto\":true,\"done\":true", 50ms);
  }
  EXPECT_TRUE(seen);
  testkit::pretend_signed_out();
}

}  // namespace
