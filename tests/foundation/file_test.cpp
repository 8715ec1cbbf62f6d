/*
 * Checks ovc::File and the streams above it with real files, a FIFO and a socket. File fixes its
 * length when it opens and reads at absolute offsets, so threads can share one handle without
 * sharing a position. FileStream refers to an open File and keeps its own position, while the last
 * test uses a memory stream to check what ByteStream does by default.
 */
#include "foundation/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/memory_stream.h"
#include "support/testkit.h"

namespace {

// The i / 251 term keeps blocks of 256 bytes from being equal, so a read from the wrong offset
// shows up. Byte 0 is 0, but byte 256 is (1792 + 1) & 0xff = 1; with i * 7 alone it would be 0
// again.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

}  // namespace

TEST(File, OpensOnlyRegularFilesAndNeverBlocks) {
  testkit::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = dir.file("sock");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  // The length check above leaves room for the terminating zero.
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(sock, 1), 0);
  ASSERT_TRUE(testkit::write_file(dir.file("song.mp3"), "abc"));

  // The empty name stands for the temporary folder itself, so a directory is refused too.
  const char* refused[] = {"fifo", "sock", "missing", ""};
  for (const char* name : refused) {
    ovc::File f;
    // Opens a good file first, so the failed open below has something to let go of.
    ASSERT_TRUE(f.open(dir.file("song.mp3")));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.open(name[0] ? dir.file(name) : dir.path())) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
    // A failed open leaves nothing held, not even the file held before.
    EXPECT_FALSE(f.is_open()) << name;
    EXPECT_EQ(f.length(), 0u) << name;
  }
  ovc::File dev;
  EXPECT_FALSE(dev.open("/dev/null"));
  close(sock);
}

