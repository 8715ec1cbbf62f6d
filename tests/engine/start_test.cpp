// Starting and stopping the engine through the C API: the data folder, its
// lock against other processes, and refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/app.h"
#include "ovc.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

size_t count_in(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string all_logs(const std::string& data_dir) {
  std::string out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data_dir + "/logs", ec)) out += testkit::slurp(e.path());
  return out;
}

// Calls ovc_start from a separate program that loads the shared library.
int start_in_other_process(const std::string& dir) {
  std::string py =
      "import ctypes,sys\n"
      "lib=ctypes.CDLL(sys.argv[1])\n"
      "r=lib.ovc_start(sys.argv[2].encode(),None,None)\n"
      "sys.exit(r)\n";
  std::string env;
#ifdef __SANITIZE_ADDRESS__
  // The sanitized library needs its runtimes loaded first in a program that
  // wasn't built with them.
  env = "LD_PRELOAD=\"$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)\" "
        "ASAN_OPTIONS=detect_leaks=0 ";
#endif
  auto r = testkit::run(env + "/usr/bin/python3 -c " + testkit::shell_quote(py) + " " +
                        testkit::shell_quote(OVC_LIBOVC_PATH) + " " + testkit::shell_quote(dir));
  return r.status;
}

stack_t current_alt_stack() {
  stack_t ss{};
  sigaltstack(nullptr, &ss);
  return ss;
}

bool same_alt_stack(const stack_t& a, const stack_t& b) {
  return (a.ss_flags & SS_DISABLE) == (b.ss_flags & SS_DISABLE) &&
         ((a.ss_flags & SS_DISABLE) || (a.ss_sp == b.ss_sp && a.ss_size == b.ss_size));
}

// Made before the engine starts on a thread, so it is destroyed after the
// engine's own per-thread state: it sees what the thread's end left behind.
struct AltStackAtThreadEnd {
  stack_t before = current_alt_stack();
  bool* restored = nullptr;
  ~AltStackAtThreadEnd() {
    if (restored) *restored = same_alt_stack(current_alt_stack(), before);
  }
};

}  // namespace

TEST(Start, CreatesTheDataFolderLayoutAndStopsCleanly) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  ASSERT_EQ(ovc_start((dir + "//\\/").c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(ovc::app().data_dir, dir);
  for (const char* name : {"in-use.lock", "logs", "crashes", "selfies", "ovc.db", "songlist.db"})
    EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir + "/in-use.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(all_logs(dir).find("[start] data folder " + dir + "\r\n"), std::string::npos);

  // One engine runs one data folder: a second start is refused and starts nothing.
  testkit::TempDir other;
  EXPECT_EQ(ovc_start(other.file("data").c_str(), nullptr, nullptr), 0);
  EXPECT_FALSE(fs::exists(other.file("data")));
  EXPECT_EQ(ovc::app().data_dir, dir);

  ovc_shutdown();
  EXPECT_NE(all_logs(dir).find("[stop] shutting down\r\n"), std::string::npos);
  EXPECT_FALSE(ovc::app().poll_thread.joinable());
  EXPECT_EQ(ovc::app().app_db, nullptr);
  EXPECT_EQ(ovc::app().song_db, nullptr);
  // The lock is free again, for this process and for others.
  EXPECT_EQ(start_in_other_process(dir), 1);
  ovc_shutdown();  // a second shutdown does nothing
}

TEST(Start, EmptyDataFolderIsRefusedAndWritesNothing) {
  testkit::TempDir tmp;
  const auto old = fs::current_path();
  fs::current_path(tmp.path());
  bool root_lock_before = fs::exists("/in-use.lock");
  for (const char* d : {static_cast<const char*>(nullptr), "", "/", "///", "\\/"}) {
    EXPECT_EQ(ovc_start(d, nullptr, nullptr), 0) << (d ? d : "(null)");
  }
  fs::current_path(old);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_EQ(fs::exists("/in-use.lock"), root_lock_before);
  EXPECT_FALSE(fs::exists("/logs/ovc-"));
}

TEST(Start, SecondProcessGetsTwoAndWritesNothing) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");

  // Forked before this process starts any engine thread, so the child is a
  // clean copy; it waits until the parent holds the folder.
  int go[2], answer[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(answer), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c;
    if (read(go[0], &c, 1) != 1) _exit(100);
    int r = ovc_start(dir.c_str(), nullptr, nullptr);
    _exit(r);
  }
  ASSERT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 1);
  const std::string log_before = all_logs(dir);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(start_in_other_process(dir), 2);
  EXPECT_EQ(all_logs(dir), log_before);
  EXPECT_EQ(count_in(all_logs(dir), "[start] data folder"), 1u);
  ovc_shutdown();
  close(go[0]);
  close(go[1]);
  close(answer[0]);
  close(answer[1]);
}

