/*
 * Runs the folder watcher on real temporary folders and checks which paths it reports as files and
 * folders are written, renamed, moved and deleted. Reports arrive on the watcher's own thread and
 * go into Recorder, where the test waits for them. The tests also count the process's inotify
 * watches through /proc and usually wait for the expected number before touching files, because a
 * change made before its folder is watched gets no report of its own.
 */
#include "foundation/watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/log.h"
#include "support/testkit.h"

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizers = true;
#else
constexpr bool kSanitizers = false;
#endif

namespace {

// How long a wait for a report or a watch may take. Every wait ends as soon
// as its condition holds; only a fault runs the deadline out, so it is
// generous for a machine busy with many other tests.
constexpr auto kDeadline = 30s;

// Collects the reported paths and can stop the watcher's thread inside its callback. mu_ guards
// all fields; seen_ wakes the waiting test and gate_ the waiting callback. The callback holds a
// plain pointer to the recorder, so the recorder has to outlive the watcher.
class Recorder {
 public:
  std::function<void(const std::string&)> callback() {
    return [this](const std::string& p) {
      std::unique_lock<std::mutex> lock(mu_);
      // Tells wait_held that a report has arrived before blocking on it. held_ is not cleared
      // again, so wait_held speaks for the first hold of a recorder.
      if (!open_) {
        held_ = true;
        seen_.notify_all();
      }
      // Waiting gives up mu_, so the test can still count and release meanwhile. The path is
      // recorded after the gate opens, not when the report comes in.
      gate_.wait(lock, [this] { return open_; });
      paths_.push_back(p);
      ++counts_[p];
      seen_.notify_all();
    };
  }
  // Counts from the recorder's creation, so times includes reports that came before the call.
  bool wait_for(const std::string& path, size_t times = 1) {
    std::unique_lock<std::mutex> lock(mu_);
    return seen_.wait_for(lock, kDeadline, [&] { return count_nolock(path) >= times; });
  }
  size_t count(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    return count_nolock(path);
  }
  // Paths at or below `dir`.
  std::vector<std::string> under(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    // The added slash keeps siblings out: for "/m/sub", the path "/m/sub/x" belongs and
    // "/m/sub2/x" does not.
    for (const auto& p : paths_)
      if (p == dir || p.rfind(dir + "/", 0) == 0) out.push_back(p);
    return out;
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = false;
  }
  // Until a report waits at the gate.
  bool wait_held() {
    std::unique_lock<std::mutex> lock(mu_);
    return seen_.wait_for(lock, kDeadline, [&] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    gate_.notify_all();
  }

 private:
  // The caller must hold mu_. The wait in wait_for needs this version, since its condition runs
  // with the mutex locked and locking it twice is not allowed.
  size_t count_nolock(const std::string& path) {
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }
  std::mutex mu_;
  std::condition_variable seen_, gate_;
  bool open_ = true;
  bool held_ = false;
  std::vector<std::string> paths_;
  std::map<std::string, size_t> counts_;
};

// Watches of every inotify instance of this process, as the kernel lists them.
int watch_count() {
  int watches = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(fd.path(), ec);
    // A descriptor may be closed between listing and reading its link, so an error just skips it.
    if (ec || target != "anon_inode:inotify") continue;
    std::string info = testkit::slurp("/proc/self/fdinfo/" + fd.path().filename().string());
    // The kernel prints one "inotify wd:" line for each watch; stepping at by one moves the search
    // past the match just counted.
    for (size_t at = 0; (at = info.find("inotify wd:", at)) != std::string::npos; ++at) ++watches;
  }
  return watches;
}

// Polls, as there is no event for a change in the number of watches. The count must match exactly,
// and it is read once more after the deadline in case the last sleep ran past it.
bool wait_watches(int n) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    if (watch_count() == n) return true;
    std::this_thread::sleep_for(10ms);
  }
  if (watch_count() == n) return true;
  ADD_FAILURE() << "watches: " << watch_count() << ", wanted " << n;
  return false;
}

// A failed assertion here leaves this helper but not the test that called it.
void make_dir(const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0) << p; }

