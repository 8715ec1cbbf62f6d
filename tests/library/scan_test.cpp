// The scan pass over real folder trees.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "library/formats.h"
#include "library/scan.h"
#include "library/songdb.h"
#include "support/testkit.h"

namespace fs = std::filesystem;
using ovc::IndexEvent;
using ovc::IndexFormats;
using ovc::index_scan;

namespace {

using testkit::make_sized_file;
// The default of 4096 bytes is the smallest size WhichFilesBecomeSongs expects the scan to accept;
// 4095 is refused. A test that gives no size gets a file big enough to be a song.
constexpr auto make_file = [](const std::string& path, size_t size = 4096) { make_sized_file(path, size); };

struct Row {
  int ftype;
  int len;
  std::string artist;
};

// Gives each test its own folder and song database. songlist.db lies beside Music, not in it, so a
// walk of music does not meet it. TearDown closes the database before the member dir is destroyed.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = ovc::songdb_open(dir.file("songlist.db"), nullptr);
    ASSERT_NE(db, nullptr);
    music = dir.path() + "/Music";
    fs::create_directories(music);
  }
  void TearDown() override { sqlite3_close(db); }

  // Each scan first ages the rows by a minute: rows seen in the same second as
  // a scan are never its to delete.
  ovc::ScanResult scan(const std::vector<std::string>& roots, const IndexFormats& f = IndexFormats::defaults(),
                       bool retry = false) {
    sqlite3_exec(db, "UPDATE songs SET last_seen = last_seen - 60", nullptr, nullptr, nullptr);
    return index_scan(db, roots, f, retry, {}, nullptr);
  }

  // raw_path/raw_file -> row
  std::map<std::string, Row> rows() {
    // Keys compare byte for byte, so a lookup needs the spelling stored in the row, which may
    // differ from the one on disk.
    std::map<std::string, Row> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT raw_path, raw_file, ftype, len, artist FROM songs", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      key += "/";
      key += reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const auto* artist = sqlite3_column_text(st, 4);
      out[key] = Row{sqlite3_column_int(st, 2), sqlite3_column_int(st, 3),
                     artist ? reinterpret_cast<const char*>(artist) : ""};
    }
    sqlite3_finalize(st);
    return out;
  }

  void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }

  testkit::TempDir dir;
  sqlite3* db = nullptr;
  std::string music;
};

TEST_F(ScanTest, WhichFilesBecomeSongs) {
  make_file(music + "/small.mp3", 4095);
  make_file(music + "/Artist - Song.mp3", 4096);
  make_file(music + "/a.mp3");
  make_file(music + "/x.ts");
  make_file(music + "/old.mp3");
  make_file(music + "/future.mp3");
  make_file(music + "/notes.txt");
  make_file(music + "/.hidden.mp3");
  make_file(music + "/.hidden/inside.mp3");
  make_file(music + "/sub/deep/Track.flac");
  // Half a day before the epoch gives the mtime -43200. The other date is 2^31 seconds after the
  // epoch, one more than a signed 32-bit number holds. Files with either time are expected to be
  // left out.
  ASSERT_EQ(testkit::run("touch -d '1969-12-31 12:00 UTC' " + testkit::shell_quote(music + "/old.mp3")).status, 0);
  ASSERT_EQ(testkit::run("touch -d '2038-01-19 03:14:08 UTC' " + testkit::shell_quote(music + "/future.mp3")).status,
            0);
  ASSERT_EQ(mkfifo((music + "/pipe.mp3").c_str(), 0600), 0);
  // The target lies outside music, so it could get a row only through link.mp3 or linkdir. The
  // three rows expected below show that the scan follows neither.
  make_file(dir.path() + "/elsewhere/linked.mp3");
  fs::create_symlink(dir.path() + "/elsewhere/linked.mp3", music + "/link.mp3");
  fs::create_directory_symlink(dir.path() + "/elsewhere", music + "/linkdir");

  const auto r = scan({music});
  EXPECT_EQ(r.music, 3u);
  EXPECT_FALSE(r.stopped);
  const auto all = rows();
  EXPECT_EQ(all.size(), 3u);
  EXPECT_TRUE(all.count(music + "/Artist - Song.mp3"));
  EXPECT_TRUE(all.count(music + "/a.mp3"));
  EXPECT_TRUE(all.count(music + "/sub/deep/Track.flac"));
  EXPECT_EQ(all.at(music + "/Artist - Song.mp3").ftype, 2);
  EXPECT_EQ(all.at(music + "/Artist - Song.mp3").len, -1);
  EXPECT_EQ(all.at(music + "/sub/deep/Track.flac").ftype, 1);
}

