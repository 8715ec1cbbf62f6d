// A data folder on a small file system that really fills up (a tmpfs of a
// few MB, mounted for the test): the log, session.dat, the requests list and
// the upload package must fail without damage while it is full, and work
// again as soon as there is room.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "engine/app.h"
#include "ovc.h"
#include "service/upload_package.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "support/testkit.h"

namespace fs = std::filesystem;
using testkit::take;

namespace {

// A small tmpfs mounted inside the temp folder holds the data folder, and each test alternates
// fill() and make_room() around the work it checks. Anything placed directly in tmp lies outside
// the mount, so a full disk doesn't touch it.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    mnt = tmp.path() + "/small";
    fs::create_directories(mnt);
    // Mounting needs root. After a skip the test body doesn't run but TearDown does, and
    // `mounted`, still false, keeps it from unmounting.
    if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0)
      GTEST_SKIP() << "can't mount a tmpfs here; the failing disk is covered by the SQLite fault tests";
    mounted = true;
    // Created only after the mount, which would otherwise hide the folder beneath it.
    data = mnt + "/data";
    fs::create_directories(data);
  }
  void TearDown() override {
    testkit::pretend_signed_out();
    // MNT_DETACH lets the unmount go ahead even if something still holds a file open there. It
    // must come before the fixture's members, and with them tmp, are destroyed.
    if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
  }

  // Takes every free byte but `leave`, with one file.
  void fill(size_t leave = 0) {
    const int fd = ::open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // Whole blocks first, for speed; the loop ends when write returns an error or 0.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // A small remainder the last block didn't fit.
    while (::write(fd, block.data(), 1) > 0) {
    }
    // Cutting the filler's end gives back the room asked for: `leave` of 98304 frees 24 blocks of
    // 4096 bytes. `leave` must not exceed the filler's size, or the length turns negative and
    // ftruncate fails.
    if (leave > 0) {
      ASSERT_EQ(::ftruncate(fd, ::lseek(fd, 0, SEEK_END) - off_t(leave)), 0);
    }
    ::close(fd);
  }
  void make_room() { fs::remove(mnt + "/filler"); }

  std::string log_text() {
    std::string all;
    // The folder is read in no particular order, so callers may judge single lines but not the
    // order across files.
    for (const auto& e : fs::directory_iterator(data + "/logs")) {
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return all;
  }

  testkit::TempDir tmp;
  std::string mnt, data;
  bool mounted = false;
};

TEST_F(FullDisk, TheLogDropsLinesWhileFullAndKeepsEveryLineWhole) {
  testkit::RunningEngine e(data);
  ASSERT_EQ(e.start_result(), 1);
  ovc_log("ui", "before");
  fill();
  // At 67 to 69 bytes a line with its time, tag and line end, the 300 lines come to about 20 KB,
  // some five pages of 4096. A few may still fit in a page the log already has, so the test
  // doesn't count them.
  for (int i = 0; i < 300; ++i) ovc_log("ui", ("while full, a line long enough to cross pages " + std::to_string(i)).c_str());
  make_room();
  for (int i = 0; i < 5; ++i) ovc_log("ui", ("after " + std::to_string(i)).c_str());
  e.shutdown();

  const std::string text = log_text();
  const std::regex line(R"(\d\d:\d\d:\d\d\.\d{3} \[[a-z]+\] [^\r\n]*)");
  std::istringstream in(text);
  std::string l;
  int after = 0;
  while (std::getline(in, l, '\n')) {
    // getline takes the \n away, so a whole line still ends in \r. A line without it was cut off,
    // or ran into the next one.
    ASSERT_FALSE(l.empty() || l.back() != '\r') << "a line cut short: " << l;
    l.pop_back();
    EXPECT_TRUE(std::regex_match(l, line)) << "a damaged line: " << l;
    if (l.find("] after ") != std::string::npos) ++after;
  }
  EXPECT_NE(text.find("] before\r\n"), std::string::npos);
  // Exactly five: once there is room, no line is lost and none is written twice.
  EXPECT_EQ(after, 5);
}

