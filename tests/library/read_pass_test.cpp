// The read pass: lengths and tags written back in batches, unreadable files
// marked, pauses and aborts, and how one probe result changes a row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/song_row.h"
#include "foundation/text.h"
#include "library/formats.h"
#include "library/read_pass.h"
#include "library/scan.h"
#include "library/songdb.h"
#include "support/testkit.h"

namespace fs = std::filesystem;
using ovc::IndexEvent;

namespace {

std::string u8(const std::u16string& s) { return ovc::u16_to_utf8(s); }

// The defaults leave the tags empty and the numbers 0, which stands for a tag that is not there.
ovc::ProbeResult probe_of(int duration, const std::string& title = "", const std::string& artist = "",
                          const std::string& album = "", const std::string& genre = "", int year = 0, int track = 0) {
  ovc::ProbeResult p;
  p.duration = duration;
  p.tags.title = title;
  p.tags.artist = artist;
  p.tags.album = album;
  p.tags.genre = genre;
  p.tags.year = year;
  p.tags.track = track;
  return p;
}

ovc::SongRow row_for(const std::string& path, int kind = 2) { return ovc::make_song_row(ovc::utf8_to_u16(path), kind); }

// The probe result carries a title and an artist, yet a duration of 0 outweighs them: the tags are
// ignored and what the file name gave is cleared too.
TEST(ApplyStage2, UnreadableClearsTheNameFields) {
  auto row = row_for("/m/Artist - Title.mp3");
  row.kw_xtra = u"old";
  int ftype = 2, len = -1;
  ovc::apply_stage2(row, ftype, len, probe_of(0, "T", "A"));
  EXPECT_EQ(len, 0);
  EXPECT_EQ(ftype, 0);
  EXPECT_EQ(row.track, 0);
  EXPECT_TRUE(row.artist.empty());
  EXPECT_TRUE(row.title.empty());
  EXPECT_TRUE(row.kw_xtra.empty());
  EXPECT_FALSE(row.kw_file.empty());  // the search words of the name stay
}

// An empty tag leaves the value from the name in place. Text starting with "http" in any case is
// dropped, which also catches "httpd".
TEST(ApplyStage2, TagsReplaceWhatTheNameGave) {
  struct Case {
    const char* name;
    ovc::ProbeResult probe;
    std::string artist, title;
    int track;
  } cases[] = {
      {"no tags keep the name", probe_of(200), "Artist", "Title", 0},
      {"tag artist flipped", probe_of(200, "", "Lennon, John"), "John Lennon", "Title", 0},
      {"web address dropped", probe_of(200, "HTTP://spam.example", "httpd"), "Artist", "Title", 0},
      {"long artist cut", probe_of(200, "", std::string(100, 'a')), std::string(79, 'a'), "Title", 0},
      {"cut then trimmed", probe_of(200, std::string(78, 'b') + "  tail"), "Artist", std::string(78, 'b'), 0},
      {"track", probe_of(200, "", "", "", "", 0, 9), "Artist", "Title", 9},
  };
  for (const auto& c : cases) {
    auto row = row_for("/m/Artist - Title.mp3");
    int ftype = 2, len = -1;
    ovc::apply_stage2(row, ftype, len, c.probe);
    EXPECT_EQ(len, 200) << c.name;
    // The type is passed by reference and stays as it was when the file could be read; it becomes
    // 0 only for an unreadable one.
    EXPECT_EQ(ftype, 2) << c.name;
    EXPECT_EQ(u8(row.artist), c.artist) << c.name;
    EXPECT_EQ(u8(row.title), c.title) << c.name;
    EXPECT_EQ(row.track, c.track) << c.name;
  }
}

TEST(ApplyStage2, SurrogatePairsAreNotSplit) {
  auto row = row_for("/m/x.mp3");
  std::string artist(78, 'a');
  // After 78 letters, this character takes UTF-16 units 79 and 80. A plain cut at 79 would leave
  // half a pair, so the whole character goes and 78 units remain.
  artist += "\xF0\x9F\x8E\xA4 more";  // U+1F3A4 straddles unit 79
  int ftype = 2, len = -1;
  ovc::apply_stage2(row, ftype, len, probe_of(5, "", artist));
  EXPECT_EQ(row.artist.size(), 78u);
}

TEST(ApplyStage2, TagWordsAreAddedOnce) {
  auto row = row_for("/Rock/Artist - Title.mp3");
  int ftype = 2, len = -1;
  // "(17)" is the ID3 number for Rock, which the folder name already supplies, just as the file
  // name supplies the artist. The year and the album words are new and are added.
  ovc::apply_stage2(row, ftype, len, probe_of(100, "Title", "Artist", "Greatest Hits", "(17)", 1999));
  const std::string xtra = u8(row.kw_xtra);
  EXPECT_NE(xtra.find("1999"), std::string::npos) << xtra;
  EXPECT_NE(xtra.find("greatest"), std::string::npos) << xtra;
  EXPECT_EQ(xtra.find("rock"), std::string::npos) << xtra;  // the folder already holds it
  EXPECT_EQ(xtra.find("artist"), std::string::npos) << xtra;
}

TEST(ApplyStage2, LongGenreIsCutAtAWordEnd) {
  auto row = row_for("/m/x.mp3");
  int ftype = 2, len = -1;
  // "Symphonic" ends at character 30 and "Metal" would end at 42. The first has to survive the cut
  // and the second has to be gone.
  ovc::apply_stage2(row, ftype, len, probe_of(100, "", "", "", "Progressive Melodic, Symphonic Power Metal Core"));
  const std::string xtra = u8(row.kw_xtra);
  EXPECT_NE(xtra.find("symphonic"), std::string::npos) << xtra;
  EXPECT_EQ(xtra.find("metal"), std::string::npos) << xtra;
}

class ReadPass : public ::testing::Test {
 protected:
  // Each test gets a new database file in its own folder. If opening fails, the assertion keeps
  // the test body from running.
  void SetUp() override {
    db = ovc::songdb_open(dir.file("songlist.db"), nullptr);
    ASSERT_NE(db, nullptr);
  }
  // Runs before the fixture's members are destroyed, so the database is closed before its folder
  // goes. Closing a null handle does nothing.
  void TearDown() override { sqlite3_close(db); }