class Watcher : public testing::Test {
 protected:
  void SetUp() override {
    music = tmp.file("music");
    make_dir(music);
  }
  // At a refresh the watcher looks again at which roots exist. The short default lets tests wait
  // for that, while an hour rules it out as the cause of a report.
  void watch(std::chrono::milliseconds refresh = 100ms) {
    watcher = ovc::FolderWatcher::create(rec.callback(), refresh);
    ASSERT_TRUE(watcher->supported());
    watcher->set_roots({music});
  }
  testkit::TempDir tmp;
  std::string music;
  Recorder rec;
  // Declared last and so destroyed first, before the recorder its callback points to and the
  // folder it watches.
  std::unique_ptr<ovc::FolderWatcher> watcher;
};

}  // namespace

TEST_F(Watcher, NestedWriteIsReportedAndOnlyScannedFoldersAreWatched) {
  make_dir(music + "/a");
  make_dir(music + "/a/b");
  make_dir(music + "/a/b/c");
  make_dir(music + "/.hidden");
  make_dir(tmp.file("elsewhere"));
  make_dir(tmp.file("elsewhere/deeper"));
  ASSERT_EQ(::symlink(tmp.file("elsewhere").c_str(), (music + "/link").c_str()), 0);
  watch();
  ASSERT_TRUE(wait_watches(4));  // music, a, b, c
  ASSERT_TRUE(testkit::write_file(music + "/a/b/c/song.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/a/b/c/song.mp3"));
  ASSERT_TRUE(testkit::write_file(tmp.file("elsewhere/deeper/x.mp3"), "x"));
  ASSERT_TRUE(testkit::write_file(music + "/.hidden/y.mp3", "x"));
  // Written last as a marker: events queue in order, so reports for the two files before it would
  // come ahead of this one. Their absence can then be checked without a fixed sleep.
  ASSERT_TRUE(testkit::write_file(music + "/last.mp3", "x"));
  ASSERT_TRUE(rec.wait_for(music + "/last.mp3"));
  for (const auto& p : rec.under(music)) {
    EXPECT_EQ(p.find("x.mp3"), std::string::npos) << p;
    EXPECT_EQ(p.find("y.mp3"), std::string::npos) << p;
  }
}

TEST_F(Watcher, NewFolderIsReportedAndWatched) {
  watch();
  ASSERT_TRUE(wait_watches(1));
  // The file lands before the folder's watch can exist; the folder itself
  // stands for it.
  make_dir(music + "/new");
  ASSERT_TRUE(testkit::write_file(music + "/new/song.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/new"));
  ASSERT_TRUE(wait_watches(2));
  ASSERT_TRUE(testkit::write_file(music + "/new/later.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/new/later.mp3"));

  std::filesystem::create_directories(music + "/x/y/z");
  ASSERT_TRUE(testkit::write_file(music + "/x/y/z/deep.mp3", "x"));
  // The inner folders may be found by scanning x rather than through events, so only the report
  // for x itself is waited for.
  EXPECT_TRUE(rec.wait_for(music + "/x"));
  // These are music, new, x, y and z.
  ASSERT_TRUE(wait_watches(5));
  ASSERT_TRUE(testkit::write_file(music + "/x/y/z/later.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/x/y/z/later.mp3"));
}

TEST_F(Watcher, RootDeletedAndMadeAgain) {
  make_dir(music + "/sub");
  watch();
  ASSERT_TRUE(wait_watches(2));
  std::filesystem::remove_all(music);
  EXPECT_TRUE(rec.wait_for(music));
  // Shows that the loss has been dealt with before the folder is made again; otherwise this could
  // turn into the quick replacement tested next.
  ASSERT_TRUE(wait_watches(0));
  make_dir(music);
  // Seen again at a refresh: reported once more, as a whole.
  EXPECT_TRUE(rec.wait_for(music, 2));
  ASSERT_TRUE(wait_watches(1));
  ASSERT_TRUE(testkit::write_file(music + "/song.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/song.mp3"));
  // One report for the loss and one for the return; the write of song.mp3 counts under its own
  // path.
  EXPECT_EQ(rec.count(music), 2u);
}

