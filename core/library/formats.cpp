/*
 * Keeps one fixed table of media formats and answers from it which format a file name has and
 * which formats are enabled, as setting text or as JSON. A name goes through format_of to a table
 * row, and indexed_type turns that row into a kind code or 0 by looking its key up in the enabled
 * set. That set holds only keys the table knows, since defaults copies them from it and parse and
 * set drop others.
 */
#include "library/formats.h"

#include "engine/app.h"
#include "foundation/json.h"

namespace ovc {

const std::vector<MediaFormat>& media_formats() {
  // Built on the first call and constant from then on, so the row pointers that format_of returns
  // stay valid.
  static const std::vector<MediaFormat> table = {
      {"mp3", "MP3", 0, 2, true, {".mp3"}},
      {"m4a", "M4A / AAC (iTunes, Apple Music)", 0, 1, true, {".m4a", ".aac"}},
      {"wma", "WMA", 0, 1, true, {".wma"}},
      {"wav", "WAV", 0, 1, true, {".wav"}},
      {"aiff", "AIFF", 0, 1, true, {".aif", ".aiff", ".aifc"}},
      {"flac", "FLAC", 0, 1, true, {".flac"}},
      {"ac3", "AC3", 0, 1, true, {".ac3"}},
      {"ogg", "OGG Vorbis", 0, 1, false, {".ogg", ".oga"}},
      {"opus", "Opus", 0, 1, false, {".opus"}},
      {"mp3g", "MP3+G (an .mp3 with a matching .cdg)", 1, 3, true, {}},
      {"zip", "Zipped karaoke (.zip, .kz)", 1, 4, true, {".zip", ".kz"}},
      {"mp4", "MP4 / M4V", 2, 5, true, {".mp4", ".m4v"}},
      {"mkv", "MKV", 2, 5, true, {".mkv"}},
      {"avi", "AVI", 2, 5, true, {".avi"}},
      {"wmv", "WMV", 2, 5, true, {".wmv"}},
      {"mpg", "MPEG (.mpg, .mpeg)", 2, 5, true, {".mpg", ".mpeg"}},
      {"vob", "VOB (DVD)", 2, 5, true, {".vob"}},
      {"ts", "TS (MPEG transport stream)", 2, 5, true, {".ts"}},
      {"flv", "FLV", 2, 5, true, {".flv"}},
  };
  return table;
}

namespace {

const MediaFormat* format_by_key(std::string_view key) {
  for (const MediaFormat& f : media_formats())
    if (key == f.key) return &f;
  return nullptr;
}

}  // namespace

const MediaFormat* format_of(std::string_view name, bool has_cdg) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  size_t sep = name.find_last_of("/\\");
  // The dot belongs to a folder, not to the file: in "/a.b/song" the dot is at 2 and the last
  // separator at 4.
  if (sep != std::string_view::npos && sep > dot) return nullptr;
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // The mp3g row lists no extensions, so the loop below can't reach it. "Song.MP3" gives ftype 3
  // with a .cdg and 2 without.
  if (ext == ".mp3") return format_by_key(has_cdg ? "mp3g" : "mp3");
  for (const MediaFormat& f : media_formats())
    for (std::string_view e : f.extensions)
      if (e == ext) return &f;
  return nullptr;
}

IndexFormats IndexFormats::defaults() {
  IndexFormats s;
  for (const MediaFormat& f : media_formats())
    if (f.on_by_default) s.keys_.insert(f.key);
  return s;
}

IndexFormats IndexFormats::parse(std::string_view text) {
  if (text.empty()) return defaults();
  IndexFormats s;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // Pieces are neither trimmed nor required to be known: "mp3,,foo,zip" enables mp3 and zip.
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    if (format_by_key(piece)) s.keys_.insert(std::string(piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return s;
}

std::string IndexFormats::serialize() const {
  std::string out;
  // Walking the table rather than the set gives the keys in table order, however they were
  // switched on.
  for (const MediaFormat& f : media_formats()) {
    if (!is_on(f.key)) continue;
    if (!out.empty()) out.push_back(',');
    out.append(f.key);
  }
  return out;
}

bool IndexFormats::is_on(std::string_view key) const { return keys_.find(key) != keys_.end(); }

void IndexFormats::set(std::string_view key, bool on) {
  if (!format_by_key(key)) return;
  if (on) keys_.insert(std::string(key));
  else if (auto it = keys_.find(key); it != keys_.end()) keys_.erase(it);
}

int32_t IndexFormats::indexed_type(std::string_view name, bool has_cdg) const {
  const MediaFormat* f = format_of(name, has_cdg);
  // An unknown extension and a disabled format both give 0, so callers can't tell them apart.
  return f && is_on(f->key) ? f->ftype : 0;
}

std::string App::formats_json() {
  IndexFormats on = IndexFormats::parse(setting(settings::kFormats));
  JsonArray list;
  for (const MediaFormat& f : media_formats())
    JsonObject(list.element())
        .text("key", f.key)
        .text("label", f.label)
        .text("group", f.group == 0 ? "Music" : f.group == 1 ? "Karaoke" : "Video")
        .flag("on", on.is_on(f.key))
        .close();
  return list.take();
}

UploadTypes upload_types_from(const std::string& text) {
  UploadTypes t;
  t.music = text.find("music") != std::string::npos;
  t.karaoke = text.find("karaoke") != std::string::npos;
  t.video = text.find("video") != std::string::npos;
  return t;
}

}  // namespace ovc
