// Fuzz bodies of the tag readers and the audio probers, shared by the fuzz
// targets and the regression test that replays their findings.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "library/probe.h"
#include "library/tags.h"

namespace fuzz {

inline void require_probe(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Well-formed UTF-8, as every text of a tag record must be.
inline bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                            : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

inline void check_tags(const ovc::TagInfo& t) {
  for (const std::string* s : {&t.title, &t.artist, &t.album, &t.genre})
    require_probe(valid_utf8(*s), "tag text is UTF-8");
  require_probe(t.year == 0 || (t.year >= 1000 && t.year <= 2999), "year in range");
  require_probe(t.track >= 0 && t.track <= 999999, "track in range");
}

// Holds the input in a memory file so the probers read it through File.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) {
    static int fd = memfd_create("probe-fuzz", MFD_CLOEXEC);
    require_probe(fd >= 0, "memfd");
    require_probe(ftruncate(fd, 0) == 0, "ftruncate");
    for (size_t done = 0; done < size;) {
      ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      require_probe(n > 0, "pwrite");
      done += static_cast<size_t>(n);
    }
    require_probe(file.open("/proc/self/fd/" + std::to_string(fd)), "open");
  }
  ovc::File file;
};

// The first byte picks ID3v2 (with a prefilled record half the time) or ID3v1.
inline void id3_one_input(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t mode = data[0];
  std::vector<unsigned char> copy(data + 1, data + size);  // exact bounds for the sanitizer
  ovc::TagInfo t;
  if (mode & 1) t.title = "kept";
  if (mode & 2) {
    if (copy.size() < 128) return;
    ovc::parse_id3v1(copy.data(), t);
  } else {
    ovc::parse_id3v2(copy.data(), copy.size(), t);
  }
  check_tags(t);
  if (mode & 1) require_probe(t.title == "kept", "an earlier title wins");
  const std::string genre = ovc::resolve_genre(t.genre);
  require_probe(valid_utf8(genre), "genre is UTF-8");
  ovc::resolve_genre(std::string(copy.begin(), copy.end()));
}

// A stream over memory with neither random access nor a whole file, like a
// compressed archive member.
class SequentialStream : public ovc::ByteStream {
 public:
  SequentialStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(void* buffer, size_t count) override {
    size_t n = count < size_ - pos_ ? count : size_ - pos_;
    if (n == 0) return 0;
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  uint64_t total_size() const override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Through a plain file when the first byte is even, else a sequential stream.
inline void mp3_one_input(const uint8_t* data, size_t size) {
  if (size == 0) return;
  ovc::ProbeResult r;
  if (data[0] & 1) {
    std::vector<uint8_t> copy(data + 1, data + size);
    SequentialStream stream(copy.data(), copy.size());
    r = ovc::probe_mp3(stream, true);
  } else {
    MemoryFile m(data + 1, size - 1);
    ovc::FileStream stream(m.file);
    r = ovc::probe_mp3(stream, true);
  }
  require_probe(r.duration >= 0, "duration not negative");
  check_tags(r.tags);
}

inline void wav_one_input(const uint8_t* data, size_t size) {
  MemoryFile m(data, size);
  ovc::ProbeResult r = ovc::probe_wav(m.file);
  require_probe(r.duration >= 0, "duration not negative");
  require_probe(!r.tags.any_set(), "no tags from WAV");
}

inline void aiff_one_input(const uint8_t* data, size_t size) {
  MemoryFile m(data, size);
  ovc::ProbeResult r = ovc::probe_aiff(m.file);
  require_probe(r.duration >= 0, "duration not negative");
  check_tags(r.tags);
}

}  // namespace fuzz