TEST_F(Watcher, RootReplacedAtOnceIsWatchedAgain) {
  // With no refresh for an hour, the new folder's watch has to come from handling the move itself.
  watch(std::chrono::hours(1));
  ASSERT_TRUE(wait_watches(1));
  // The new root exists before the watcher reads of the old one's move, so
  // the set of existing roots looks unchanged.
  rec.hold();
  ASSERT_TRUE(testkit::write_file(music + "/first.mp3", "x"));
  ASSERT_EQ(::rename(music.c_str(), tmp.file("old").c_str()), 0);
  make_dir(music);
  rec.release();
  EXPECT_TRUE(rec.wait_for(music));
  ASSERT_TRUE(wait_watches(1));
  ASSERT_TRUE(testkit::write_file(music + "/song.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/song.mp3"));
}

TEST_F(Watcher, RootMovedAwayStopsReporting) {
  make_dir(music + "/sub");
  watch();
  ASSERT_TRUE(wait_watches(2));
  std::string moved = tmp.file("moved");
  ASSERT_EQ(::rename(music.c_str(), moved.c_str()), 0);
  EXPECT_TRUE(rec.wait_for(music));
  // An inotify watch follows the folder, not its path. Watches left in place would go on reporting
  // files in the moved folder under the old name.
  ASSERT_TRUE(wait_watches(0));
  ASSERT_TRUE(testkit::write_file(moved + "/sub/song.mp3", "x"));
  // With no watch left there is no marker to wait for, so a fixed sleep of two refresh intervals
  // gives a wrong report time to appear.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rec.under(music), std::vector<std::string>{music});
  EXPECT_TRUE(rec.under(moved).empty());
}

