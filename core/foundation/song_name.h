// Artist, title, karaoke disc identifier and track number guessed from a file path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovc {

struct SongName {
  std::u16string discid;  // at most 18 units; only filled when asked for
  std::u16string artist;  // at most 79 units
  std::u16string title;   // at most 79 units
  int32_t track = 0;      // 1-99, or 0
};

SongName parse_song_name(const char16_t* path, size_t n, bool want_discid);
inline SongName parse_song_name(const std::u16string& path, bool want_discid) {
  return parse_song_name(path.data(), path.size(), want_discid);
}

// "Last, First" to "First Last"; texts of 2000 units or more come back unchanged.
std::u16string flip_artist_by_comma(std::u16string s);

// The path with a drive letter and backslashes: /Music/A.mp3 -> C:\Music\A.mp3.
std::u16string windows_shaped(const std::u16string& path);

// Helpers of the parser, on terminated texts.
const char16_t* fixtit(const char16_t* s);  // skips a leading track-number prefix
bool isdiscid(const char16_t* s);
char16_t* flipartbycomma(char16_t* s);  // in place; returns the start of the flipped text

namespace u16c {
// First case-insensitive occurrence of needle in hay; null for none or an empty needle.
const char16_t* stri(const char16_t* hay, const char16_t* needle);
}

}  // namespace ovc
