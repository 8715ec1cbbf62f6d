// Conversions between UTF-8 and UTF-16 and the search keys of the song library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovc {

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

}  // namespace ovc