TEST_F(Watcher, FolderRenamedInsideRootReportsItsNewPath) {
  make_dir(music + "/sub");
  make_dir(music + "/sub/inner");
  watch();
  ASSERT_TRUE(wait_watches(3));
  ASSERT_EQ(::rename((music + "/sub").c_str(), (music + "/sub2").c_str()), 0);
  EXPECT_TRUE(rec.wait_for(music + "/sub"));
  EXPECT_TRUE(rec.wait_for(music + "/sub2"));
  // The folder inner was not renamed itself, yet the path reported for it must follow its parent's
  // new name.
  ASSERT_TRUE(testkit::write_file(music + "/sub2/inner/song.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(music + "/sub2/inner/song.mp3"));
  EXPECT_TRUE(rec.under(music + "/sub/inner").empty());
  // Still music, sub2 and inner: the rename may neither lose a watch nor leave a second one
  // behind.
  EXPECT_EQ(watch_count(), 3);

  // Moved out of the root: its watches go with it.
  ASSERT_EQ(::rename((music + "/sub2").c_str(), tmp.file("outside").c_str()), 0);
  ASSERT_TRUE(wait_watches(1));
  ASSERT_TRUE(testkit::write_file(tmp.file("outside/inner/away.mp3"), "x"));
  ASSERT_TRUE(testkit::write_file(music + "/last.mp3", "x"));
  ASSERT_TRUE(rec.wait_for(music + "/last.mp3"));
  for (const auto& p : rec.under(music)) EXPECT_EQ(p.find("away.mp3"), std::string::npos) << p;
}

TEST_F(Watcher, EmptyRootsLeaveNoWatch) {
  make_dir(music + "/a");
  make_dir(music + "/b");
  watch();
  ASSERT_TRUE(wait_watches(3));
  watcher->set_roots({music});
  // Follows at once, so the roots set just before may still be being scanned. The last call has to
  // win, whatever the first one got done.
  watcher->set_roots({});
  ASSERT_TRUE(wait_watches(0));
  watcher->set_roots({music});
  ASSERT_TRUE(wait_watches(3));
  watcher.reset();
  // Checked without waiting, because the destructor must have given up the watches by the time it
  // returns.
  EXPECT_EQ(watch_count(), 0);
}

TEST_F(Watcher, MissingRootIsWatchedOnceItAppears) {
  std::string later = tmp.file("later");
  watcher = ovc::FolderWatcher::create(rec.callback(), 100ms);
  watcher->set_roots({later, music});
  // Only music exists so far; the missing root must not keep it from being watched.
  ASSERT_TRUE(wait_watches(1));
  make_dir(later);
  ASSERT_TRUE(wait_watches(2));
  ASSERT_TRUE(testkit::write_file(later + "/song.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(later + "/song.mp3"));
  // Never seen before, so its appearance is no change.
  EXPECT_EQ(rec.count(later), 0u);
}

TEST_F(Watcher, LostEventsReportEveryRoot) {
  // The loop below has to overflow the kernel's event queue, so its size depends on this limit.
  // With 16384, for example, it writes 8292 files and causes 16584 events.
  int queue_limit = std::stoi(testkit::slurp("/proc/sys/fs/inotify/max_queued_events"));
  if (queue_limit > 100000) GTEST_SKIP() << "event queue too long to fill: " << queue_limit;
  std::string other = tmp.file("other");
  make_dir(other);
  watcher = ovc::FolderWatcher::create(rec.callback(), std::chrono::hours(1));
  watcher->set_roots({music, other});
  ASSERT_TRUE(wait_watches(2));
  rec.hold();  // the watcher's thread stops at its first report
  ASSERT_TRUE(testkit::write_file(music + "/first.mp3", "x"));
  // From here on the thread is stuck in the callback and reads no more events, so the queue can
  // fill.
  ASSERT_TRUE(rec.wait_held());
  // Each file gives a create and a close-write.
  for (int i = 0; i < queue_limit / 2 + 100; ++i)
    ASSERT_TRUE(testkit::write_file(music + "/f" + std::to_string(i), ""));
  rec.release();
  // Nothing has changed in this folder and no refresh is due, so its report can only come from the
  // overflow.
  EXPECT_TRUE(rec.wait_for(other));
  EXPECT_TRUE(rec.wait_for(music));
  // Watching goes on after the overflow.
  ASSERT_TRUE(testkit::write_file(other + "/after.mp3", "x"));
  EXPECT_TRUE(rec.wait_for(other + "/after.mp3"));
}

TEST_F(Watcher, NoReportAfterDestruction) {
  std::atomic<bool> destroyed{false}, late{false}, writing{true};
  watcher = ovc::FolderWatcher::create(
      [&](const std::string&) {
        // The flag is set after reset has returned, so reports during the destruction are still
        // allowed.
        if (destroyed) late = true;
        // Slow callbacks make it likely that one is running when the watcher is destroyed, which
        // is the moment that matters here.
        std::this_thread::sleep_for(1ms);
      },
      100ms);
  watcher->set_roots({music});
  ASSERT_TRUE(wait_watches(1));
  std::thread writer([&] {
    for (int i = 0; writing; ++i) testkit::write_file(music + "/f" + std::to_string(i % 50), "x");
  });
  std::this_thread::sleep_for(100ms);
  watcher.reset();
  destroyed = true;
  // The writer is still busy during this time, so a watcher thread that had survived would have
  // something to report.
  std::this_thread::sleep_for(50ms);
  writing = false;
  writer.join();
  EXPECT_FALSE(late);
}

TEST(WatcherUnavailable, LogsOnceAndSaysUnsupported) {
  if (kSanitizers)
    GTEST_SKIP() << "the sanitizer runtime needs free descriptors of its own to check calls";
  testkit::TempDir data;
  // Runs in a child process, as the lowered descriptor limit and the descriptors used up by dup
  // would spoil the tests after it. The child exits with 0 if the watcher could be created, given
  // roots and destroyed while calling itself unsupported.
  EXPECT_EXIT(
      {
        ovc::log_open(data.path());
        ovc::log_line("test", "log file opened");
        struct rlimit lim;
        getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &lim);
        while (::dup(0) >= 0) {
        }
        // The log file is open already; only the watcher lacks descriptors.
        auto w = ovc::FolderWatcher::create([](const std::string&) {});
        w->set_roots({data.path()});
        bool supported = w->supported();
        w.reset();
        _exit(supported ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(data.path() + "/logs"))
    log += testkit::slurp(e.path());
  size_t first = log.find("[scan] folder watching unavailable: ");
  EXPECT_NE(first, std::string::npos) << log;
  // The phrase starts seven characters into the match, after "[scan] ", so searching from 20 on
  // skips it and finds only a second message.
  EXPECT_EQ(log.find("folder watching", first + 20), std::string::npos) << log;
}
