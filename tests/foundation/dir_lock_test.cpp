// The data-folder lock against other holders: this process, a forked child,
// util-linux flock.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/dir_lock.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

// Exit status of util-linux flock trying the lock without waiting.
int outside_try(const std::string& dir) {
  return testkit::run("flock -n " + testkit::shell_quote(dir + "/in-use.lock") + " true").status;
}

}  // namespace

TEST(DirLock, OneHolderAtATime) {
  testkit::TempDir tmp;
  ovc::DirLock a, b;
  EXPECT_FALSE(a.held());
  ASSERT_TRUE(a.acquire(tmp.path()));
  EXPECT_TRUE(a.held());
  struct stat st {};
  ASSERT_EQ(stat(tmp.file("in-use.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  EXPECT_FALSE(b.acquire(tmp.path()));  // a second open file description
  EXPECT_TRUE(b.held_elsewhere());
  EXPECT_NE(outside_try(tmp.path()), 0);
  EXPECT_TRUE(a.acquire(tmp.path()));   // taking it again on the same object is fine
  a.release();
  a.release();
  EXPECT_FALSE(a.held());
  EXPECT_EQ(outside_try(tmp.path()), 0);
  EXPECT_TRUE(b.acquire(tmp.path()));
  EXPECT_TRUE(fs::exists(tmp.file("in-use.lock")));  // never deleted
}

TEST(DirLock, DestroyingTheObjectReleasesIt) {
  testkit::TempDir tmp;
  {
    ovc::DirLock a;
    ASSERT_TRUE(a.acquire(tmp.path()));
  }
  ovc::DirLock b;
  EXPECT_TRUE(b.acquire(tmp.path()));
}

TEST(DirLock, ChildProcessHoldsItUntilItDies) {
  testkit::TempDir tmp;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ovc::DirLock lock;
    char c = lock.acquire(tmp.path()) ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();  // killed by the parent, like a crash
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  ovc::DirLock mine;
  EXPECT_FALSE(mine.acquire(tmp.path()));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // What the dead holder left behind doesn't stand in the way.
  EXPECT_TRUE(fs::exists(tmp.file("in-use.lock")));
  EXPECT_TRUE(mine.acquire(tmp.path()));
  close(ready[0]);
  close(ready[1]);
}

TEST(DirLock, OutsideHolderRefusesIt) {
  testkit::TempDir tmp;
  const std::string script = "touch " + testkit::shell_quote(tmp.file("ready")) +
                             "; while [ ! -e " + testkit::shell_quote(tmp.file("go")) +
                             " ]; do sleep 0.02; done";
  testkit::run("flock " + testkit::shell_quote(tmp.file("in-use.lock")) + " sh -c " +
               testkit::shell_quote(script) + " >/dev/null 2>&1 &");
  for (int i = 0; i < 500 && !fs::exists(tmp.file("ready")); ++i) usleep(10000);
  ovc::DirLock lock;
  EXPECT_FALSE(lock.acquire(tmp.path()));
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(lock.held_elsewhere());
  testkit::write_file(tmp.file("go"), "");
  bool got = false;
  for (int i = 0; i < 500 && !got; ++i) {
    got = lock.acquire(tmp.path());
    if (!got) usleep(10000);
  }
  EXPECT_TRUE(got);
}

TEST(DirLock, FolderWithoutRoomForTheFileFailsWithoutAHolder) {
  testkit::TempDir tmp;
  testkit::write_file(tmp.file("plain"), "");
  fs::create_directories(tmp.file("odd/in-use.lock"));
  ovc::DirLock lock;
  // After a refusal by a holder, so that each case must clear the answer.
  ovc::DirLock holder;
  ASSERT_TRUE(holder.acquire(tmp.path()));
  for (const std::string& dir : {tmp.file("missing"), tmp.file("plain"), tmp.file("odd")}) {
    EXPECT_FALSE(lock.acquire(tmp.path()));
    EXPECT_TRUE(lock.held_elsewhere());
    EXPECT_FALSE(lock.acquire(dir)) << dir;
    EXPECT_FALSE(lock.held_elsewhere()) << dir;
    EXPECT_FALSE(lock.held());
  }
}

TEST(DirLock, DescriptorIsCloseOnExec) {
  testkit::TempDir tmp;
  ovc::DirLock lock;
  ASSERT_TRUE(lock.acquire(tmp.path()));
  // A program started now must not keep the folder locked after we let go.
  auto r = testkit::run("ls -l /proc/$$/fd | grep -c in-use.lock");
  EXPECT_EQ(r.out, "0\n");
}