TEST_F(ScanTest, Mp3BesideCdgIsKaraoke) {
  make_file(music + "/Song.mp3");
  // Song.mp3 pairs with SONG.CDG although the case differs. Linked.mp3 pairs through a symlink,
  // which is enough for a CDG, though a symlinked MP3 is no song. A folder with a fitting name
  // does not count, so Folder.mp3 stays plain music with ftype 2.
  make_file(music + "/SONG.CDG");
  make_file(music + "/Linked.mp3");
  fs::create_symlink(music + "/SONG.CDG", music + "/linked.cdg");
  make_file(music + "/Folder.mp3");
  fs::create_directory(music + "/folder.cdg");

  auto r = scan({music});
  auto all = rows();
  EXPECT_EQ(all.at(music + "/Song.mp3").ftype, 3);
  EXPECT_EQ(all.at(music + "/Linked.mp3").ftype, 3);
  EXPECT_EQ(all.at(music + "/Folder.mp3").ftype, 2);
  EXPECT_EQ(r.karaoke, 2u);
  EXPECT_EQ(r.music, 1u);

  // With MP3+G off, an MP3 that has a CDG is not a song at all.
  IndexFormats no_mp3g = IndexFormats::defaults();
  no_mp3g.set("mp3g", false);
  r = scan({music}, no_mp3g);
  all = rows();
  EXPECT_FALSE(all.count(music + "/Song.mp3"));
  EXPECT_EQ(all.at(music + "/Folder.mp3").ftype, 2);
  // The rows of Song.mp3 and Linked.mp3, left by the first scan.
  EXPECT_EQ(r.deleted, 2);
}

