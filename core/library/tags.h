// Tag records and the ID3 readers shared by every prober.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovc {

// The tags found in one media file. A field counts as set when its text is
// non-empty or its number non-zero.
struct TagInfo {
  std::string title;
  std::string artist;
  std::string album;
  std::string genre;  // as the file gives it; ID3v2 references stay unresolved
  int32_t year = 0;   // 1000 to 2999, or 0
  int32_t track = 0;

  // Copies each of other's fields only where this one is unset, so the first
  // tag read wins field by field.
  void fill_from(const TagInfo& other);
  bool any_set() const;
};

// Single-byte text as Windows-1252 (ISO-8859-1 for the five bytes it leaves
// undefined). Every byte is converted, zero bytes included.
std::string latin1_to_utf8(const unsigned char* bytes, size_t len);

// Drops leading and trailing bytes of 0x20 or less.
std::string trim_ascii(std::string text);

// A four-digit year from 1000 to 2999 at the start of the text, else 0.
int parse_year(const std::string& text);

// The genre name for an ID3 genre text: "17", "(17)", "(9)(RX)", "Synthwave".
std::string resolve_genre(const std::string& text);

// The genre table entry for an ID3v1 index; empty outside 0 to 147.
const char* genre_name(int index);

// Reads an ID3v2.2, v2.3 or v2.4 tag starting at its "ID3" header and merges
// it into out. True when the tag yielded at least one field.
bool parse_id3v2(const unsigned char* data, size_t len, TagInfo& out);

// Reads the 128-byte ID3v1/v1.1 trailer at tag. True when it yielded a field.
bool parse_id3v1(const unsigned char* tag, TagInfo& out);

}  // namespace ovc