  // Adds rows for files that do not exist. A len of -1 marks a song as waiting to be read, and the
  // read then finds nothing and marks it unreadable.
  void add_missing_songs(int n) {
    // One transaction around the loop saves SQLite a commit for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      const std::string sql = "INSERT INTO songs(raw_path, raw_file, ftype, len, mtime, last_seen) VALUES('" +
                              dir.path() + "/gone', 'song" + std::to_string(i) + ".mp3', 2, -1, 1, 1)";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }

  int count(const std::string& where) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM songs WHERE " + where).c_str(), -1, &st, nullptr);
    // A query that fails gives -1, which matches no expected count. If preparing failed, the
    // statement is null: stepping it returns an error and finalizing it does nothing.
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }

  testkit::TempDir dir;
  sqlite3* db = nullptr;
};

TEST_F(ReadPass, NothingWaitingSendsOneDoneEvent) {
  std::vector<IndexEvent> events;
  const auto r = ovc::index_read(db, {}, [&](const IndexEvent& e) { events.push_back(e); }, nullptr);
  EXPECT_EQ(r.done, 0u);
  // Stops the test if the list is empty, so that events[0] below is valid.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 3);
  EXPECT_EQ(events[0].total, 0u);
  EXPECT_EQ(events[0].eta_s, -1);
}

