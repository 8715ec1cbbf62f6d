/*
 * Builds small temporary folders and checks what ovc::list_dir and ovc::dir_exists say about them.
 * A listing describes the entry itself, so a link to a folder is not a folder there, while
 * dir_exists follows links to their target. Listed entries are looked up by name, so their order
 * doesn't matter. Output vectors are filled beforehand in the failure test to show that a failed
 * listing clears them.
 */
#include "foundation/dir_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

#include "support/testkit.h"

using ovc::DirEntry;

namespace {

// A name listed twice would collapse into one map entry, so the caller checks the size of the
// vector as well.
std::map<std::string, DirEntry> by_name(const std::vector<DirEntry>& v) {
  std::map<std::string, DirEntry> m;
  for (const auto& e : v) m[e.name] = e;
  return m;
}

}  // namespace

TEST(ListDir, TypesComeFromTheEntryItself) {
  testkit::TempDir t;
  ASSERT_TRUE(testkit::write_file(t.file("song.mp3"), "12345"));
  ASSERT_EQ(::mkdir(t.file("sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(t.file(".hidden").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(t.file("sub").c_str(), t.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere", t.file("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(t.file("pipe").c_str(), 0600), 0);
  ASSERT_TRUE(testkit::write_file(t.file(".DS_Store"), "x"));
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock = t.file("sock");
  // Strictly smaller, so at least one zero byte of sun_path remains as the terminator that
  // std::copy doesn't write.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::copy(sock.begin(), sock.end(), addr.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Leaves the access time alone and sets the modification time, after the write that would
  // otherwise change it. The fraction .987654321 must be dropped, not rounded up to 1234567891.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, t.file("song.mp3").c_str(), times, 0), 0);

  std::vector<DirEntry> out;
  ASSERT_TRUE(ovc::list_dir(t.path(), out));
  ::close(s);
  auto m = by_name(out);
  // Eight entries were made, so "." and ".." must not be listed.
  ASSERT_EQ(out.size(), 8u);

  struct Want {
    const char* name;
    bool is_dir, skip;
  };
  for (const Want& w : {Want{"song.mp3", false, false}, Want{"sub", true, false},
                        Want{".hidden", true, true}, Want{"link", false, true},
                        Want{"dangling", false, true}, Want{"pipe", false, true},
                        Want{".DS_Store", false, true}, Want{"sock", false, true}}) {
    ASSERT_TRUE(m.count(w.name)) << w.name;
    EXPECT_EQ(m[w.name].is_dir, w.is_dir) << w.name;
    EXPECT_EQ(m[w.name].skip, w.skip) << w.name;
  }
  EXPECT_EQ(m["song.mp3"].size, 5u);
  EXPECT_EQ(m["song.mp3"].mtime, 1234567890);
  // A link reports its own size (the length of its target text), not the folder's.
  EXPECT_EQ(m["dangling"].size, std::string("/nowhere").size());
}

TEST(ListDir, FailureLeavesTheListEmpty) {
  testkit::TempDir t;
  ASSERT_TRUE(testkit::write_file(t.file("file"), "x"));
  std::vector<DirEntry> out(3);
  EXPECT_FALSE(ovc::list_dir(t.file("missing"), out));
  EXPECT_TRUE(out.empty());
  out.resize(2);
  EXPECT_FALSE(ovc::list_dir(t.file("file"), out));
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(::mkfifo(t.file("pipe").c_str(), 0600), 0);
  // Must not block waiting for a writer.
  EXPECT_FALSE(ovc::list_dir(t.file("pipe"), out));
  ASSERT_TRUE(ovc::list_dir(t.path(), out));
  // The file and the pipe: the earlier failures don't spoil a later listing into the same vector.
  EXPECT_EQ(out.size(), 2u);
}

TEST(DirExists, FollowsLinks) {
  testkit::TempDir t;
  ASSERT_TRUE(testkit::write_file(t.file("file"), "x"));
  ASSERT_EQ(::mkdir(t.file("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(t.file("sub").c_str(), t.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(t.file("file").c_str(), t.file("filelink").c_str()), 0);
  EXPECT_TRUE(ovc::dir_exists(t.path()));
  EXPECT_TRUE(ovc::dir_exists(t.file("sub")));
  EXPECT_TRUE(ovc::dir_exists(t.file("link")));
  EXPECT_FALSE(ovc::dir_exists(t.file("file")));
  EXPECT_FALSE(ovc::dir_exists(t.file("filelink")));
  EXPECT_FALSE(ovc::dir_exists(t.file("missing")));
  EXPECT_FALSE(ovc::dir_exists(""));
}
