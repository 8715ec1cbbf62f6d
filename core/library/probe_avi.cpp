// AVI: the length from the stream headers, or from the frame count and frame
// time of the main header (with the OpenDML total for files beyond 1 GB).
// Everything needed lies in the hdrl list before the movi data.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "library/probe.h"
#include "library/probe_bytes.h"

namespace ovc {

using probe_bytes::le32;

namespace {
// Only this much of the file is read, and chunks that run past it are not used.
const size_t kHeadBytes = 262144;
}

ProbeResult probe_avi(const File& file) {
  ProbeResult result;
  std::vector<unsigned char> head = probe_bytes::read(file, 0, kHeadBytes);
  const unsigned char* b = head.data();
  size_t n = head.size();
  if (n <= 11 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "AVI ", 4) != 0) return result;

  uint32_t usec_per_frame = 0;
  uint32_t frames = 0;
  uint32_t odml_frames = 0;
  double video = 0;
  double audio = 0;
  // Stack of byte ranges still to walk, starting after the 12-byte RIFF header. A nested LIST is
  // pushed and walked once the current range ends, so no recursion is needed.
  std::vector<std::pair<size_t, size_t>> ranges{{12, n}};
  while (!ranges.empty()) {
    auto [pos, end] = ranges.back();
    ranges.pop_back();
    while (pos + 8 <= end) {
      const unsigned char* c = b + pos;
      uint64_t size = le32(c + 4);
      const unsigned char* d = c + 8;
      if (std::memcmp(c, "LIST", 4) == 0 && size >= 4) {
        // Leaves only the current range; lists pushed before the movi data are still walked.
        if (pos + 12 > n || std::memcmp(d, "movi", 4) == 0) break;
        // Cut to the parent's end, which keeps every range inside the buffer whatever size the
        // list claims.
        ranges.emplace_back(pos + 12, size_t(std::min<uint64_t>(pos + 8 + size, end)));
      } else {
        if (size > n - pos - 8) break;
        if (std::memcmp(c, "avih", 4) == 0 && size >= 20) {
          usec_per_frame = le32(d);
          frames = le32(d + 16);
        } else if (std::memcmp(c, "strh", 4) == 0 && size >= 36) {
          uint32_t scale = le32(d + 20);
          uint32_t rate = le32(d + 24);
          uint32_t length = le32(d + 32);
          if (scale != 0 && rate != 0) {
            // Converted to double first, so the product can't overflow 32 bits. A length of 5400
            // with scale 1001 and rate 30000 gives 180.18 seconds.
            double seconds = double(length) * scale / rate;
            if (std::memcmp(d, "vids", 4) == 0) video = std::max(video, seconds);
            if (std::memcmp(d, "auds", 4) == 0) audio = std::max(audio, seconds);
          }
        } else if (std::memcmp(c, "dmlh", 4) == 0 && size >= 4) {
          odml_frames = le32(d);
        }
      }
      pos += size_t(8 + size + (size & 1));
    }
  }

  double seconds = video > 0 ? video : audio;
  uint32_t total = odml_frames ? odml_frames : frames;
  // The frame count steps in when no stream gave a length, and a nonzero OpenDML total overrides
  // even one that did. 150000 frames of 40000 microseconds make 6000 seconds.
  if (usec_per_frame && total && (!(seconds > 0) || odml_frames)) {
    seconds = double(total) * usec_per_frame / 1000000.0;
  }
  result.duration = capped_seconds_rule(seconds);
  return result;
}

}  // namespace ovc
