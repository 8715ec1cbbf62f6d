// One song as the scan and read passes hand it to the song database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovc {

struct SongRow {
  std::u16string discid;
  std::u16string artist;
  std::u16string title;
  int32_t track = 0;
  std::u16string kw_file;  // "/ " and the words of the file name
  std::u16string kw_path;  // "/ " and the folder names, innermost first, " / " between
  std::u16string kw_xtra;  // words from tags; empty until the read pass
  std::u16string raw_path;
  std::u16string raw_file;
};

// kind: the song kind code 1-5; the disc identifier is parsed for kinds above 1.
SongRow make_song_row(const char16_t* path, size_t n, int32_t kind);
inline SongRow make_song_row(const std::u16string& path, int32_t kind) {
  return make_song_row(path.data(), path.size(), kind);
}

// Adds to kw_xtra the words of one tag text that the row cannot already be found by.
void add_if_not_in(const std::u16string& kw_file, const std::u16string& kw_path, std::u16string& kw_xtra,
                   const char* text, size_t n);

}  // namespace ovc
