// SHA-256 (FIPS 180-4). Digests travel as 64 lower-case hexadecimal characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovc {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t n);
  void update(std::string_view s) { update(s.data(), s.size()); }
  // Pads and finishes; the context is spent afterwards.
  std::string hex();
  // The compression function on one 64-byte block.
  void block(const uint8_t* b);

 private:
  uint32_t state_[8];
  uint8_t buf_[64];
  size_t fill_ = 0;
  uint64_t total_ = 0;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace ovc
