// Conversions between UTF-8 and UTF-16 and the search keys of the song library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovc {

// Reads the UTF-8 sequence that starts s[0..n), n >= 1: its length, with its
// code point in cp, or 0 when the bytes there do not start a well-formed one
// (a stray or over-long form, a surrogate, a value past U+10FFFF, a cut-off
// tail). Inline because the scan decodes every file name through it.
inline size_t utf8_sequence(const unsigned char* s, size_t n, std::uint32_t& cp) {
  unsigned c = s[0];
  size_t len;
  std::uint32_t v;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  if (len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned t = s[k];
    if ((t & 0xC0) != 0x80) return 0;
    v = (v << 6) | (t & 0x3F);
  }
  if (len == 3 && v < 0x800) return 0;
  if (len == 4 && (v < 0x10000 || v > 0x10FFFF)) return 0;
  if (v >= 0xD800 && v <= 0xDFFF) return 0;
  cp = v;
  return len;
}

// Malformed input becomes U+FFFD; decoding then resumes one byte after the
// lead byte, so the bytes that follow are read again as possible leads.
std::u16string utf8_to_u16(const char* s, size_t n);
inline std::u16string utf8_to_u16(std::string_view s) { return utf8_to_u16(s.data(), s.size()); }

// A lone surrogate becomes U+FFFD.
std::string u16_to_utf8(const char16_t* s, size_t n);
inline std::string u16_to_utf8(std::u16string_view s) { return u16_to_utf8(s.data(), s.size()); }

// The lower-case, punctuation-free key that stored keyword columns hold
// (index mode) and that search texts are reduced to (query mode). Reads at
// most 259 units and stops at the first U+0000.
std::u16string make_searchable(const char16_t* s, size_t n, bool query);
inline std::u16string make_searchable(std::u16string_view s, bool query) {
  return make_searchable(s.data(), s.size(), query);
}
std::string make_searchable_utf8(const char* s, size_t n, bool query);
inline std::string make_searchable_utf8(std::string_view s, bool query) {
  return make_searchable_utf8(s.data(), s.size(), query);
}

// The extension from the last "." of the last path level, ASCII lower-cased
// (".mp3"), or empty.
std::string lower_ext(const std::string& name);

}  // namespace ovc
