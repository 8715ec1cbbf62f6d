/*
 * Drives the crash reporter in forked children and judges it from the parent. A child installs the
 * handlers on a temporary data directory, then crashes or asks for a report; the parent looks at
 * how the child ended and reads what lies under /crashes. A child's memory is lost to the parent,
 * so results come back as an exit status or as files in that directory. Small helpers list the
 * reports, split them into lines and check the stack lines, and a table of crashes feeds the main
 * test.
 */
#include "foundation/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

#include "ovc.h"
#include "foundation/log.h"
#include "support/testkit.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace {

// The handlers are installed once a process, so every test installs them in
// a forked child only and this process stays as it started.
#define IN_CHILD(...) EXPECT_EXIT({ __VA_ARGS__; _exit(0); }, testing::ExitedWithCode(0), "")

// Gives the report names in sorted order, which is also their order in time because the stamp runs
// from year down to second. With the error_code a missing directory yields an empty list instead
// of an exception.
std::vector<std::string> reports(const std::string& data_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(data_dir + "/crashes", ec)) {
    std::string n = e.path().filename().string();
    // Prefix and ending make up 8 characters, so "ovc-.txt" with nothing between them doesn't
    // count.
    if (n.rfind("ovc-", 0) == 0 && n.size() > 8 && n.substr(n.size() - 4) == ".txt")
      names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A newline at the very end adds no empty last line: "a\n\n" gives "a" and "". That is why back()
// is the last written line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Stack lines as write_stack writes them, numbered from 0.
void expect_stack(const std::vector<std::string>& lines, size_t first, size_t end) {
  // A frame with a name: the text takes up at least 24 characters, then come the address in 16 hex
  // digits, the load address and the offset. What follows may be empty.
  static const std::regex named(R"(^[ \d]\d \S.{23,} 0x[0-9a-f]{16}  load 0x[0-9a-f]+ \+0x[0-9a-f]+  .*$)");
  static const std::regex unnamed(R"(^[ \d]\d \? 0x[0-9a-f]{16}$)");
  // At least three frames are needed. The sum on the right can't wrap when end is below first, as
  // a subtraction would. A failure leaves only this helper; the calling test goes on.
  ASSERT_GT(end, first + 2) << "too few stack lines";
  for (size_t i = first; i < end; ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], named) || std::regex_match(lines[i], unnamed)) << lines[i];
    // Numbers are right-aligned in two places, so frame 3 starts with " 3 " and frame 12 with "12
    // ".
    std::string number = std::to_string(i - first);
    if (number.size() < 2) number = " " + number;
    EXPECT_EQ(lines[i].substr(0, 3), number + " ") << lines[i];
  }
}


// Called in the children only, so the parent keeps its own limit. The deliberate crashes then
// leave no core files behind.
void no_core_files() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// Being volatile, it has to be read at each call, so the compiler can't conclude that the
// recursion below has no end.
volatile int g_never = 0;

// Each call uses up at least the 2 KiB of pad. Adding pad[1] after the inner call keeps it from
// being a tail call, which could be turned into a loop that never fills the stack.
__attribute__((noinline)) int overflow_stack(int depth) {
  volatile char pad[2048];
  pad[depth % sizeof pad] = static_cast<char>(depth);
  if (g_never) return pad[0];
  return overflow_stack(depth + 1) + pad[1];
}

// The pointer is volatile so that the compiler can't see the bad address and treat the write as
// undefined. The value has to agree with the "0x10" in the first header of kCrashes.
int* volatile g_bad_pointer = reinterpret_cast<int*>(0x10);

// The process ends by the signal itself. AddressSanitizer, whose handler ours
// hands on to, ends it with its own report and exit status instead.
bool died_of(int status, int sig) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == sig) return true;
  // The signal can't be told from the exit status, so any status but 0 is accepted here.
  return kAddressSanitizer && WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

struct CrashCase {
  const char* name;
  int sig;
  const char* header;  // the first line, or its start when the address varies
  bool exact_header;
  void (*crash)();
  const char* frame;  // a text some stack line must hold, or null
};

// The stack overflow can be reported only if the handler runs on an alternate signal stack, since
// the normal one has no room left. The trap case relies on __builtin_trap raising SIGILL, as on
// x86; other processors may raise another signal.
const CrashCase kCrashes[] = {
    {"bad pointer", SIGSEGV, "Ovalis crashed: SIGSEGV (bad memory access) at address 0x10", true,
     [] { *g_bad_pointer = 1; }, nullptr},
    {"abort", SIGABRT, "Ovalis crashed: SIGABRT (aborted) at address 0x0", true,
     [] { std::abort(); }, "abort"},
    {"stack overflow", SIGSEGV, "Ovalis crashed: SIGSEGV (bad memory access) at address 0x", false,
     [] { overflow_stack(0); }, nullptr},
    {"trap instruction", SIGILL, "Ovalis crashed: SIGILL (illegal instruction) at address 0x", false,
     [] { __builtin_trap(); }, nullptr},
};

}  // namespace