TEST(Start, OutsideLockHolderMakesStartReturnTwo) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  fs::create_directory(dir);
  const std::string lock = dir + "/in-use.lock";
  const std::string ready = tmp.file("ready"), release = tmp.file("release");
  // util-linux flock holds the lock until its command ends.
  std::string script = "touch " + testkit::shell_quote(ready) + "; n=0; while [ ! -e " +
                       testkit::shell_quote(release) +
                       " ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done";
  testkit::run("flock " + testkit::shell_quote(lock) + " sh -c " + testkit::shell_quote(script) +
               " >/dev/null 2>&1 &");
  for (int i = 0; i < 500 && !fs::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(ready));

  EXPECT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 2);
  EXPECT_FALSE(fs::exists(dir + "/logs"));
  EXPECT_FALSE(fs::exists(dir + "/ovc.db"));

  testkit::write_file(release, "");
  bool started = false;
  for (int i = 0; i < 500 && !started; ++i) {
    started = ovc_start(dir.c_str(), nullptr, nullptr) == 1;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(started);
  ovc_shutdown();
}

// The lock file can't be made: an ordinary failure (0), never "already
// running" (2), which only another holder of the lock means.
TEST(Start, FolderWithoutALockFileFailsWithZero) {
  testkit::TempDir tmp;
  testkit::write_file(tmp.file("plain"), "x");
  fs::create_directories(tmp.file("odd/in-use.lock"));
  std::vector<std::string> dirs = {tmp.file("plain/data"), tmp.file("plain"), tmp.file("missing/parent/data"),
                                   tmp.file("odd")};
  // Permissions don't stop the superuser.
  if (geteuid() != 0) {
    fs::create_directories(tmp.file("locked"));
    fs::permissions(tmp.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    dirs.push_back(tmp.file("locked"));
  }
  for (const std::string& dir : dirs) {
    EXPECT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 0) << dir;
    EXPECT_FALSE(fs::exists(dir + "/logs")) << dir;
  }
  if (geteuid() != 0) fs::permissions(tmp.file("locked"), fs::perms::owner_all);
}

TEST(Start, FilesOfTheEngineAreCloseOnExec) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  ASSERT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 1);
  ovc_log("ui", "open the log");
  int seen = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = fs::read_symlink(e.path(), ec);
    if (ec || target.string().rfind(dir, 0) != 0) continue;
    ++seen;
    std::string info = testkit::slurp("/proc/self/fdinfo/" + e.path().filename().string());
    auto at = info.find("flags:");
    ASSERT_NE(at, std::string::npos);
    unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
    EXPECT_TRUE(flags & 02000000) << target;  // O_CLOEXEC
  }
  EXPECT_GE(seen, 4);  // lock, log, ovc.db, songlist.db
  ovc_shutdown();
}

TEST(Start, UnopenableSongListFailsTheStart) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  fs::create_directories(dir + "/songlist.db");
  EXPECT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 0);
  EXPECT_FALSE(ovc::app().poll_thread.joinable());
  ovc_shutdown();
  fs::remove(dir + "/songlist.db");
  EXPECT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 1);
  ovc_shutdown();
}

// The crash handler's alternate signal stack belongs to the thread that
// started the engine; the caller's own comes back at shutdown or when that
// thread ends (a sanitizer's thread teardown frees whatever stack is in place).
TEST(Start, AlternateSignalStackGoesBackToTheCaller) {
  testkit::TempDir tmp;
  const std::string dir = tmp.file("data");
  const stack_t before = current_alt_stack();
  ASSERT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 1);
  const stack_t during = current_alt_stack();
  EXPECT_FALSE(during.ss_flags & SS_DISABLE);
  EXPECT_FALSE(same_alt_stack(during, before));
  ovc_shutdown();
  EXPECT_TRUE(same_alt_stack(current_alt_stack(), before));

  // Started on a thread that ends before the shutdown.
  bool restored = false, replaced = false;
  std::thread starter([&] {
    thread_local AltStackAtThreadEnd check;
    check.restored = &restored;
    if (ovc_start(dir.c_str(), nullptr, nullptr) != 1) return;
    replaced = !same_alt_stack(current_alt_stack(), check.before);
  });
  starter.join();
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(restored);
  ovc_shutdown();

  // Started again on this thread after that.
  ASSERT_EQ(ovc_start(dir.c_str(), nullptr, nullptr), 1);
  EXPECT_FALSE(same_alt_stack(current_alt_stack(), before));
  ovc_shutdown();
  EXPECT_TRUE(same_alt_stack(current_alt_stack(), before));
}