TEST(File, OpenedFileReadsBlocking) {
  // The non-blocking flag used while opening must not stay on the descriptor.
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::write_file(dir.file("a"), "x"));
  ovc::File f;
  ASSERT_TRUE(f.open(dir.file("a")));
  int flags = fcntl(f.descriptor(), F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(f.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(f.close(), 0);
  EXPECT_FALSE(f.is_open());
  // Closing again has nothing to close and reports -1.
  EXPECT_EQ(f.close(), -1);
}

TEST(File, ReadAtStopsAtTheLengthTakenAtOpen) {
  testkit::TempDir dir;
  std::string bytes = pattern(10000);
  ASSERT_TRUE(testkit::write_file(dir.file("a"), bytes));
  ovc::File f;
  ASSERT_TRUE(f.open(dir.file("a")));
  ASSERT_EQ(f.length(), 10000u);

  // 9990 + 100 is cut to the 10 bytes left before 10000. With UINT64_MAX, adding the count 5 would
  // wrap round to 4, so a bounds check on the plain sum would wrongly let it through.
  struct Case {
    uint64_t offset;
    size_t count;
    size_t expected;
  } cases[] = {
      {0, 10000, 10000}, {9990, 100, 10}, {10000, 1, 0}, {10001, 5, 0},
      {UINT64_MAX, 5, 0}, {5000, 0, 0}, {1, 9999, 9999},
  };
  for (const auto& c : cases) {
    // One extra byte behind the requested count acts as a guard: read_at must leave it at 0x55.
    std::vector<char> buf(c.count + 1, '\x55');
    size_t n = f.read_at(c.offset, buf.data(), c.count);
    ASSERT_EQ(n, c.expected) << c.offset << "+" << c.count;
    // substr throws when the start lies past the end, so offsets such as 10001 are clamped to
    // 10000.
    EXPECT_EQ(std::string(buf.data(), n), bytes.substr(std::min<uint64_t>(c.offset, bytes.size()), n));
    EXPECT_EQ(buf[c.count], '\x55');
  }

  // Growth after the open stays invisible; shrinking gives short reads.
  ASSERT_TRUE(testkit::write_file(dir.file("a"), bytes + bytes));
  char b[16];
  // The file now holds 20000 bytes, but the length from the open still applies: 10000 - 9995 = 5.
  EXPECT_EQ(f.read_at(9995, b, sizeof b), 5u);
  ASSERT_EQ(truncate(dir.file("a").c_str(), 4000), 0);
  std::vector<char> buf(10000);
  EXPECT_EQ(f.read_at(0, buf.data(), buf.size()), 4000u);
  // Offset 5000 is inside the remembered length but past the real end at 4000, so nothing comes
  // back.
  EXPECT_EQ(f.read_at(5000, buf.data(), 10), 0u);

  f.close();
  EXPECT_EQ(f.read_at(0, b, sizeof b), 0u);
}

TEST(File, MovedFileKeepsItsDescriptor) {
  testkit::TempDir dir;
  ASSERT_TRUE(testkit::write_file(dir.file("a"), "hello"));
  ovc::File a;
  ASSERT_TRUE(a.open(dir.file("a")));
  ovc::File b(std::move(a));
  EXPECT_FALSE(a.is_open());
  ASSERT_TRUE(b.is_open());
  char buf[5];
  EXPECT_EQ(b.read_at(0, buf, 5), 5u);
  // Moves back into the object emptied above; the length must travel with the descriptor.
  a = std::move(b);
  EXPECT_TRUE(a.is_open());
  EXPECT_EQ(a.length(), 5u);
}

TEST(File, ThreadsShareOneHandle) {
  testkit::TempDir dir;
  std::string bytes = pattern(1 << 16);
  ASSERT_TRUE(testkit::write_file(dir.file("a"), bytes));
  ovc::File f;
  ASSERT_TRUE(f.open(dir.file("a")));
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element; they are read after the
  // joins.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      char buf[97];
      // Threads start one byte apart and read overlapping ranges. If reads moved a shared file
      // position, the bytes would stop matching.
      for (uint64_t off = static_cast<uint64_t>(t); off + sizeof buf <= bytes.size(); off += 389) {
        if (f.read_at(off, buf, sizeof buf) != sizeof buf ||
            std::memcmp(buf, bytes.data() + off, sizeof buf) != 0)
          ++bad[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0);
}

TEST(FileStream, ReadsSkipsAndCountsBytes) {
  testkit::TempDir dir;
  std::string bytes = pattern(1000);
  ASSERT_TRUE(testkit::write_file(dir.file("a"), bytes));
  ovc::File f;
  ASSERT_TRUE(f.open(dir.file("a")));
  ovc::FileStream s(f);
  EXPECT_EQ(s.total_size(), 1000u);
  EXPECT_EQ(s.whole_file(), &f);
  EXPECT_TRUE(s.random_access());

  // The counter covers more than this stream, so the test compares differences: 100 + 50 = 150.
  uint64_t before = ovc::file_bytes_read();
  char buf[100];
  ASSERT_EQ(s.read(buf, 100), 100u);
  EXPECT_EQ(std::string(buf, 100), bytes.substr(0, 100));
  ASSERT_EQ(s.read_at(500, buf, 50), 50u);
  EXPECT_EQ(std::string(buf, 50), bytes.substr(500, 50));
  EXPECT_EQ(ovc::file_bytes_read() - before, 150u);

  // The stream's position is its own: read_at did not move it.
  ASSERT_EQ(s.read(buf, 10), 10u);
  EXPECT_EQ(std::string(buf, 10), bytes.substr(100, 10));

  // At position 110 there are 890 bytes left. A skip of 891 fails and must not move the position.
  EXPECT_FALSE(s.skip(891));
  EXPECT_EQ(s.position(), 110u);
  EXPECT_TRUE(s.skip(890));
  EXPECT_EQ(s.position(), 1000u);
  EXPECT_EQ(s.read(buf, 10), 0u);
  EXPECT_TRUE(s.skip(0));
  EXPECT_FALSE(s.skip(1));

  f.close();
  ovc::FileStream closed(f);
  EXPECT_EQ(closed.read(buf, 10), 0u);
  EXPECT_FALSE(closed.skip(1));
  EXPECT_TRUE(closed.skip(0));
}

TEST(ByteStream, DefaultsSkipByReadingAndHaveNoRandomAccess) {
  testkit::MemoryStream s(pattern(40000));
  EXPECT_FALSE(s.random_access());
  EXPECT_EQ(s.whole_file(), nullptr);
  char b[4];
  EXPECT_EQ(s.read_at(0, b, 4), 0u);
  EXPECT_TRUE(s.skip(0));
  EXPECT_TRUE(s.skip(39999));  // more than one scratch piece
  EXPECT_EQ(s.position(), 39999u);
  // One byte is left. The default skip reads as it goes, so a failed skip ends at 40000 instead of
  // staying put as FileStream does.
  EXPECT_FALSE(s.skip(2));
  EXPECT_EQ(s.position(), 40000u);
}