TEST(CrashReport, FatalSignalLeavesAReportAndStillKills) {
  for (const CrashCase& c : kCrashes) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that the count of one report below covers this crash
    // alone.
    testkit::TempDir data;
    EXPECT_EXIT(
        {
          no_core_files();
          ovc::crash_install(data.path());
          c.crash();
        },
        [&c](int status) { return died_of(status, c.sig); }, "");
    auto names = reports(data.path());
    ASSERT_EQ(names.size(), 1u);
    std::string path = data.path() + "/crashes/" + names[0];
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Readable and writable by the owner only. The mask drops the file type but keeps the setuid,
    // setgid and sticky bits in the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string text = testkit::slurp(path);
    auto lines = lines_of(text);
    ASSERT_GE(lines.size(), 6u) << text;
    if (c.exact_header) EXPECT_EQ(lines[0], c.header);
    else EXPECT_EQ(lines[0].rfind(c.header, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back().rfind("Linux's own report: ", 0), 0u) << lines.back();
    // Checked on the raw text, since getline hides whether the last line was ended.
    EXPECT_EQ(text.back(), '\n');
    // The frames lie between the two blank lines. In a report of 9 lines, 0 is the header, 2 to 6
    // are frames, 7 is blank and 8 is the closing line.
    expect_stack(lines, 2, lines.size() - 2);
    if (c.frame) {
      // Library and function must stand on the same line, so a match elsewhere in the text doesn't
      // count.
      bool seen = false;
      for (size_t i = 2; i + 2 < lines.size(); ++i)
        seen = seen || (lines[i].find("libc.so.6") != std::string::npos &&
                        lines[i].find(c.frame) != std::string::npos);
      EXPECT_TRUE(seen) << text;
    }
  }
}

namespace {
void exit_42(int, siginfo_t*, void*) { _exit(42); }
void exit_43(int) { _exit(43); }
}  // namespace

// Covers both forms of handler, the one with three arguments under SA_SIGINFO and the plain one,
// which have to be called differently. The exit code proves that the earlier handler ran, and the
// single report proves that ours ran too.
TEST(CrashReport, HandlerInstalledEarlierStillRuns) {
  testkit::TempDir info_data, plain_data;
  EXPECT_EXIT(
      {
        struct sigaction act = {};
        act.sa_sigaction = exit_42;
        act.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &act, nullptr);
        ovc::crash_install(info_data.path());
        *g_bad_pointer = 1;
      },
      testing::ExitedWithCode(42), "");
  EXPECT_EQ(reports(info_data.path()).size(), 1u);
  EXPECT_EXIT(
      {
        signal(SIGABRT, exit_43);
        ovc::crash_install(plain_data.path());
        std::abort();
      },
      testing::ExitedWithCode(43), "");
  EXPECT_EQ(reports(plain_data.path()).size(), 1u);
}

// If the second install took our own handler for the earlier one, handing on would go round in
// circles and the child wouldn't die of SIGABRT. The later directory is the one that gets the
// report.
TEST(CrashReport, InstallingAgainDoesNotLoop) {
  testkit::TempDir first, second;
  EXPECT_EXIT(
      {
        no_core_files();
        ovc::crash_install(first.path());
        ovc::crash_install(second.path());
        std::abort();
      },
      [](int status) { return died_of(status, SIGABRT); }, "");
  EXPECT_EQ(reports(first.path()).size(), 0u);
  EXPECT_EQ(reports(second.path()).size(), 1u);
}

