/*
 * Tests ovc::inflate64, which pulls compressed bytes from one callback and hands decoded ones to
 * another, as plain Deflate or as Deflate64. The decode helper puts strings behind both callbacks
 * and notes how the output was cut up. Streams come from a fixture, from zlib's compressor and
 * from Bits, which writes them bit by bit. For plain Deflate, zlib serves as the reference: its
 * output must decode to the input, and its verdict on the handmade streams must agree.
 */
#include "foundation/deflate64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/testkit.h"

namespace {

struct Decoded {
  ovc::InflateResult result;
  std::string bytes;
  // Size of each accepted output call, in order; together they add up to bytes.size().
  std::vector<size_t> pieces;
};

// A small input_piece makes codes straddle two input calls. The output callback accepts
// stop_after_pieces pieces and refuses the next one.
Decoded decode(const std::string& in, ovc::DeflateVariant variant, size_t input_piece = 65536,
               size_t stop_after_pieces = SIZE_MAX) {
  Decoded d;
  size_t pos = 0;
  auto input = [&](const unsigned char** data) -> size_t {
    // Once the input is used up, n is 0, and that is how the decoder learns that nothing more will
    // come.
    size_t n = std::min(input_piece, in.size() - pos);
    *data = reinterpret_cast<const unsigned char*>(in.data()) + pos;
    pos += n;
    return n;
  };
  auto output = [&](const unsigned char* data, size_t size) {
    // Tested before the append, so a refused piece leaves no trace: with a limit of 1, the first
    // piece is kept and the second is not.
    if (d.pieces.size() == stop_after_pieces) return false;
    d.bytes.append(reinterpret_cast<const char*>(data), size);
    d.pieces.push_back(size);
    return true;
  };
  d.result = ovc::inflate64(input, output, variant);
  return d;
}

std::string zlib_raw(const std::string& data, int level, int strategy) {
  z_stream z{};
  // Negative window bits give raw Flate data with a 32 KiB window and no zlib header or checksum,
  // which is what inflate64 is fed.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // deflateBound leaves enough room for a single call with Z_FINISH to complete the stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes Deflate bits for streams no compressor makes.
struct Bits {
  std::string out;
  // Bits not yet written, the oldest lowest; between calls fewer than 8 remain.
  uint64_t acc = 0;
  int n = 0;
  // Packs from the lowest bit up: put(1, 1) and put(1, 2) together give binary 011, a final block
  // with fixed codes. v must fit in k bits, or its excess would run into the bits that follow.
  void put(uint32_t v, int k) {
    acc |= uint64_t(v) << n;
    n += k;
    while (n >= 8) {
      out += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      n -= 8;
    }
  }
  // Huffman codes are sent from their highest bit, the reverse of other fields, so the code is
  // mirrored first: code(1, 5) becomes put(16, 5).
  void code(uint32_t c, int k) {
    uint32_t r = 0;
    for (int i = 0; i < k; ++i) r |= ((c >> i) & 1) << (k - 1 - i);
    put(r, k);
  }
  // The fixed code table of Deflate: 'a' (97) gets 0x91 in 8 bits, 256 gets 0 in 7 bits and 285
  // gets 0xC5 in 8 bits.
  void fixed(int sym) {
    if (sym < 144) code(0x30 + sym, 8);
    else if (sym < 256) code(0x190 + sym - 144, 9);
    else if (sym < 280) code(sym - 256, 7);
    else code(0xC0 + sym - 280, 8);
  }
  // The lengths must start on a byte boundary, hence the padding. After them no bits are pending,
  // so the bytes can go straight to out. The length field has 16 bits, so at most 65535 bytes fit;
  // 40000 is followed by its complement, 25535.
  void stored(const std::string& bytes, bool final) {
    put(final, 1);
    put(0, 2);
    if (n % 8) put(0, 8 - n % 8);
    put(static_cast<uint32_t>(bytes.size()), 16);
    put(static_cast<uint32_t>(~bytes.size() & 0xFFFF), 16);
    out += bytes;
  }
  std::string done() {
    if (n % 8) put(0, 8 - n % 8);
    return out;
  }
};

using ovc::DeflateVariant;
using ovc::InflateResult;

}  // namespace

TEST(Deflate64, DecodesLengthCode285AndWholeWindowDistances) {
  std::string stream = testkit::slurp(testkit::fixture("zips", "len285.deflate64"));
  std::string expected = testkit::slurp(testkit::fixture("zips", "len285.bin"));
  ASSERT_FALSE(stream.empty());
  for (size_t piece : {1, 7, 65536}) {
    Decoded d = decode(stream, DeflateVariant::deflate64, piece);
    EXPECT_EQ(d.result, InflateResult::end);
    EXPECT_TRUE(d.bytes == expected) << piece;
    // Output comes in full 64 KiB windows, and the remainder follows as the fourth piece.
    ASSERT_EQ(d.pieces.size(), 4u);
    EXPECT_EQ(d.pieces[0], 65536u);
    EXPECT_EQ(d.pieces[2], 65536u);
    EXPECT_EQ(d.pieces[3], expected.size() - 3 * 65536);
  }
  Decoded stopped = decode(stream, DeflateVariant::deflate64, 65536, 1);
  EXPECT_EQ(stopped.result, InflateResult::stopped);
  EXPECT_EQ(stopped.bytes.size(), 65536u);
}

TEST(Deflate64, CutStreamsGiveTheirBeginningInWhole64KiBPieces) {
  std::string stream = testkit::slurp(testkit::fixture("zips", "len285.deflate64"));
  std::string expected = testkit::slurp(testkit::fixture("zips", "len285.bin"));
  size_t most = 0;
  // Starts with no input at all and ends one byte short of the whole. Even then the unfinished
  // fourth piece is held back, so most ends at three windows. A longer cut may not yield less than
  // a shorter one.
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    Decoded d = decode(stream.substr(0, cut), DeflateVariant::deflate64);
    ASSERT_EQ(d.result, InflateResult::truncated) << cut;
    ASSERT_EQ(d.bytes.size() % 65536, 0u) << cut;
    ASSERT_TRUE(d.bytes == expected.substr(0, d.bytes.size())) << cut;
    ASSERT_GE(d.bytes.size(), most) << cut;
    most = d.bytes.size();
  }
  EXPECT_EQ(most, 3 * 65536u);
}

