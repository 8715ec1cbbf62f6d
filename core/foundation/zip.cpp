/*
 * Lists the entries of a ZIP archive and opens one of them as a byte stream. zip_list finds the
 * end record near the end of the file, reads the central directory in front of it and fills the
 * listing; zip_open_entry takes one of those entries, checks its local header and picks a stream
 * by compression method. Stored and deflated entries are read from the file on demand and keep a
 * reference to it, so the File must outlive them. Deflate64 entries are decoded whole into memory
 * first.
 */
#include "foundation/zip.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "foundation/bytes.h"
#include "foundation/deflate64.h"

namespace ovc {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts only; names, extra fields and comments follow them with lengths of
// their own.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint64_t kMaxDirectory = 64ull << 20;
constexpr uint64_t kMaxDeflate64 = 0x20000000;  // 512 MiB, decoded whole into memory
// In a 32-bit size or offset field this value means that the real one is in a ZIP64 record. Those
// records are not read, so such archives and entries are refused.
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

// Reads the last `size` bytes of the file (all of it when smaller).
bool read_tail(const File& file, size_t size, std::vector<unsigned char>& out) {
  uint64_t length = file.length();
  // Keeps length - size below from wrapping on a short file.
  if (size > length) size = static_cast<size_t>(length);
  out.resize(size);
  return file.read_at(length - size, out.data(), size) == size;
}

// Position of the last end record in the window whose comment length meets
// the test against the bytes that follow it, or -1.
template <class Fits>
long find_end_record(const std::vector<unsigned char>& w, Fits fits) {
  if (w.size() < kEndSize) return -1;
  // The decrement happens in the test, so the body sees size - 22 down to 0. A 22-byte window is
  // tried once, at 0.
  for (size_t i = w.size() - kEndSize + 1; i-- > 0;) {
    if (le32(&w[i]) != kEndSignature) continue;
    if (fits(le16(&w[i + 20]), w.size() - i - kEndSize)) return static_cast<long>(i);
  }
  return -1;
}

// Passes an uncompressed entry through unchanged. read and skip move a shared position, while
// read_at counts from the start of the entry and leaves that position alone.
class StoredStream : public ByteStream {
 public:
  StoredStream(const File& file, uint64_t start, uint64_t size)
      : file_(file), start_(start), offset_(start), size_(size), remaining_(size) {}

  size_t read(void* buffer, size_t count) override {
    if (!file_.is_open() || offset_ >= file_.length()) return 0;
    // Stops at the end of the entry, so a large request does not run on into the next header.
    if (count > remaining_) count = static_cast<size_t>(remaining_);
    size_t got = file_.read_at(offset_, buffer, count);
    offset_ += got;
    remaining_ -= got;
    return got;
  }
  uint64_t total_size() const override { return size_; }
  bool skip(uint64_t count) override {
    // A skip past the end is refused whole and the position stays where it was.
    if (count > remaining_) return false;
    offset_ += count;
    remaining_ -= count;
    return true;
  }
  size_t read_at(uint64_t offset, void* buffer, size_t count) override {
    if (offset >= size_ || start_ + offset >= file_.length()) return 0;
    if (count > size_ - offset) count = static_cast<size_t>(size_ - offset);
    return file_.read_at(start_ + offset, buffer, count);
  }
  bool random_access() const override { return true; }

 private:
  const File& file_;
  uint64_t start_, offset_, size_, remaining_;
};

// Inflates an entry piece by piece as it is read. next_ and remaining_ track the compressed bytes
// still in the file, and z_ keeps the decoder's state between calls.
class InflateStream : public ByteStream {
 public:
  InflateStream(const File& file, uint64_t start, uint64_t compressed, uint64_t uncompressed)
      : file_(file), next_(start), remaining_(compressed), size_(uncompressed) {
    std::memset(&z_, 0, sizeof z_);
    // Negative window bits select raw deflate with a 32 KiB window, since ZIP entries carry no
    // zlib header or checksum trailer.
    ready_ = inflateInit2(&z_, -15) == Z_OK;
  }
  ~InflateStream() override {
    if (ready_) inflateEnd(&z_);
  }
  // A copy would share the zlib state, which both destructors would then free, and its next_in
  // would point into the other object's input_.
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  bool ready() const { return ready_; }

