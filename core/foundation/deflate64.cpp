/*
 * Decodes a raw Deflate or Deflate64 bit stream pulled from an input callback and hands the bytes
 * to an output callback. The decoder reads block after block: stored blocks are copied through,
 * while fixed and dynamic blocks share one symbol loop driven by two Huffman tables. Output
 * gathers in a circular 64 KB window that is also the history for back-references, so it is
 * delivered whenever the window fills and once more after the final block. Bit buffer, input chunk
 * and window position carry over from block to block.
 */
#include "foundation/deflate64.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ovc {

namespace {

// Must stay a power of two, because copy() wraps positions by masking with kWindow - 1.
constexpr size_t kWindow = 65536;
constexpr unsigned kFastBits = 9;
constexpr uint16_t kInvalid = 0x1FF;  // marks a code that no symbol has

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last entry with its 14 extra bits reaches 49153 + 16383 = 65536, exactly the window size.
// Entries 30 and 31 are accepted for Deflate64 alone.
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7,  7,  8,  8,  9,  9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// count holds the number of codes of each length, and symbol lists the symbols ordered by code
// length, then by value. decode() needs nothing more for codes too long for the fast table.
struct Huffman {
  uint16_t count[16];
  uint16_t symbol[288];
  // Indexed by the next kFastBits input bits: (code length << 9) | symbol, or 0
  // when the code is longer than kFastBits.
  uint16_t fast[1u << kFastBits];
};

enum class CodeKind { code_lengths, symbols };

// Codes are numbered from their first bit as the highest, but the bit buffer holds the first bit
// lowest, so table indexes need the code mirrored: 110 becomes 011.
unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned r = 0;
  for (unsigned i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Canonical codes under zlib's rules, so that both readers agree on every
// stream: an over-subscribed set is refused, and an incomplete one is taken
// only for literal/length or distance codes made of a single one-bit code,
// whose unused code is then a decoding error.
bool build(Huffman& h, const uint8_t* lengths, unsigned n, CodeKind kind) {
  std::memset(h.count, 0, sizeof h.count);
  std::memset(h.fast, 0, sizeof h.fast);
  for (unsigned i = 0; i < n; ++i) h.count[lengths[i]]++;
  // Symbols of length 0 have no code; counting them would shift the first codes computed below.
  h.count[0] = 0;
  unsigned max = 15;
  while (max > 0 && h.count[max] == 0) --max;
  if (max == 0) {
    // No codes: a block may still be valid if it never needs one.
    if (kind == CodeKind::code_lengths) return false;
    // Whatever bits come next, decode() then reports bad data, so a block of literals alone passes
    // with an empty distance set.
    std::fill(std::begin(h.fast), std::end(h.fast), static_cast<uint16_t>((1u << 9) | kInvalid));
    return true;
  }
  // left is the number of codes still free at this length. Lengths 1, 2, 2 give 2 - 1 = 1, then 2
  // - 2 = 0, a complete set; a negative value means too many codes.
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return false;
  }
  if (left > 0 && (kind == CodeKind::code_lengths || max != 1)) return false;

  uint16_t offs[16];
  offs[1] = 0;
  for (unsigned len = 1; len < 15; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + h.count[len]);
  unsigned next[16];
  unsigned code = 0;
  next[0] = 0;
  // Computes the first code of each length. For lengths 1, 2, 2 next[1] is 0 and next[2] is (0 +
  // 1) << 1 = 2, giving the codes 0, 10 and 11.
  for (unsigned len = 1; len <= 15; ++len) {
    code = (code + h.count[len - 1]) << 1;
    next[len] = code;
  }
  for (unsigned i = 0; i < n; ++i) {
    unsigned len = lengths[i];
    if (!len) continue;
    h.symbol[offs[len]++] = static_cast<uint16_t>(i);
    unsigned c = next[len]++;
    if (len <= kFastBits) {
      auto entry = static_cast<uint16_t>((len << 9) | i);
      // The bits above a short code belong to whatever follows it, so the entry is repeated for
      // all their values: a 7-bit code fills 4 of the 512 slots.
      for (unsigned j = reverse_bits(c, len); j < (1u << kFastBits); j += 1u << len) h.fast[j] = entry;
    }
  }
  // Here a zero entry means an unused code, not a long one, and has to be marked or decode() would
  // take the slow path.
  if (left > 0) {
    for (auto& e : h.fast)
      if (!e) e = static_cast<uint16_t>((1u << 9) | kInvalid);
  }
  return true;
}

// The lengths cover 288 and 32 symbols so that both sets are complete; codes() refuses the symbols
// that have no meaning.
struct FixedCodes {
  Huffman lit, dist;
  FixedCodes() {
    uint8_t l[288];
    std::fill(l, l + 144, 8);
    std::fill(l + 144, l + 256, 9);
    std::fill(l + 256, l + 280, 7);
    std::fill(l + 280, l + 288, 8);
    build(lit, l, 288, CodeKind::symbols);
    uint8_t d[32];
    std::fill(d, d + 32, 5);
    build(dist, d, 32, CodeKind::symbols);
  }
};

const FixedCodes& fixed_codes() {
  static const FixedCodes codes;
  return codes;
}

constexpr int kBad = -1;
constexpr int kShort = -2;

class Decoder {
 public:
  Decoder(const InflateInput& input, const InflateOutput& output, DeflateVariant variant)
      : input_(input), output_(output), wide_(variant == DeflateVariant::deflate64),
        window_(new unsigned char[kWindow]) {}