TEST_F(ScanTest, NestedAndRepeatedRootsAreWalkedOnce) {
  make_file(music + "/Karaoke/one.mp3");
  make_file(music + "/two.mp3");
  EXPECT_EQ(ovc::clean_scan_roots({music, music + "/Karaoke"}), std::vector<std::string>{music});
  // Letter case and a trailing slash make no difference between roots, and the first spelling is
  // kept.
  EXPECT_EQ(ovc::clean_scan_roots({"/Music", "/music", "/Music/"}), std::vector<std::string>{"/Music"});
  EXPECT_EQ(ovc::clean_scan_roots({"/", "//", ""}), std::vector<std::string>{"/"});
  const auto r = scan({music + "/Karaoke", music + "/"});
  // Walking Karaoke twice could raise this count to 3. The row count alone would not show it,
  // because folder and file name are unique in the table.
  EXPECT_EQ(r.music, 2u);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(ScanTest, UnchangedFilesKeepWhatTheReadPassWrote) {
  make_file(music + "/Artist - Title.mp3");
  make_file(music + "/Changed.mp3");
  scan({music});
  exec("UPDATE songs SET len = 200, kw_xtra = 'rock', artist = 'Tag Artist', ftype = 0");
  // Only the mtime changes, the size stays at 4096. That alone must send the file back to be read.
  ASSERT_EQ(testkit::run("touch -d '2001-01-01' " + testkit::shell_quote(music + "/Changed.mp3")).status, 0);
  scan({music});
  const auto all = rows();
  const Row& same = all.at(music + "/Artist - Title.mp3");
  EXPECT_EQ(same.len, 200);
  EXPECT_EQ(same.artist, "Tag Artist");
  EXPECT_EQ(same.ftype, 2);  // an unreadable mark is undone by the scan
  const Row& changed = all.at(music + "/Changed.mp3");
  EXPECT_EQ(changed.len, -1);
  EXPECT_EQ(changed.ftype, 2);

  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM songs WHERE kw_xtra IS NULL", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  // This insert adds no row: FTS5 takes it as a command and returns an error if it finds the index
  // damaged, which exec turns into a failure.
  exec("INSERT INTO songs_search(songs_search) VALUES('integrity-check')");
}

// A rescan knows every unchanged file by its stored row, whatever the
// spelling: nothing is deleted and nothing is marked for reading again.
TEST_F(ScanTest, UnchangedFilesAreKnownUnderEverySpelling) {
  make_file(music + "/Björk/Jóga.mp3");
  make_file(music + "/Sub/song.mp3");
  make_file(music + "/Bad \xff name.mp3");  // stored through UTF-16 as U+FFFD
  scan({music});
  ASSERT_EQ(rows().size(), 3u);
  // A row that is reset, or deleted and added anew, would come back with len -1 and fail the loop
  // at the end.
  exec("UPDATE songs SET len = 200");
  // Now both stored names differ in case from those on disk, the folder by this update and the
  // file by the rename. Renaming leaves a file's mtime as it was, so the song still counts as
  // unchanged.
  exec("UPDATE songs SET raw_path = upper(raw_path) WHERE raw_file = 'song.mp3'");
  fs::rename(music + "/Sub/song.mp3", music + "/Sub/SONG.MP3");
  const auto r = scan({music});
  EXPECT_EQ(r.deleted, 0);
  EXPECT_EQ(r.music, 3u);
  const auto all = rows();
  EXPECT_EQ(all.size(), 3u);
  for (const auto& [path, row] : all) EXPECT_EQ(row.len, 200) << path;
}

TEST_F(ScanTest, VanishedFilesAndRoots) {
  const std::string other = dir.path() + "/Other";
  make_file(music + "/keep.mp3");
  make_file(music + "/gone.mp3");
  make_file(other + "/elsewhere.mp3");
  scan({music, other});
  ASSERT_EQ(rows().size(), 3u);

  fs::remove(music + "/gone.mp3");
  fs::remove_all(other);
  // A missing root keeps its rows and turns off the final cleanup.
  auto r = scan({music, other});
  EXPECT_EQ(r.missing_roots, std::vector<std::string>{other});
  EXPECT_EQ(r.deleted, 1);
  EXPECT_TRUE(rows().count(other + "/elsewhere.mp3"));

  // A root taken out of the list loses its rows once every root exists.
  r = scan({music});
  EXPECT_EQ(r.deleted, 1);
  EXPECT_EQ(rows().size(), 1u);
  exec("INSERT INTO songs_search(songs_search) VALUES('integrity-check')");

  // An empty list deletes everything seen before this scan.
  r = scan({});
  EXPECT_EQ(r.deleted, 1);
  EXPECT_TRUE(rows().empty());
}

TEST_F(ScanTest, RootCleanupIgnoresLetterCase) {
  make_file(music + "/Sub/song.mp3");
  scan({music});
  // A row stored under another spelling of the root's path still belongs to the
  // root. A missing second root keeps the final cleanup from hiding the case.
  exec("UPDATE songs SET raw_path = upper(raw_path)");
  // Only the subfolder goes. Without music itself the root would be missing and keep its rows.
  fs::remove_all(music + "/Sub");
  const auto r = scan({music, dir.path() + "/offline"});
  EXPECT_EQ(r.deleted, 1);
  EXPECT_TRUE(rows().empty());
}

TEST_F(ScanTest, RetryUnreadableMarksEverySongForReading) {
  make_file(music + "/a.mp3");
  make_file(music + "/b.mp3");
  scan({music});
  exec("UPDATE songs SET len = 0");
  // This row lies under no scanned root, so the walk cannot reach it. Its last_seen is so far
  // ahead that taking off 60 in scan() still leaves it later than the scan, which keeps the final
  // cleanup from deleting it. It must be marked for reading as well.
  exec("INSERT INTO songs(raw_path, raw_file, ftype, len, mtime, last_seen, kw_xtra) VALUES('/nowhere', 'x.mp3', 2, 0, 1, 4102444800, '')");
  scan({music}, IndexFormats::defaults(), true);
  for (const auto& [path, row] : rows()) EXPECT_EQ(row.len, -1) << path;
}

TEST_F(ScanTest, ProgressAndStop) {
  for (int i = 0; i < 30; ++i) make_file(music + "/f" + std::to_string(i) + "/song.mp3");
  std::vector<IndexEvent> events;
  // Called directly because the fixture's scan() passes neither a callback nor a stop flag. The
  // table is empty, so there are no rows to age first.
  auto r = index_scan(db, {music}, IndexFormats::defaults(), false,
                      [&](const IndexEvent& ev) { events.push_back(ev); }, nullptr);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().kind, 0);
  EXPECT_EQ(events.front().folder, music);
  EXPECT_EQ(events.back().kind, 1);
  EXPECT_EQ(events.back().music, 30u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const IndexEvent& e) { return e.kind == 1; }), 1);

  // Set before the scan begins, so no folder is reported and the closing event of kind 1 is the
  // only one.
  std::atomic<bool> stop{true};
  events.clear();
  // The song in f0 is gone and its row is aged below, so a scan that ran to the end would delete
  // it. That gives the expected count of 0 its meaning.
  fs::remove_all(music + "/f0");
  exec("UPDATE songs SET last_seen = last_seen - 60");
  r = index_scan(db, {music}, IndexFormats::defaults(), false, [&](const IndexEvent& ev) { events.push_back(ev); },
                 &stop);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.deleted, 0);  // a stopped walk cleans nothing up
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 1);
}

TEST_F(ScanTest, DepthFirstInByteOrder) {
  make_file(music + "/b/x.mp3");
  make_file(music + "/a/z/y.mp3");
  make_file(music + "/a/w.mp3");
  make_file(music + "/C/v.mp3");
  std::vector<std::string> folders;
  // Progress events are limited to one per 100 ms; collect ids instead.
  index_scan(db, {music}, IndexFormats::defaults(), false, {}, nullptr);
  sqlite3_stmt* st = nullptr;
  // In this fresh table ids rise as rows are added, so their order is the order of the walk.
  sqlite3_prepare_v2(db, "SELECT raw_path FROM songs ORDER BY id", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) folders.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  // C comes before a because its byte is 0x43 against 0x61. The song directly in a comes before
  // the one in a/z, and both before b, although b was created first.
  EXPECT_EQ(folders, (std::vector<std::string>{music + "/C", music + "/a", music + "/a/z", music + "/b"}));
}

}  // namespace
