// A stream over bytes in memory that implements only what every stream must:
// like a compressed archive member, it has no random access and is no whole
// file, so readers meet the ByteStream defaults.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file.h"

namespace testkit {

class MemoryStream : public ovc::ByteStream {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  explicit MemoryStream(const std::vector<unsigned char>& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  size_t read(void* buffer, size_t count) override {
    size_t n = std::min(count, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  uint64_t total_size() const override { return bytes_.size(); }
  size_t position() const { return pos_; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace testkit
