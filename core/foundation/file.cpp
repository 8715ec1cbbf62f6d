/*
 * File keeps a descriptor together with the length measured at open, and its reads go through
 * read_at, which stops at that length. FileStream adds a position to a File it only refers to, so
 * the sequential read and skip move while read_at leaves the position alone. ByteStream supplies
 * defaults for sources that can only be read forwards. The process-wide byte counter is a relaxed
 * atomic: it adds up correctly across threads but orders nothing else.
 */
#include "foundation/file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ovc {

namespace {
std::atomic<uint64_t> bytes_read_total{0};
}

uint64_t file_bytes_read() { return bytes_read_total.load(std::memory_order_relaxed); }

void add_file_bytes_read(uint64_t count) {
  if (count) bytes_read_total.fetch_add(count, std::memory_order_relaxed);
}

File::~File() { close(); }

// The source is left closed with length 0, so its destructor does not close the descriptor now
// owned here.
File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), length_(std::exchange(other.length_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

bool File::open(const std::string& path) {
  close();
  // Non-blocking so that a FIFO under a music folder cannot hang the open;
  // the flag is cleared again once fstat shows a regular file.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  // Checked on the open descriptor, not the path, so the file examined is the file that will be
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  descriptor_ = fd;
  length_ = static_cast<uint64_t>(st.st_size);
  return true;
}

int File::close() {
  if (descriptor_ < 0) return -1;
  // No retry on EINTR: on Linux the descriptor is gone either way.
  int rc = ::close(descriptor_);
  descriptor_ = -1;
  length_ = 0;
  return rc;
}

size_t File::read_at(uint64_t offset, void* buffer, size_t count) const {
  if (descriptor_ < 0 || offset >= length_ || count == 0) return 0;
  uint64_t left = length_ - offset;
  // With length 100, offset 90 and count 50, only 10 bytes are asked for.
  if (count > left) count = static_cast<size_t>(left);
  auto* out = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < count) {
    size_t want = count - got;
    // pread takes a signed offset and returns a signed count.
    if (want > (size_t(1) << 30)) want = size_t(1) << 30;
    ssize_t n = pread(descriptor_, out + got, want, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero here means the file has shrunk since open; what was read so far is still returned.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  add_file_bytes_read(got);
  return got;
}

ByteStream::~ByteStream() = default;

const File* ByteStream::whole_file() const { return nullptr; }

// Skips by reading and discarding, so on failure the bytes that were there have been consumed.
bool ByteStream::skip(uint64_t count) {
  unsigned char scratch[16384];
  while (count > 0) {
    size_t want = count < sizeof scratch ? static_cast<size_t>(count) : sizeof scratch;
    if (read(scratch, want) != want) return false;
    count -= want;
  }
  return true;
}

size_t ByteStream::read_at(uint64_t, void*, size_t) { return 0; }

bool ByteStream::random_access() const { return false; }

size_t FileStream::read(void* buffer, size_t count) {
  if (!file_.is_open() || position_ >= file_.length()) return 0;
  size_t got = file_.read_at(position_, buffer, count);
  position_ += got;
  return got;
}

uint64_t FileStream::total_size() const { return file_.length(); }

const File* FileStream::whole_file() const { return &file_; }

bool FileStream::skip(uint64_t count) {
  uint64_t length = file_.length();
  uint64_t left = position_ < length ? length - position_ : 0;
  // Unlike the base version, a skip that is too long leaves the position where it was.
  if (count > left) return false;
  position_ += count;
  return true;
}

size_t FileStream::read_at(uint64_t offset, void* buffer, size_t count) {
  return file_.read_at(offset, buffer, count);
}

bool FileStream::random_access() const { return true; }

bool read_file(const std::string& path, std::string& out) {
  out.clear();
  File f;
  if (!f.open(path)) return false;
  const uint64_t n = f.length();
  // The length comes from the file system and may be more than memory can hold; a failed
  // allocation becomes an ordinary false.
  try {
    out.resize(size_t(n));
  } catch (...) {
    out.clear();
    return false;
  }
  if (n == 0) return true;
  return f.read_at(0, out.data(), out.size()) == out.size();
}

}  // namespace ovc