TEST(Deflate64, PlainModeAgreesWithZlib) {
  // A fixed seed gives the same data at every run.
  std::mt19937 rng(7);
  std::string random(300000, '\0');
  for (auto& c : random) c = static_cast<char>(rng());
  std::string text;
  const char* words[] = {"sing ", "along ", "tonight ", "the ", "microphone ", "\n"};
  while (text.size() < 200000) text += words[rng() % 6];
  std::string mixed = text.substr(0, 40000) + random.substr(0, 30000) + text.substr(1000, 90000);
  std::string runs = std::string(100000, 'a') + std::string(70000, 'b') + "c";
  const std::string* inputs[] = {&random, &text, &mixed, &runs};
  // The modes steer zlib to different blocks: level 0 only stores, Z_FIXED avoids dynamic codes,
  // Z_RLE limits matches to distance 1 and Z_HUFFMAN_ONLY makes none.
  struct Mode {
    int level, strategy;
  } modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
               {9, Z_DEFAULT_STRATEGY}, {9, Z_FIXED},           {6, Z_RLE},
               {6, Z_HUFFMAN_ONLY},     {9, Z_FILTERED}};
  std::string empty;
  EXPECT_EQ(decode(zlib_raw(empty, 9, Z_DEFAULT_STRATEGY), DeflateVariant::deflate).result,
            InflateResult::end);
  for (const std::string* in : inputs) {
    for (const auto& m : modes) {
      std::string z = zlib_raw(*in, m.level, m.strategy);
      Decoded d = decode(z, DeflateVariant::deflate, 4093);
      EXPECT_EQ(d.result, InflateResult::end) << m.level << "/" << m.strategy;
      EXPECT_TRUE(d.bytes == *in) << m.level << "/" << m.strategy;
    }
  }
}

