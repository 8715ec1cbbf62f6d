// The daily log: line format, day files, pruning to 14 days, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "support/testkit.h"

namespace fs = std::filesystem;

namespace {

// Local time is UTC in these tests, so dates and clocks are known.
struct UtcClock : ::testing::Environment {
  void SetUp() override {
    // The C library picks up the changed TZ through tzset().
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
// Initialised before main runs, so the environment is registered before the tests start.
// GoogleTest owns and deletes the object.
const auto* const utc_env = ::testing::AddGlobalTestEnvironment(new UtcClock);

// Gives microseconds since 1970, the unit the log's clock returns. at_utc(1970, 1, 1, 0, 0, 1, 5)
// is 1000005. timegm reads the fields as UTC whatever TZ says.
std::int64_t at_utc(int y, int mo, int d, int h, int mi, int s, int us) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return std::int64_t(timegm(&t)) * 1000000 + us;
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Gives each test an empty folder and a clock that stands still until the test changes now_.
class Log : public ::testing::Test {
 protected:
  void SetUp() override { now_ = at_utc(2026, 1, 31, 12, 0, 0, 0); use_fake_clock(); }
  // The clock function captures this fixture, and the log outlives it, so the function must be
  // removed before the fixture is destroyed.
  void TearDown() override { ovc::log_set_clock(nullptr); }
  void use_fake_clock() {
    ovc::log_set_clock([this] { return now_; });
  }
  std::string logs() const { return tmp_.file("logs"); }

  testkit::TempDir tmp_;
  std::int64_t now_ = 0;
};

}  // namespace

// Declared first: the log is process-wide and has not been opened yet.
TEST_F(Log, LinesBeforeOpenAreDropped) {
  ovc::log_line("start", "too early");
  ovc::log_open(tmp_.path());
  ovc::log_line("start", "in time");
  EXPECT_EQ(testkit::slurp(logs() + "/ovc-2026-01-31.log"), "12:00:00.000 [start] in time\r\n");
}

TEST_F(Log, LineBreaksAnywhereBecomeSpaces) {
  ovc::log_open(tmp_.path());
  // 7999 microseconds must print as .007: the fraction is cut, not rounded to .008.
  now_ = at_utc(2026, 1, 31, 9, 5, 7, 7999);
  // The two characters of \r\n turn into one space each, hence the double space in the expected
  // line.
  ovc::log_line("ui", "two\r\nwords");
  ovc::log_line("odd\ntag", "x\ry");
  EXPECT_EQ(testkit::slurp(logs() + "/ovc-2026-01-31.log"),
            "09:05:07.007 [ui] two  words\r\n"
            "09:05:07.007 [odd tag] x y\r\n");
}

TEST_F(Log, FirstLineAfterMidnightStartsANewFileAndPrunes) {
  ovc::log_open(tmp_.path());
  now_ = at_utc(2026, 1, 31, 23, 59, 59, 999000);
  ovc::log_line("state", "late");
  // Old days appear while the file is open; the switch at midnight prunes.
  for (int d = 1; d <= 20; ++d) {
    char name[40];
    std::snprintf(name, sizeof name, "ovc-2025-12-%02d.log", d);
    testkit::write_file(logs() + "/" + name, "old\r\n");
  }
  now_ = at_utc(2026, 2, 1, 0, 0, 0, 1000);
  // This write notices the new date, switches files and prunes; the log isn't opened again.
  ovc::log_line("state", "early");
  EXPECT_EQ(testkit::slurp(logs() + "/ovc-2026-01-31.log"), "23:59:59.999 [state] late\r\n");
  EXPECT_EQ(testkit::slurp(logs() + "/ovc-2026-02-01.log"), "00:00:00.001 [state] early\r\n");
  // 20 December files plus two current ones make 22. Keeping 14 leaves the two current ones and
  // the 12 newest from December, the 9th to the 20th.
  auto names = names_in(logs());
  EXPECT_EQ(names.size(), 14u);
  EXPECT_TRUE(names.count("ovc-2025-12-09.log"));
  EXPECT_FALSE(names.count("ovc-2025-12-08.log"));
}

TEST_F(Log, OpenKeepsTheFourteenNewestAndLeavesOtherNamesAlone) {
  fs::create_directories(logs());
  std::vector<std::string> days;
  for (int d = 1; d <= 20; ++d) {
    char name[40];
    std::snprintf(name, sizeof name, "ovc-2025-11-%02d.log", d);
    days.push_back(name);
    testkit::write_file(logs() + "/" + name, "");
  }
  for (const char* other : {"notes.txt", "ovc-.txt", "crash.log", ".log"})
    testkit::write_file(logs() + "/" + other, "");
  fs::create_directory(logs() + "/ovc-2000-01-01.log");  // a folder is never a day file
  ovc::log_open(tmp_.path());

  // 20 - 14 = 6, so the six oldest days go and the 7th to the 20th stay. The file of today isn't
  // expected, because opening alone writes no line. The other names neither count towards the 14
  // nor get deleted.
  std::set<std::string> expected(days.begin() + 6, days.end());
  for (const char* other : {"notes.txt", "ovc-.txt", "crash.log", ".log", "ovc-2000-01-01.log"})
    expected.insert(other);
  EXPECT_EQ(names_in(logs()), expected);
}

TEST_F(Log, PruningNeverDeletesTheFileOfToday) {
  ovc::log_open(tmp_.path());
  // The clock went back: fifteen files carry later dates than today's.
  now_ = at_utc(2020, 3, 1, 8, 0, 0, 0);
  ovc::log_line("start", "first");
  for (int d = 1; d <= 15; ++d) {
    char name[40];
    std::snprintf(name, sizeof name, "ovc-2026-01-%02d.log", d);
    testkit::write_file(logs() + "/" + name, "");
  }
  // Of 16 files two must go. By date the file of today is the oldest, yet it stays, and the 1st
  // and 2nd of January 2026 are removed instead. That leaves 13 later days and today.
  ovc::prune("ovc-", ".log");
  // Lands in the same day file as the first line, which shows that the file survived pruning.
  ovc::log_line("start", "second");
  auto names = names_in(logs());
  EXPECT_EQ(names.size(), 14u);
  EXPECT_TRUE(names.count("ovc-2020-03-01.log"));
  EXPECT_FALSE(names.count("ovc-2026-01-01.log"));
  EXPECT_FALSE(names.count("ovc-2026-01-02.log"));
  EXPECT_EQ(testkit::slurp(logs() + "/ovc-2020-03-01.log"),
            "08:00:00.000 [start] first\r\n08:00:00.000 [start] second\r\n");
}

TEST_F(Log, UnwritableFolderDropsLinesAndRetries) {
  // The logs folder can't be made where a file stands.
  testkit::write_file(logs(), "in the way");
  ovc::log_open(tmp_.path());
  ovc::log_line("start", "lost");
  fs::remove(logs());
  fs::create_directory(logs());
  // The log tries the folder again for this line without another log_open. The line lost earlier
  // is not kept back and written now.
  ovc::log_line("start", "kept");
  EXPECT_EQ(testkit::slurp(logs() + "/ovc-2026-01-31.log"), "12:00:00.000 [start] kept\r\n");
}

TEST_F(Log, LinesFromManyThreadsNeverInterleave) {
  // With the real clock the run may cross midnight, so the lines of all day files are joined below
  // before they are checked.
  ovc::log_set_clock(nullptr);
  ovc::log_open(tmp_.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      std::string text(200, char('a' + t));
      for (int i = 0; i < 200; ++i) ovc::log_line("scan", text);
    });
  for (auto& th : threads) th.join();
  std::string all;
  for (const auto& name : names_in(logs())) all += testkit::slurp(logs() + "/" + name);
  // \1{199} demands the same letter 200 times, so a line with text from two threads doesn't match.
  // The \r stays in the pattern because the loop splits at \n alone.
  const std::regex line(R"(\d\d:\d\d:\d\d\.\d\d\d \[scan\] ([a-h])\1{199}\r)");
  size_t count = 0, start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    ASSERT_TRUE(std::regex_match(all.substr(start, end - start), line)) << all.substr(start, 60);
    ++count;
  }
  // Nothing may follow the last line end, so no line was cut short. The total is 8 threads times
  // 200 lines.
  EXPECT_EQ(start, all.size());
  EXPECT_EQ(count, 1600u);
}
