// MP4 and M4A: the length from the movie header, the tags from the iTunes-style
// item list under moov/udta/meta/ilst. Only the box headers of the top level
// and the moov box are read, so media data before moov costs nothing.
#include <cstring>
#include <string>

#include "foundation/text.h"
#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

using probe_bytes::be16;
using probe_bytes::be32;
using probe_bytes::be64;

namespace {

const uint64_t kMaxMoov = 67108864;

struct Box {
  char type[4];
  const unsigned char* payload;
  size_t size;
};

// Steps through the boxes of one level held in memory. A box that claims less
// than its own header or more than the level holds ends the level.
class BoxWalk {
 public:
  BoxWalk(const unsigned char* data, size_t len) : data_(data), len_(len) {}

  bool next(Box& box) {
    if (pos_ + 8 > len_) return false;
    const unsigned char* p = data_ + pos_;
    uint64_t size = be32(p);
    size_t header = 8;
    if (size == 1) {
      if (pos_ + 16 > len_) return false;
      size = be64(p + 8);
      header = 16;
    } else if (size == 0) {
      size = len_ - pos_;
    }
    if (size < header || size > len_ - pos_) return false;
    std::memcpy(box.type, p + 4, 4);
    box.payload = p + header;
    box.size = size_t(size - header);
    pos_ += size_t(size);
    return true;
  }

 private:
  const unsigned char* data_;
  size_t len_;
  size_t pos_ = 0;
};

bool is(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

void read_items(const unsigned char* data, size_t len, TagInfo& tags) {
  BoxWalk items(data, len);
  Box item;
  while (items.next(item)) {
    if (is(item, "\xA9nam")) {
      tags.title = ilst_text(item.payload, item.size);
    } else if (is(item, "\xA9" "ART")) {
      tags.artist = ilst_text(item.payload, item.size);
    } else if (is(item, "\xA9" "alb")) {
      tags.album = ilst_text(item.payload, item.size);
    } else if (is(item, "\xA9gen")) {
      tags.genre = resolve_genre(ilst_text(item.payload, item.size));
    } else if (is(item, "\xA9" "day")) {
      tags.year = parse_year(ilst_text(item.payload, item.size));
    } else if (is(item, "gnre")) {
      size_t size = 0;
      const unsigned char* value = ilst_data(item.payload, item.size, size);
      // The stored number is the ID3v1 genre index plus one; 0 names no genre.
      if (tags.genre.empty() && value && size >= 2 && be16(value) > 0) {
        tags.genre = resolve_genre(std::to_string(be16(value) - 1));
      }
    } else if (is(item, "trkn")) {
      size_t size = 0;
      const unsigned char* value = ilst_data(item.payload, item.size, size);
      if (value && size > 3) tags.track = be16(value + 2);
    }
  }
}

void read_moov(const unsigned char* data, size_t len, ProbeResult& result) {
  BoxWalk children(data, len);
  Box box;
  while (children.next(box)) {
    if (is(box, "mvhd") && box.size >= 20) {
      const unsigned char* p = box.payload;
      uint32_t timescale;
      uint64_t duration;
      if (box.size >= 32 && p[0] == 1) {
        timescale = be32(p + 20);
        duration = be64(p + 24);
      } else {
        timescale = be32(p + 12);
        duration = be32(p + 16);
      }
      if (timescale != 0) result.duration = seconds_rule(double(duration) / timescale);
    } else if (is(box, "udta") && box.size > 7) {
      BoxWalk udta(box.payload, box.size);
      Box meta;
      while (udta.next(meta)) {
        if (!is(meta, "meta") || meta.size <= 3) continue;
        // meta is a full box: version and flags come before its children.
        if (meta.size - 4 <= 7) continue;
        BoxWalk lists(meta.payload + 4, meta.size - 4);
        Box ilst;
        while (lists.next(ilst)) {
          if (is(ilst, "ilst") && ilst.size > 7) read_items(ilst.payload, ilst.size, result.tags);
        }
      }
    }
  }
}

}  // namespace

const unsigned char* ilst_data(const unsigned char* item, size_t len, size_t& size) {
  BoxWalk children(item, len);
  Box box;
  while (children.next(box)) {
    if (is(box, "data") && box.size >= 8) {
      // After the type indicator and the locale.
      size = box.size - 8;
      return box.payload + 8;
    }
  }
  size = 0;
  return nullptr;
}

std::string ilst_text(const unsigned char* item, size_t len) {
  BoxWalk children(item, len);
  Box box;
  std::string text;
  while (text.empty() && children.next(box)) {
    if (!is(box, "data") || box.size < 8) continue;
    std::u16string units = utf8_to_u16(reinterpret_cast<const char*>(box.payload + 8), box.size - 8);
    text = trim_ascii(u16_to_utf8(units.data(), units.size()));
  }
  return text;
}

ProbeResult probe_mp4(const File& file) {
  ProbeResult result;
  uint64_t length = file.length();
  uint64_t pos = 0;
  while (pos + 8 <= length) {
    unsigned char header[16];
    if (file.read_at(pos, header, 8) != 8) break;
    uint64_t size = be32(header);
    uint64_t header_size = 8;
    if (size == 1) {
      if (file.read_at(pos + 8, header + 8, 8) != 8) break;
      size = be64(header + 8);
      header_size = 16;
    } else if (size == 0) {
      size = length - pos;
    }
    if (size < header_size || size > length - pos) break;
    if (std::memcmp(header + 4, "moov", 4) != 0) {
      pos += size;
      continue;
    }
    uint64_t payload = size - header_size;
    if (payload > kMaxMoov || payload == 0) return result;
    std::vector<unsigned char> moov = probe_bytes::read(file, pos + header_size, size_t(payload));
    if (moov.size() != payload) return result;
    read_moov(moov.data(), moov.size(), result);
    return result;
  }
  return result;
}

}  // namespace ovc