  InflateResult run() {
    bool final = false;
    while (!final) {
      if (!need(3)) return InflateResult::truncated;
      final = take(1) != 0;
      InflateResult r;
      switch (take(2)) {
        case 0: r = stored(); break;
        case 1: r = codes(fixed_codes().lit, fixed_codes().dist); break;
        case 2: r = dynamic(); break;
        default: return InflateResult::bad_data;
      }
      if (r != InflateResult::end) return r;
    }
    // Only a proper end delivers the part of the window that is not full.
    if (wpos_ > 0 && !output_(window_.get(), wpos_)) return InflateResult::stopped;
    return InflateResult::end;
  }

 private:
  // Appends one input byte above the count_ valid bits. An empty chunk is remembered as the end,
  // so the input isn't called again. Callers stop at 32 bits or fewer, so the 64-bit buffer can't
  // overflow.
  bool more() {
    if (avail_ == 0) {
      if (eof_) return false;
      next_ = nullptr;
      avail_ = input_(&next_);
      if (avail_ == 0 || !next_) {
        avail_ = 0;
        eof_ = true;
        return false;
      }
    }
    bits_ |= static_cast<uint64_t>(*next_++) << count_;
    count_ += 8;
    --avail_;
    return true;
  }
  bool need(unsigned n) {
    while (count_ < n)
      if (!more()) return false;
    return true;
  }
  // Requires count_ >= n, which callers ensure through need() or their own check of count_.
  uint32_t take(unsigned n) {
    auto v = static_cast<uint32_t>(bits_ & ((uint64_t(1) << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return v;
  }

  int decode(const Huffman& h) {
    // Running out of input is no error yet, since the last code may be shorter than 15 bits.
    // Missing bits read as zero, and the length checks below turn a code that uses them into
    // kShort.
    while (count_ < 15 && more()) {
    }
    uint16_t e = h.fast[bits_ & ((1u << kFastBits) - 1)];
    if (e) {
      unsigned len = e >> 9;
      if (len > count_) return kShort;
      take(len);
      unsigned sym = e & 0x1FF;
      return sym == kInvalid ? kBad : static_cast<int>(sym);
    }
    // Walks the lengths upwards: first is the first code of the current length and index the place
    // of its symbol. With lengths 1, 2, 2 and the bits 1, 0, length 1 fails, then code 2 equals
    // first 2 and yields symbol[1].
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      if (len > count_) return kShort;
      code |= static_cast<int>((bits_ >> (len - 1)) & 1);
      int n = h.count[len];
      if (code - n < first) {
        take(len);
        return h.symbol[index + (code - first)];
      }
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return kBad;
  }

  // Only the position is reset; the bytes stay in place as history for later copies.
  bool flush() {
    wpos_ = 0;
    return output_(window_.get(), kWindow);
  }

  bool put(unsigned char b) {
    window_[wpos_++] = b;
    ++total_;
    return wpos_ < kWindow || flush();
  }

  // Expects a distance from 1 to the smaller of total_ and kWindow. The run is split where source
  // or target meets the window's end: at position 10, distance 20 and length 30 copy 10 bytes from
  // 65526, then 20 from 0.
  bool copy(uint32_t distance, uint32_t length) {
    total_ += length;
    while (length) {
      size_t src = (wpos_ + kWindow - distance) & (kWindow - 1);
      size_t n = std::min<size_t>({length, kWindow - wpos_, kWindow - src});
      if (distance >= n) {
        // A distance of the whole window reads each byte just before it is
        // overwritten with itself; memmove keeps that right.
        std::memmove(window_.get() + wpos_, window_.get() + src, n);
      } else {
        // Source and target overlap, so bytes must be copied singly in rising order: distance 1
        // repeats the last byte n times.
        for (size_t i = 0; i < n; ++i) window_[wpos_ + i] = window_[src + i];
      }
      wpos_ += n;
      length -= static_cast<uint32_t>(n);
      if (wpos_ == kWindow && !flush()) return false;
    }
    return true;
  }

  InflateResult stored() {
    // Input arrives in whole bytes, so count_ & 7 is what remains of the current byte. With 13
    // bits held, 5 are dropped and one whole byte stays.
    take(count_ & 7);
    if (!need(32)) return InflateResult::truncated;
    uint32_t len = take(16);
    uint32_t nlen = take(16);
    if (len != (~nlen & 0xFFFF)) return InflateResult::bad_data;
    while (len) {
      // Bytes already in the bit buffer precede those at next_ and must go out first.
      if (count_ >= 8) {
        if (!put(static_cast<unsigned char>(take(8)))) return InflateResult::stopped;
        --len;
        continue;
      }
      if (avail_ == 0) {
        if (!more()) return InflateResult::truncated;
        continue;
      }
      size_t n = std::min<size_t>({len, avail_, kWindow - wpos_});
      std::memcpy(window_.get() + wpos_, next_, n);
      next_ += n;
      avail_ -= n;
      wpos_ += n;
      total_ += n;
      len -= static_cast<uint32_t>(n);
      if (wpos_ == kWindow && !flush()) return InflateResult::stopped;
    }
    return InflateResult::end;
  }

  InflateResult dynamic() {
    if (!need(14)) return InflateResult::truncated;
    unsigned nlen = take(5) + 257;
    unsigned ndist = take(5) + 1;
    unsigned ncode = take(4) + 4;
    // Together with the 5-bit ndist, at most 32, this keeps the code lengths within the array
    // below.
    if (nlen > 286 || (!wide_ && ndist > 30)) return InflateResult::bad_data;
    uint8_t lengths[286 + 32] = {};
    for (unsigned i = 0; i < ncode; ++i) {
      if (!need(3)) return InflateResult::truncated;
      lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take(3));
    }
    if (!build(lit_, lengths, 19, CodeKind::code_lengths)) return InflateResult::bad_data;
    std::memset(lengths, 0, sizeof lengths);
    unsigned have = 0;
    // Literal and distance lengths form one sequence, so a repeat may cross from the first set
    // into the second.
    while (have < nlen + ndist) {
      int sym = decode(lit_);
      if (sym == kShort) return InflateResult::truncated;
      if (sym < 0) return InflateResult::bad_data;
      if (sym < 16) {
        lengths[have++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t value = 0;
      unsigned repeat;
      if (sym == 16) {
        if (!need(2)) return InflateResult::truncated;
        if (have == 0) return InflateResult::bad_data;
        value = lengths[have - 1];
        repeat = 3 + take(2);
      } else if (sym == 17) {
        if (!need(3)) return InflateResult::truncated;
        repeat = 3 + take(3);
      } else {
        if (!need(7)) return InflateResult::truncated;
        repeat = 11 + take(7);
      }
      if (have + repeat > nlen + ndist) return InflateResult::bad_data;
      while (repeat--) lengths[have++] = value;
    }
    if (lengths[256] == 0) return InflateResult::bad_data;  // no end-of-block code
    // lit_ held the code-length code until now; it can be overwritten because the lengths have
    // been read completely.
    if (!build(lit_, lengths, nlen, CodeKind::symbols)) return InflateResult::bad_data;
    if (!build(dist_, lengths + nlen, ndist, CodeKind::symbols)) return InflateResult::bad_data;
    return codes(lit_, dist_);
  }

  InflateResult codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      int sym = decode(lit);
      if (sym < 256) {
        if (sym == kShort) return InflateResult::truncated;
        if (sym < 0) return InflateResult::bad_data;
        if (!put(static_cast<unsigned char>(sym))) return InflateResult::stopped;
        continue;
      }
      if (sym == 256) return InflateResult::end;
      sym -= 257;
      // Symbols 286 and 287 exist in the fixed table but stand for no length.
      if (sym >= 29) return InflateResult::bad_data;
      uint32_t length;
      // In Deflate64 symbol 285 carries 16 extra bits, for lengths 3 to 65538 instead of the fixed
      // 258. That can exceed the window, which copy() handles in several passes.
      if (sym == 28 && wide_) {
        if (!need(16)) return InflateResult::truncated;
        length = 3 + take(16);
      } else {
        unsigned extra = kLengthExtra[sym];
        if (!need(extra)) return InflateResult::truncated;
        length = kLengthBase[sym] + take(extra);
      }
      int dsym = decode(dist);
      if (dsym == kShort) return InflateResult::truncated;
      if (dsym < 0 || (!wide_ && dsym >= 30)) return InflateResult::bad_data;
      unsigned extra = kDistExtra[dsym];
      if (!need(extra)) return InflateResult::truncated;
      uint32_t distance = kDistBase[dsym] + take(extra);
      // Refuses references to before the start of the output, where the window holds no written
      // bytes yet.
      if (distance > total_) return InflateResult::bad_data;
      if (!copy(distance, length)) return InflateResult::stopped;
    }
  }

  const InflateInput& input_;
  const InflateOutput& output_;
  const bool wide_;
  const unsigned char* next_ = nullptr;
  size_t avail_ = 0;
  bool eof_ = false;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::unique_ptr<unsigned char[]> window_;
  // Below kWindow between operations, since a full window is flushed at once.
  size_t wpos_ = 0;
  uint64_t total_ = 0;
  Huffman lit_, dist_;
};

}  // namespace

// On a result other than end, the output may already have received full windows, but the partly
// filled last one is not delivered.
InflateResult inflate64(const InflateInput& input, const InflateOutput& output, DeflateVariant variant) {
  auto decoder = std::make_unique<Decoder>(input, output, variant);
  return decoder->run();
}

}  // namespace ovc
