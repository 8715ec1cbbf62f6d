// Fuzz bodies of the container probers, shared by the fuzz targets and the
// regression test that replays their findings. The input is the whole file.
#pragma once

#include <cstdint>
#include <string>

#include "probe_harness.h"

namespace fuzz {

// What every container prober promises whatever the bytes: a length that is
// not negative (at most a day for the video containers and raw streams), and
// tags the record can hold.
inline void check_container(const ovc::ProbeResult& r, bool capped, bool may_tag) {
  require_probe(r.duration >= 0, "duration not negative");
  if (capped) require_probe(r.duration <= 86400, "a day at most");
  if (!may_tag) {
    require_probe(!r.tags.any_set(), "no tags from this kind");
    return;
  }
  const ovc::TagInfo& t = r.tags;
  for (const std::string* s : {&t.title, &t.artist, &t.album, &t.genre})
    require_probe(valid_utf8(*s), "tag text is UTF-8");
  require_probe(t.year == 0 || (t.year >= 1000 && t.year <= 2999), "year in range");
  require_probe(t.track >= 0, "track not negative");
}

template <ovc::ProbeResult (*Probe)(const ovc::File&)>
void container_one_input(const uint8_t* data, size_t size, bool capped, bool may_tag) {
  MemoryFile m(data, size);
  check_container(Probe(m.file), capped, may_tag);
}

inline void flac_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_flac>(d, n, false, true); }
inline void ogg_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_ogg>(d, n, false, true); }
inline void mp4_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_mp4>(d, n, false, true); }
inline void mkv_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_mkv>(d, n, true, false); }
inline void avi_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_avi>(d, n, true, false); }
inline void flv_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_flv>(d, n, true, false); }
inline void mpeg_ps_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_mpeg_ps>(d, n, true, false); }
inline void mpeg_ts_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_mpeg_ts>(d, n, true, false); }
inline void adts_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_adts>(d, n, true, false); }
inline void ac3_one_input(const uint8_t* d, size_t n) { container_one_input<ovc::probe_ac3>(d, n, true, false); }

// Both ways: with tags (WMA), and without (WMV), which must agree on the length.
inline void asf_one_input(const uint8_t* data, size_t size) {
  MemoryFile m(data, size);
  ovc::ProbeResult tagged = ovc::probe_asf(m.file, true);
  ovc::ProbeResult plain = ovc::probe_asf(m.file, false);
  check_container(tagged, true, true);
  check_container(plain, true, false);
  require_probe(tagged.duration == plain.duration, "tags do not change the length");
  require_probe(tagged.duration > 0 || !tagged.tags.any_set(), "no tags without a length");
}

}  // namespace fuzz
