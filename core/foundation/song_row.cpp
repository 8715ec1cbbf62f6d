#include "foundation/song_row.h"

#include <string_view>

#include "foundation/song_name.h"
#include "foundation/text.h"

namespace ovc {

namespace {

constexpr size_t kMaxFolderSeparators = 63;
constexpr size_t kMaxTagUnits = 79;
constexpr size_t kMaxXtraUnits = 298;

}  // namespace

SongRow make_song_row(const char16_t* path, size_t n, int32_t kind) {
  SongRow row;
  if (n <= 2) return row;
  std::u16string_view p(path, n);
  size_t slash = p.rfind(u'/');
  if (slash == std::u16string_view::npos) {
    row.raw_file.assign(p);
  } else {
    row.raw_path.assign(p.substr(0, slash));
    row.raw_file.assign(p.substr(slash + 1));
  }

  SongName name = parse_song_name(path, n, kind > 1);
  row.discid = std::move(name.discid);
  row.artist = std::move(name.artist);
  row.title = std::move(name.title);
  row.track = name.track;

  std::u16string shaped = windows_shaped(std::u16string(p));
  std::u16string key = make_searchable(shaped.data() + 2, shaped.size() - 2, false);
  if (key.size() <= 2) {
    row.kw_file = u"/ ";
    row.kw_path = u"/ ";
    return row;
  }

  // Levels of the key behind its leading "/ ", outermost folder first.
  std::u16string_view k(key);
  std::u16string_view parts[kMaxFolderSeparators + 1];
  size_t nparts = 0;
  size_t start = 2;
  if (k.size() >= 7) {
    for (size_t pos = 3; pos + 4 <= k.size() && nparts < kMaxFolderSeparators;) {
      if (k.compare(pos, 3, u" / ") == 0) {
        parts[nparts++] = k.substr(start, pos - start);
        start = pos + 3;
        pos += 4;
      } else {
        ++pos;
      }
    }
  }
  std::u16string_view file_part = k.substr(start);
  size_t last_space = file_part.rfind(u' ');
  if (last_space != std::u16string_view::npos) file_part = file_part.substr(0, last_space);

  row.kw_file = u"/ ";
  std::u16string_view bare = row.raw_file;
  size_t dot = bare.rfind(u'.');
  if (dot != std::u16string_view::npos) bare = bare.substr(0, dot);
  if (!make_searchable(bare, false).empty()) row.kw_file.append(file_part);

  row.kw_path = u"/ ";
  for (size_t i = nparts; i-- > 0;) {
    row.kw_path.append(parts[i]);
    if (i > 0) row.kw_path.append(u" / ");
  }
  return row;
}

void add_if_not_in(const std::u16string& kw_file, const std::u16string& kw_path, std::u16string& kw_xtra,
                   const char* text, size_t n) {
  // Unsigned, so a text that starts with a non-ASCII letter is kept.
  if (n == 0 || static_cast<unsigned char>(text[0]) < '!') return;
  std::string copy(text, n);
  for (char& c : copy)
    if (c == '/' || c == '\\') c = ' ';
  std::u16string u = utf8_to_u16(copy);
  if (u.size() > kMaxTagUnits) u.resize(kMaxTagUnits);
  std::u16string key = make_searchable(u, false);
  if (key.size() < 2) return;

  std::u16string known;
  known.reserve(kw_file.size() + kw_path.size() + kw_xtra.size() + key.size() + 8);
  known.push_back(u' ');
  known.append(kw_file);
  known.push_back(u' ');
  known.append(kw_path);
  if (!kw_xtra.empty()) {
    known.push_back(u' ');
    known.append(kw_xtra);
  }
  known.push_back(u' ');

  std::u16string probe;
  std::u16string_view rest(key);
  while (!rest.empty()) {
    size_t sp = rest.find(u' ');
    std::u16string_view word = rest.substr(0, sp);
    rest = sp == std::u16string_view::npos ? std::u16string_view() : rest.substr(sp + 1);
    if (word.empty()) continue;
    probe.assign(u" ");
    probe.append(word);
    probe.push_back(u' ');
    if (known.find(probe) != std::u16string::npos) continue;
    if (kw_xtra.size() + word.size() >= kMaxXtraUnits) continue;
    if (!kw_xtra.empty()) kw_xtra.push_back(u' ');
    kw_xtra.append(word);
    known.append(word);
    known.push_back(u' ');
  }
}

}  // namespace ovc