TEST(Deflate64, VariantsDifferWhereTheFormatsDo) {
  // A stored block long enough for the Deflate64 distances.
  std::string lead(40000, '\0');
  for (size_t i = 0; i < lead.size(); ++i) lead[i] = static_cast<char>(i * 31 / 7);

  struct Case {
    const char* what;
    std::function<void(Bits&)> write;
    InflateResult plain, wide;
    size_t plain_size, wide_size;  // decoded bytes when the result is end
  } cases[] = {
      {"length code 285",
       [](Bits& b) {
         // Plain Deflate takes five of the zero bits as distance code 0 and copies 258 bytes, 259
         // with the 'a'; the zeros left over include the end code. Deflate64 reads 16 extra bits,
         // all zero, for a length of 3, which makes 4 bytes.
         b.put(1, 1); b.put(1, 2);
         b.fixed('a');
         b.fixed(285); b.put(0, 16); b.code(0, 5);  // plain: 258 and distance 1, no extra bits
         b.fixed(256);
       },
       InflateResult::end, InflateResult::end, 259, 4},
      {"distance code 30",
       [&](Bits& b) {
         // In Deflate64, code 30 starts at distance 32769, and the extra 100 make it 32869, which
         // lies within the 40000 bytes of lead. Three bytes are copied, giving 40003. Plain
         // Deflate has no such distance code.
         b.stored(lead, false);
         b.put(1, 1); b.put(1, 2);
         b.fixed(257); b.code(30, 5); b.put(100, 14);
         b.fixed(256);
       },
       InflateResult::bad_data, InflateResult::end, 0, 40003},
      {"distance past the start",
       [](Bits& b) {
         // Distance code 1 means 2 bytes back, but only the 'a' has been written.
         b.put(1, 1); b.put(1, 2);
         b.fixed('a'); b.fixed(257); b.code(1, 5);
         b.fixed(256);
       },
       InflateResult::bad_data, InflateResult::bad_data, 0, 0},
      {"literal/length code 286",
       [](Bits& b) { b.put(1, 1); b.put(1, 2); b.fixed(286); },
       InflateResult::bad_data, InflateResult::bad_data, 0, 0},
      {"block type 3", [](Bits& b) { b.put(1, 1); b.put(3, 2); }, InflateResult::bad_data,
       InflateResult::bad_data, 0, 0},
      {"stored lengths disagree",
       [](Bits& b) { b.put(1, 1); b.put(0, 2); b.put(0, 5); b.put(5, 16); b.put(5, 16); },
       InflateResult::bad_data, InflateResult::bad_data, 0, 0},
      {"bytes after the final block",
       [](Bits& b) { b.stored("abc", true); b.put(0xFFFFFF, 24); },
       InflateResult::end, InflateResult::end, 3, 3},
      {"no final block", [](Bits& b) { b.stored("abc", false); }, InflateResult::truncated,
       InflateResult::truncated, 0, 0},
      {"nothing", [](Bits&) {}, InflateResult::truncated, InflateResult::truncated, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bits b;
    c.write(b);
    std::string s = b.done();
    // Three bytes at a time, so that even these short streams are spread over several input calls.
    Decoded plain = decode(s, DeflateVariant::deflate, 3);
    Decoded wide = decode(s, DeflateVariant::deflate64, 3);
    EXPECT_EQ(plain.result, c.plain);
    EXPECT_EQ(wide.result, c.wide);
    if (c.plain == InflateResult::end) {
      EXPECT_EQ(plain.bytes.size(), c.plain_size);
    }
    if (c.wide == InflateResult::end) {
      EXPECT_EQ(wide.bytes.size(), c.wide_size);
    }
    // zlib is the judge of plain Deflate.
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    // More than the largest case needs, so zlib can't fall short of the end for lack of room.
    std::string out(100000, '\0');
    z.next_in = reinterpret_cast<Bytef*>(s.data());
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Only "ended or not" is compared, because zlib reports cut and damaged streams by codes of
    // its own.
    EXPECT_EQ(rc == Z_STREAM_END, c.plain == InflateResult::end) << rc;
    if (rc == Z_STREAM_END) {
      EXPECT_TRUE(out.substr(0, z.total_out) == plain.bytes);
    }
  }
}
