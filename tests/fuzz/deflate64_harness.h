// The Deflate64 decoder's fuzz body: in its plain Deflate mode it must agree
// with zlib on every input; in Deflate64 mode it must keep its output promise.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/deflate64.h"

namespace fuzz {

// Aborting makes the fuzzer count a disagreement as a crash and keep the input.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "disagreement: %s\n", what);
    std::abort();
  }
}

constexpr size_t kOutputCap = 512u << 10;  // eight window pieces

struct Ours {
  ovc::InflateResult result;
  std::string bytes;
};

// Runs the decoder once and checks its output promise on the way. The piece size must be at least
// 1, since an input callback that returns 0 signals the end of data.
inline Ours ours(const uint8_t* data, size_t size, size_t piece, ovc::DeflateVariant variant) {
  Ours o;
  size_t pos = 0;
  auto input = [&](const unsigned char** next) -> size_t {
    size_t n = std::min(piece, size - pos);
    *next = data + pos;
    pos += n;
    return n;
  };
  bool more_than_whole_pieces = false;
  auto output = [&](const unsigned char* bytes, size_t n) {
    check(!more_than_whole_pieces, "a short piece only comes last");
    // Set by the first piece that is not a full 65536 bytes; another piece after it breaks the
    // promise.
    if (n != 65536) more_than_whole_pieces = true;
    check(n > 0 && n <= 65536, "piece size");
    // Returning false stops the decoder. The refused piece is not stored.
    if (o.bytes.size() + n > kOutputCap) return false;
    o.bytes.append(reinterpret_cast<const char*>(bytes), n);
    return true;
  };
  o.result = ovc::inflate64(input, output, variant);
  if (o.result != ovc::InflateResult::end) check(o.bytes.size() % 65536 == 0, "cut output in whole pieces");
  return o;
}

inline void deflate_one_input(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // The first byte picks how the input is handed over in pieces.
  size_t piece = 1 + (data[0] % 16) * (data[0] % 16) * 37;
  // The selecting byte is not part of the stream. Its value modulo 16 gives pieces from 1 byte (0)
  // to 1 + 225 * 37 = 8326 bytes (15).
  ++data;
  --size;

  Ours plain = ours(data, size, piece, ovc::DeflateVariant::deflate);

  z_stream z{};
  // Negative window bits mean raw Deflate without a zlib header, with a 32 KiB window.
  check(inflateInit2(&z, -15) == Z_OK, "zlib init");
  static std::string out;
  // The buffer is kept between calls and was cut to the last output's length, so it has to grow
  // back.
  out.resize(kOutputCap);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  bool capped = z.avail_out == 0 && rc != Z_STREAM_END;
  out.resize(kOutputCap - z.avail_out);
  inflateEnd(&z);

  if (capped) {
    check(plain.result == ovc::InflateResult::stopped || plain.result == ovc::InflateResult::end ||
              plain.bytes.size() >= out.size() - out.size() % 65536,
          "long output");
    // The two sides may stop at different lengths here, so only the common beginning is compared.
    size_t n = std::min(plain.bytes.size(), out.size());
    check(std::memcmp(plain.bytes.data(), out.data(), n) == 0, "long output bytes");
  } else if (rc == Z_STREAM_END) {
    check(plain.result == ovc::InflateResult::end, "zlib ended, we did not");
    check(plain.bytes == out, "same bytes");
  } else {
    check(plain.result == ovc::InflateResult::bad_data || plain.result == ovc::InflateResult::truncated,
          "zlib failed, we did not");
    // zlib hands out each decoded byte, ours only whole pieces: 70000 bytes from zlib mean 65536
    // from us.
    check(plain.bytes.size() == out.size() - out.size() % 65536, "decodable beginning");
    check(std::memcmp(plain.bytes.data(), out.data(), plain.bytes.size()) == 0, "decodable beginning bytes");
  }

  // zlib's inflate cannot decode Deflate64, so the result is dropped and only the checks inside
  // ours() count.
  ours(data, size, piece, ovc::DeflateVariant::deflate64);
}

}  // namespace fuzz
