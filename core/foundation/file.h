// Read-only files read by absolute offset, and the sequential byte streams the
// media probers read through, whether the bytes come from a file or from a
// member of an archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovc {

// A read-only handle on one regular file. Reads are positional only, so
// several threads may read one open File at once.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Closes any descriptor held, then opens the path; only a regular file is
  // kept. Never blocks on a FIFO, a socket or a device.
  bool open(const std::string& path);
  bool is_open() const { return descriptor_ >= 0; }
  // Returns the result of close(2), or -1 when nothing was open.
  int close();

  // Reads up to count bytes at offset, never past the length taken at open.
  // Fewer bytes mean the end, a closed file or a read error.
  size_t read_at(uint64_t offset, void* buffer, size_t count) const;

  uint64_t length() const { return length_; }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
  uint64_t length_ = 0;
};

// Reads a whole regular file into out; true only when every byte was read.
bool read_file(const std::string& path, std::string& out);

// Process-wide count of the bytes read from files by the core's readers.
uint64_t file_bytes_read();
// Adds one read operation's bytes to that count (for readers that do not go
// through File::read_at).
void add_file_bytes_read(uint64_t count);

// A sequential source of bytes. Streams belong to one thread.
class ByteStream {
 public:
  virtual ~ByteStream();
  // Bytes delivered; 0 at the end or on failure.
  virtual size_t read(void* buffer, size_t count) = 0;
  virtual uint64_t total_size() const = 0;
  // The file this stream reads from its first to its last byte, if any.
  virtual const File* whole_file() const;
  // Passes over count bytes; false as soon as fewer were available.
  virtual bool skip(uint64_t count);
  // Reads at an offset from the start of the data, when random_access().
  virtual size_t read_at(uint64_t offset, void* buffer, size_t count);
  virtual bool random_access() const;
};

// A stream over a File that the caller keeps alive.
class FileStream : public ByteStream {
 public:
  explicit FileStream(const File& file) : file_(file) {}
  size_t read(void* buffer, size_t count) override;
  uint64_t total_size() const override;
  const File* whole_file() const override;
  bool skip(uint64_t count) override;
  size_t read_at(uint64_t offset, void* buffer, size_t count) override;
  bool random_access() const override;
  uint64_t position() const { return position_; }

 private:
  const File& file_;
  uint64_t position_ = 0;
};

}  // namespace ovc