  size_t read(void* buffer, size_t count) override {
    if (!ready_ || finished_ || count == 0) return 0;
    // zlib counts in 32 bits.
    if (count > (1u << 30)) count = 1u << 30;
    z_.next_out = static_cast<Bytef*>(buffer);
    z_.avail_out = static_cast<uInt>(count);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0 && remaining_ > 0) {
        // Running out of file ends this call with what was decoded so far but does not set
        // finished_, so a later read tries again.
        if (!file_.is_open() || next_ >= file_.length()) break;
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof input_, remaining_));
        size_t got = file_.read_at(next_, input_, want);
        if (got == 0) break;
        next_ += got;
        remaining_ -= got;
        z_.next_in = input_;
        z_.avail_in = static_cast<uInt>(got);
      }
      // Also called with no input left: zlib may still hold output that did
      // not fit into the caller's earlier buffers.
      if (inflate(&z_, Z_NO_FLUSH) != Z_OK) {
        finished_ = true;
        break;
      }
    }
    return count - z_.avail_out;
  }
  // The size the directory states; a damaged entry may deliver fewer bytes.
  uint64_t total_size() const override { return size_; }

 private:
  const File& file_;
  uint64_t next_, remaining_, size_;
  unsigned char input_[16384];
  z_stream z_;
  bool ready_ = false;
  bool finished_ = false;
};

class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  size_t read(void* buffer, size_t count) override {
    // pos_ never passes the size, so the subtraction cannot wrap, and at the end n is 0.
    size_t n = std::min(count, bytes_.size() - pos_);
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  uint64_t total_size() const override { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
  size_t pos_ = 0;
};

std::unique_ptr<ByteStream> open_deflate64(const File& file, uint64_t start, const ZipEntryInfo& entry) {
  if (entry.uncompressed_size > kMaxDeflate64) return nullptr;
  std::vector<unsigned char> piece(65536);
  uint64_t next = start;
  uint64_t remaining = entry.compressed_size;
  // Hands out the next compressed piece, or 0 at the end of the entry or on a failed read. Each
  // call overwrites the previous piece.
  auto input = [&](const unsigned char** data) -> size_t {
    size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), remaining));
    if (want == 0) return 0;
    size_t got = file.read_at(next, piece.data(), want);
    next += got;
    remaining -= got;
    *data = piece.data();
    return got;
  };
  // Grows with what is decoded, never with the size the archive claims.
  std::vector<unsigned char> decoded;
  auto output = [&](const unsigned char* data, size_t size) {
    // Refuses output beyond the stated size, which also keeps decoded within kMaxDeflate64.
    if (decoded.size() + size > entry.uncompressed_size) return false;
    decoded.insert(decoded.end(), data, data + size);
    return true;
  };
  InflateResult r = inflate64(input, output, DeflateVariant::deflate64);
  // A decode that breaks off still delivers what it produced; it fails only when there is nothing
  // at all. An empty entry that ends properly gives an empty stream.
  if (r != InflateResult::end && decoded.empty()) return nullptr;
  return std::make_unique<MemoryStream>(std::move(decoded));
}

}  // namespace

