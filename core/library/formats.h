// The media formats the library knows, and the set of them the DJ enabled.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ovc {

struct MediaFormat {
  const char* key;    // used in the "formats" setting and the JSON list
  const char* label;  // shown next to the check box
  int32_t group;      // 0 Music, 1 Karaoke, 2 Video
  int32_t ftype;      // kind code stored in songs.ftype
  bool on_by_default;
  std::vector<std::string_view> extensions;  // lower case, with the dot
};

const std::vector<MediaFormat>& media_formats();

// The row for a file name by its last extension; an .mp3 with a .cdg beside
// it (has_cdg) is MP3+G. Null when the name has no known extension.
const MediaFormat* format_of(std::string_view name, bool has_cdg);

class IndexFormats {
 public:
  static IndexFormats defaults();
  // The setting text: keys joined by ","; empty means the defaults.
  static IndexFormats parse(std::string_view text);
  std::string serialize() const;
  bool is_on(std::string_view key) const;
  void set(std::string_view key, bool on);
  // The kind code when the file's format is enabled, else 0.
  int32_t indexed_type(std::string_view name, bool has_cdg) const;

 private:
  std::set<std::string, std::less<>> keys_;
};

// Kinds of song that go into the song list the service gets.
struct UploadTypes {
  bool music = false;    // ftype 1 and 2
  bool karaoke = false;  // ftype 3 and 4
  bool video = false;    // ftype 5
};

// Plain substring tests on the text of the "upload_types" setting.
UploadTypes upload_types_from(const std::string& text);

}  // namespace ovc