TEST_F(FullDisk, ASessionThatCantBeSavedLeavesTheSavedOneWhole) {
  testkit::RunningEngine e(data);
  ASSERT_EQ(e.start_result(), 1);
  ovc::App& a = ovc::app();
  auto save = [&](const std::string& token) {
    a.with_session_state([&] {
      a.session.user = "dj";
      a.session.token = token;
      a.session.base = "https://dj.tunedeck.test";
      a.session.name = "dj";
      a.save_session_nolock();
    });
  };
  // Loads from the disk before it looks, because after a failed save the session in memory still
  // holds the new token.
  auto saved_token = [&] {
    a.load_session();
    return a.with_session_state([&] { return a.session.token; });
  };
  save("first");
  ASSERT_EQ(saved_token(), "first") << "no keyring? run inside scripts/with-session.sh";
  fill();
  save("second");
  EXPECT_EQ(saved_token(), "first");
  size_t files = 0;
  // Counts by the start of the name, so a temporary file such as session.dat.tmp would make it
  // two.
  for (const auto& f : fs::directory_iterator(data)) files += f.path().filename().string().starts_with("session.dat");
  EXPECT_EQ(files, 1u) << "a half-written session left beside the saved one";
  make_room();
  save("third");
  EXPECT_EQ(saved_token(), "third");
}

TEST_F(FullDisk, RequestsThatCantBeStoredAreNotReportedAndTheListComesBack) {
  testkit::RunningEngine e(data);
  ASSERT_EQ(e.start_result(), 1);
  // Songs added here get negative ids, starting at -1 in a new database; 0 means the request
  // wasn't stored.
  ASSERT_EQ(ovc_request_add_song("Before", "/m/before.mp3", -1), -1);
  fill();
  std::vector<int64_t> stored;
  for (int i = 0; i < 200; ++i) {
    const int64_t id = ovc_request_add_song(("Full " + std::to_string(i)).c_str(), "/m/full.mp3", -1);
    if (id != 0) stored.push_back(id);
  }
  const std::string during = take(ovc_requests());
  make_room();
  const int64_t later = ovc_request_add_song("After", "/m/after.mp3", -1);
  EXPECT_LT(later, 0);
  e.shutdown();

  const std::string db = data + "/ovc.db";
  // Read by the sqlite3 program after the engine has shut down. The 2 added to the count below are
  // \"Before\" and \"After\".
  EXPECT_EQ(testkit::sqlite_cli(db, "PRAGMA integrity_check;"), "ok\n");
  // Every id the engine handed back is in the list, and nothing else.
  EXPECT_EQ(testkit::sqlite_cli(db, "SELECT COUNT(*) FROM requests;"), std::to_string(stored.size() + 2) + "\n");
  EXPECT_NE(during.find("\"Before\""), std::string::npos);
  // The right total could still hide a wrong id, so each one is looked up by itself.
  for (int64_t id : stored)
    EXPECT_EQ(testkit::sqlite_cli(db, "SELECT COUNT(*) FROM requests WHERE id = " + std::to_string(id) + ";"), "1\n");
}

TEST_F(FullDisk, AnUploadPackageThatDoesntFitFailsAndLeavesNothingBehind) {
  std::vector<testkit::SeedSong> songs;
  for (int i = 0; i < 2000; ++i)
    songs.push_back({"/music/f" + std::to_string(i % 20), "Artist " + std::to_string(i) + " - A longer title.mp3",
                     "Artist " + std::to_string(i), "A longer title", 200, 1});
  // Seeded on the big disk: each of its inserts is a commit of its own.
  const std::string db = data + "/songlist.db";
  ASSERT_TRUE(testkit::seed_songs(tmp.file("seeded.db"), songs));
  fs::copy_file(tmp.file("seeded.db"), db);
  const std::string dir = data + "/upload";
  fs::create_directories(dir);
  ovc::UploadTypes types;
  types.music = true;

  // Less room each time than the package needs, from none to nearly enough.
  bool built = false;
  // Rooms of 0, 96 KB, 192 KB and so on up to 2 MB, at most 22 builds, ending at the first that
  // succeeds.
  for (size_t room = 0; !built && room <= 2u << 20; room += 96 << 10) {
    SCOPED_TRACE("room " + std::to_string(room));
    fill(room);
    ovc::UploadPackage p;
    std::string err;
    built = ovc::make_upload_zip(db, dir, types, &p, &err);
    if (built) {
      EXPECT_EQ(p.songs, 2000);
      EXPECT_EQ(testkit::run("cd " + testkit::shell_quote(dir) + " && unzip -tqq vdjsonglist.zip").status, 0);
    } else {
      EXPECT_FALSE(err.empty());
      std::vector<std::string> left;
      for (const auto& f : fs::directory_iterator(dir)) left.push_back(f.path().filename().string());
      // The message is put together only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(left.empty()) << "a failed build left " << left.front() << " taking the room";
    }
    make_room();
  }
  EXPECT_TRUE(built);
  // The builds, failed or not, must leave the song list they read from as it was.
  EXPECT_EQ(testkit::sqlite_cli(db, "PRAGMA integrity_check; SELECT COUNT(*) FROM songs;"), "ok\n2000\n");
}

}  // namespace