TEST_F(ReadPass, RealFilesGetLengthsAndTags) {
  const std::string music = dir.path() + "/Music";
  fs::create_directories(music + "/Rock");
  // The name offers "01 Something", but the tags must replace it. The second file has no tags and
  // keeps the artist and title split from its name; the third is 8 KiB of junk.
  fs::copy_file(testkit::fixture("audio", "lame_tags.mp3"), music + "/Rock/01 Something.mp3");
  fs::copy_file(testkit::fixture("audio", "cbr_info.mp3"), music + "/Plain Artist - Plain Title.mp3");
  {
    std::ofstream junk(music + "/Broken - File.mp3", std::ios::binary);
    junk << std::string(8192, 'x');
  }
  // The scan adds the rows with len -1, and this is what the read pass looks for, so it has to run
  // first.
  ovc::index_scan(db, {music}, ovc::IndexFormats::defaults(), false, {}, nullptr);
  ASSERT_EQ(count("len = -1"), 3);

  const auto r = ovc::index_read(db, {}, {}, nullptr);
  EXPECT_EQ(r.done, 3u);
  EXPECT_EQ(r.unreadable, 1u);
  EXPECT_EQ(count("len = 0 AND ftype = 0 AND artist = '' AND kw_xtra = ''"), 1);
  EXPECT_EQ(count("len = 6 AND artist = 'Lame Artist' AND title = 'Lame Title' AND track = 7 AND kw_xtra LIKE '%1999%'"),
            1);
  EXPECT_EQ(count("len = 6 AND artist = 'Plain Artist' AND title = 'Plain Title' AND kw_xtra = ''"), 1);
  // Finished rows hold an empty string and not NULL when there are no extra words.
  EXPECT_EQ(count("kw_xtra IS NULL"), 0);
  // This insert is a command to SQLite's full-text index and adds no row. It returns an error if
  // the index is inconsistent, so it checks that the updates above kept the index in order.
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO songs_search(songs_search) VALUES('integrity-check')", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
}

TEST_F(ReadPass, ManySongsInBatchesWithProgress) {
  add_missing_songs(450);
  std::vector<IndexEvent> events;
  const auto r = ovc::index_read(db, {}, [&](const IndexEvent& e) { events.push_back(e); }, nullptr);
  EXPECT_EQ(r.done, 450u);
  EXPECT_EQ(r.unreadable, 450u);
  EXPECT_EQ(count("len = -1"), 0);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().kind, 2);
  EXPECT_EQ(events.front().total, 450u);
  // The first event comes after the first song, so 449 of 450 are left.
  EXPECT_EQ(events.front().remaining, 449u);
  EXPECT_EQ(events.front().eta_s, -1);  // no estimate before 20 songs
  EXPECT_EQ(events.back().kind, 3);
  EXPECT_EQ(events.back().remaining, 0u);
}

TEST_F(ReadPass, PauseWaitsAndAbortCommitsWhatWasRead) {
  add_missing_songs(50);
  // The value 1 pauses the pass and 2 aborts it. It is set before the thread starts, so the pass
  // is paused before it reads a song.
  std::atomic<int> control{1};
  std::atomic<bool> finished{false};
  ovc::ReadResult r;
  std::thread t([&] {
    r = ovc::index_read(db, {}, {}, &control);
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // This must not be an ASSERT: returning early would destroy a thread that has not been joined,
  // which ends the whole process.
  EXPECT_FALSE(finished);
  control = 2;
  const auto t0 = std::chrono::steady_clock::now();
  t.join();
  // The paused pass has to notice the abort within half a second.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_TRUE(r.stopped);
  // The result is read after the join, so the thread is no longer writing it. Nothing was read,
  // and the 50 rows are still waiting for a later pass.
  EXPECT_EQ(r.done, 0u);
  EXPECT_EQ(count("len = -1"), 50);
}

TEST_F(ReadPass, RunnerRestartsCleanly) {
  add_missing_songs(30);
  ovc::ReadRunner runner;
  std::atomic<int> done_events{0};
  ASSERT_TRUE(runner.start(dir.file("songlist.db"), {}, [&](const IndexEvent& e) {
    if (e.kind == 3) ++done_events;
  }));
  // The second start comes without a stop in between, and the first pass may still be running.
  // Both passes must send their done event, hence the count of 2 below.
  ASSERT_TRUE(runner.start(dir.file("songlist.db"), {}, [&](const IndexEvent& e) {
    if (e.kind == 3) ++done_events;
  }));
  // Waits at most 500 * 10 ms, or 5 s, so a pass that hangs fails the test and does not block it
  // here.
  for (int i = 0; i < 500 && runner.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  runner.stop();
  EXPECT_EQ(done_events, 2);
  EXPECT_EQ(count("len = -1"), 0);
}

}  // namespace
