/*
 * Checks a SHA-256 implementation against fixed digests and against OpenSSL, through both its
 * one-shot call and its incremental hasher. The incremental hasher gets the same bytes in random
 * pieces or one at a time, and its digest must not depend on where the input was cut. Lengths
 * around the 64-byte block are tried on purpose because the padding changes shape there.
 */
#include "foundation/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace {

// OpenSSL serves only as the reference here.
std::string openssl_hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(kDigits[md[i] >> 4]);
    out.push_back(kDigits[md[i] & 15]);
  }
  return out;
}

TEST(Sha256, StandardVectors) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [in, hex] : cases) EXPECT_EQ(ovc::sha256_hex(in), hex) << in.size();
}

TEST(Sha256, MatchesOpenSslForEveryLengthAndSplit) {
  std::mt19937 rng(1103);
  std::string data(1100, '\0');
  for (char& c : data) c = char(rng());
  for (size_t len = 0; len <= data.size(); ++len) {
    std::string in = data.substr(0, len);
    std::string expect = openssl_hex(in);
    ASSERT_EQ(ovc::sha256_hex(in), expect) << len;
    // The same bytes fed in random pieces, empty ones included.
    ovc::Sha256 h;
    size_t pos = 0;
    while (pos < len) {
      // About a third of the draws feed an empty piece and the rest take 0 to len - pos bytes, so
      // pos cannot run past len.
      size_t piece = rng() % 3 == 0 ? 0 : rng() % (len - pos + 1);
      h.update(in.data() + pos, piece);
      pos += piece;
    }
    ASSERT_EQ(h.hex(), expect) << len;
  }
}

TEST(Sha256, BytewiseFeedingAcrossPaddingLimits) {
  // Padding adds a 0x80 byte and an eight-byte length, so 55 bytes still fit one block (55 + 1 + 8
  // = 64) while 56 need a second. 119 and 120 straddle the same limit one block later.
  for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    std::string in(len, 'x');
    ovc::Sha256 h;
    for (char c : in) h.update(&c, 1);
    EXPECT_EQ(h.hex(), openssl_hex(in)) << len;
  }
}

}  // namespace