bool zip_list(const File& file, ZipListing& listing) {
  listing.clear();
  uint64_t length = file.length();
  if (!file.is_open() || length < kEndSize) return false;

  std::vector<unsigned char> window;
  if (!read_tail(file, kEndSize, window)) return false;
  // Most archives have no comment, and then the last 22 bytes are the record. Otherwise 1024 bytes
  // are searched, and 65557 (the longest comment plus the record) only if no comment there ends
  // exactly at the end of the file.
  if (!(le32(&window[0]) == kEndSignature && le16(&window[20]) == 0) && length != kEndSize) {
    if (!read_tail(file, 1024, window)) return false;
    long exact = find_end_record(window, [](size_t comment, size_t after) { return comment == after; });
    if (exact < 0 && length > 1024 && !read_tail(file, 65535 + kEndSize, window)) return false;
  }
  // The looser test also accepts archives with extra bytes after the comment.
  long at = find_end_record(window, [](size_t comment, size_t after) { return comment <= after; });
  if (at < 0) return false;

  const unsigned char* rec = &window[static_cast<size_t>(at)];
  uint64_t end_offset = length - window.size() + static_cast<uint64_t>(at);
  uint32_t dir_size = le32(rec + 12);
  uint32_t dir_offset = le32(rec + 16);
  if (dir_size == kZip64Marker || dir_offset == kZip64Marker) return false;
  // The sum is made in 64 bits so it cannot wrap. Passing this test guarantees that neither
  // subtraction below goes negative.
  if (uint64_t(dir_size) + dir_offset > end_offset || dir_size > kMaxDirectory) return false;

  // The directory is read where it ends, at the end record; whatever lies
  // between its recorded and its real place is data in front of the archive.
  uint64_t dir_start = end_offset - dir_size;
  // With the end record at 1500, a directory of 200 bytes and a recorded offset of 1000, the
  // directory starts at 1300 and shift is 300. A local header recorded at 0 is then looked for at
  // 300.
  uint64_t shift = dir_start - dir_offset;
  std::vector<unsigned char> dir(dir_size);
  if (file.read_at(dir_start, dir.data(), dir.size()) != dir.size()) return false;

  size_t pos = 0;
  // entry_len is checked before pos advances, so pos stays within dir. The entry count in the end
  // record is not used; a bad signature or an entry that is cut off ends the list, and the entries
  // before it are kept.
  while (dir.size() - pos >= kCentralSize) {
    const unsigned char* e = &dir[pos];
    if (le32(e) != kCentralSignature) break;
    size_t name_len = le16(e + 28);
    size_t extra_len = le16(e + 30);
    size_t comment_len = le16(e + 32);
    size_t entry_len = kCentralSize + name_len + extra_len + comment_len;
    if (entry_len > dir.size() - pos) break;
    ZipEntryInfo info;
    info.method = le16(e + 10);
    info.compressed_size = le32(e + 20);
    info.uncompressed_size = le32(e + 24);
    info.local_header_offset = uint64_t(le32(e + 42)) + shift;
    info.name.assign(reinterpret_cast<const char*>(e + kCentralSize), name_len);
    listing.push_back(std::move(info));
    pos += entry_len;
  }
  return !listing.empty();
}

std::unique_ptr<ByteStream> zip_open_entry(const File& file, const ZipEntryInfo& entry) {
  if (entry.compressed_size == kZip64Marker || entry.uncompressed_size == kZip64Marker) return nullptr;
  if (!file.is_open() || entry.local_header_offset >= file.length()) return nullptr;
  unsigned char local[kLocalSize];
  if (file.read_at(entry.local_header_offset, local, sizeof local) != sizeof local) return nullptr;
  if (le32(local) != kLocalSignature) return nullptr;
  // The name and extra lengths come from the local header because its extra field may differ from
  // the directory's. The sizes come from the directory, as a local header may leave them zero.
  uint64_t start = entry.local_header_offset + kLocalSize + le16(local + 26) + le16(local + 28);
  if (start + entry.compressed_size > file.length()) return nullptr;

  switch (entry.method) {
    case 0:
      return std::make_unique<StoredStream>(file, start, entry.compressed_size);
    case 8: {
      auto s = std::make_unique<InflateStream>(file, start, entry.compressed_size, entry.uncompressed_size);
      if (!s->ready()) return nullptr;
      return s;
    }
    case 9:
      return open_deflate64(file, start, entry);
    default:
      return nullptr;
  }
}

}  // namespace ovc