TEST(CrashReport, InstallKeepsTheTenNewest) {
  testkit::TempDir data;
  std::string dir = data.path() + "/crashes";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::vector<std::string> made;
  // Starting at 10 keeps the seconds at two digits, so the names sort in the order of i.
  for (int i = 10; i < 22; ++i) {
    made.push_back("ovc-20260101-0000" + std::to_string(i) + ".txt");
    ASSERT_TRUE(testkit::write_file(dir + "/" + made.back(), "x"));
  }
  for (const char* other : {"notes.txt", "ovc-.log", "ovc-20250101-000000.log"})
    ASSERT_TRUE(testkit::write_file(dir + "/" + other, "x"));
  // A directory named like the oldest report has to survive the pruning.
  ASSERT_EQ(::mkdir((dir + "/ovc-20000101-000000.txt").c_str(), 0700), 0);
  IN_CHILD(ovc::crash_install(data.path()));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  // Of the twelve files made, those ending in 10 and 11 are the oldest and must go; 12 to 21 stay.
  std::vector<std::string> want(made.begin() + 2, made.end());
  for (const char* other :
       {"notes.txt", "ovc-.log", "ovc-20000101-000000.txt", "ovc-20250101-000000.log"})
    want.push_back(other);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

TEST(CrashDump, NothingBeforeInstall) {
  EXPECT_EXIT(_exit(ovc::crash_dump("note").empty() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(CrashDump, WritesNoteAndStack) {
  testkit::TempDir data;
  // The count of 16 takes in the null byte and "hidden" after it. The report is expected to end
  // the note at the null byte.
  IN_CHILD({
    ovc::crash_install(data.path());
    ovc::crash_dump(std::string("two words\0hidden", 16));
    ovc::crash_dump("");
  });
  auto names = reports(data.path());
  ASSERT_EQ(names.size(), 2u);
  std::string path = data.path() + "/crashes/" + names[0];
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string text = testkit::slurp(path);
  const std::string head = "Ovalis error report\n\ntwo words\n\nWhere the report was made:\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  auto lines = lines_of(text);
  expect_stack(lines, 5, lines.size());
  EXPECT_EQ(testkit::slurp(data.path() + "/crashes/" + names[1])
                .rfind("Ovalis error report\n\n\n\nWhere the report was made:\n 0 ", 0),
            0u);
}

TEST(CrashDump, ReturnsThePathItWrote) {
  testkit::TempDir data;
  std::string out = data.file("paths");
  IN_CHILD({
    ovc::crash_install(data.path());
    std::string all;
    for (int i = 0; i < 5; ++i) all += ovc::crash_dump("note " + std::to_string(i)) + "\n";
    testkit::write_file(out, all);
  });
  // Five reports within a second or two: none replaces another, and their
  // names sort in the order they were written.
  auto paths = lines_of(testkit::slurp(out));
  auto names = reports(data.path());
  ASSERT_EQ(names.size(), 5u);
  ASSERT_EQ(paths.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(data.path() + "/crashes/" + names[i], paths[i]);
    EXPECT_NE(testkit::slurp(paths[i]).find("\n\nnote " + std::to_string(i) + "\n\n"),
              std::string::npos);
  }
}

TEST(CrashDump, PrunesAfterWritingAndKeepsItsOwn) {
  testkit::TempDir data;
  std::string dir = data.path() + "/crashes";
  // The ten old files are written after the install, so its pruning can't have touched them. The
  // dump makes eleven, and the one ending in 10 has to go.
  IN_CHILD({
    ovc::crash_install(data.path());
    for (int i = 10; i < 20; ++i)
      testkit::write_file(dir + "/ovc-20000101-0000" + std::to_string(i) + ".txt", "x");
    ovc::crash_dump("latest");
  });
  auto names = reports(data.path());
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), "ovc-20000101-000011.txt");
  EXPECT_NE(testkit::slurp(dir + "/" + names.back()).find("latest"), std::string::npos);
}

TEST(CrashDump, NamedByLocalTime) {
  const char* old = getenv("TZ");
  // Copied because the setenv below may invalidate what getenv returned.
  std::string saved = old ? old : "";
  // Five and a half hours east: a zone no test machine runs in by chance.
  setenv("TZ", "XYZ-05:30", 1);
  // localtime_r isn't obliged to notice a changed TZ by itself. The child is forked later and
  // inherits the zone.
  tzset();
  auto stamp = [] {
    // time() reads a coarse clock that can lag CLOCK_REALTIME by a tick,
    // enough to put "after" a second before the report's own stamp.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t now = ts.tv_sec;
    struct tm tm;
    localtime_r(&now, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return std::string(buf);
  };
  testkit::TempDir data;
  std::string before = stamp();
  IN_CHILD({
    ovc::crash_install(data.path());
    ovc::crash_dump("when");
  });
  // Taken while the test zone still holds, so that both stamps and the report's name use the same
  // clock. The zone is put back before the first ASSERT, which could leave the test early.
  std::string after = stamp();
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  auto names = reports(data.path());
  ASSERT_EQ(names.size(), 1u);
  // Skips "ovc-" and takes 8 digits, a dash and 6 digits. Such stamps have a fixed width, so
  // comparing them as text compares the times.
  std::string got = names[0].substr(4, 15);
  EXPECT_TRUE(got >= before && got <= after) << names[0] << " " << before;
}

TEST(CrashDump, ThroughTheCApiAndIntoTheLog) {
  testkit::TempDir data;
  std::string out = data.file("path");
  IN_CHILD({
    ovc::log_open(data.path());
    ovc::crash_install(data.path());
    char* p = ovc_crash_dump("asked for by support");
    testkit::write_file(out, p ? p : "(null)");
    ovc_free(p);
  });
  std::string path = testkit::slurp(out);
  auto names = reports(data.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(path, data.path() + "/crashes/" + names[0]);
  std::string log;
  // Reads all the logs there are, so the test needn't know how they are named.
  for (const auto& e : std::filesystem::directory_iterator(data.path() + "/logs"))
    log += testkit::slurp(e.path());
  EXPECT_NE(log.find(" [crash] asked for by support\r\n"), std::string::npos) << log;
}
