// Probes a library of real media with probe_media and with TagLib in one run
// and prints files per second, bytes read per file and the share of lengths
// within one second of the reference.
//
//   probe_bench [WORK_DIR] [FILES] [RUNS]     (defaults: build tree, 3000, 3)
//
// The library is FILES separate copies of songs of minutes made by real
// encoders (MP3 CBR with and without an Info header, VBR with and without a
// Xing header, FLAC with a picture, M4A with its moov box at the end, zipped
// karaoke), kept in WORK_DIR for the next run.
#include <fileref.h>
#include <tag.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/text.h"
#include "library/probe.h"
#include "media_library.h"

namespace fs = std::filesystem;

namespace {

struct Item {
  std::string path;
  std::string ext;
  int reference;  // whole seconds
};

// Bytes this process asked the kernel to read, all readers included.
uint64_t read_chars() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

struct Figures {
  double seconds = 0;
  uint64_t bytes = 0;
  size_t right = 0;
  std::map<std::string, std::pair<size_t, size_t>> by_ext;  // right, total
};

Figures run(const std::vector<Item>& items, const std::function<int(const std::string&)>& probe) {
  Figures f;
  const uint64_t before = read_chars();
  const auto start = std::chrono::steady_clock::now();
  for (const Item& it : items) {
    const int got = probe(it.path);
    const bool ok = got > 0 && std::abs(got - it.reference) <= 1;
    f.right += ok;
    auto& e = f.by_ext[it.ext];
    e.first += ok;
    e.second += 1;
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.bytes = read_chars() - before;
  return f;
}

void report(const char* name, const Figures& f, size_t n) {
  std::printf("%-12s %9.0f files/s  %9.0f bytes read/file  %6.2f%% lengths within 1 s\n", name,
              double(n) / f.seconds, double(f.bytes) / double(n), 100.0 * double(f.right) / double(n));
  for (const auto& [ext, c] : f.by_ext)
    if (c.first != c.second)
      std::printf("%14s%-6s %zu of %zu right\n", "", ext.c_str(), c.first, c.second);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 && argv[1][0] ? argv[1] : OVC_BENCH_WORK_DIR;
  const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 3000;
  const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
  fs::create_directories(work);
  std::string corpus;
  std::vector<Item> items;
  for (const bench::MediaFile& f : bench::media_library(work, count, &corpus))
    items.push_back({f.path, f.ext, f.reference});
  if (items.empty()) return 1;

  const ovc::ProbeOptions options;
  auto ours = [&](const std::string& p) { return ovc::probe_media(p, options).duration; };
  auto taglib = [](const std::string& p) {
    TagLib::FileRef ref(p.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties()) return 0;
    return ref.audioProperties()->lengthInSeconds();
  };
  // One warm-up pass each so both read from the page cache, then the two in
  // turn; the figures are those of the faster run of each.
  run(items, ours);
  run(items, taglib);
  Figures a, b;
  uint64_t counted = 0;
  for (int i = 0; i < runs; ++i) {
    const uint64_t counted_before = ovc::file_bytes_read();
    Figures x = run(items, ours);
    const uint64_t c = ovc::file_bytes_read() - counted_before;
    Figures y = run(items, taglib);
    if (i == 0 || x.seconds < a.seconds) {
      a = x;
      counted = c;
    }
    if (i == 0 || y.seconds < b.seconds) b = y;
  }

  std::printf("%zu files of real media in %s, best of %d runs each\n", items.size(), corpus.c_str(), runs);
  report("probe_media", a, items.size());
  std::printf("%14s(%.0f bytes/file by the core's own count)\n", "", double(counted) / double(items.size()));
  report("TagLib", b, items.size());
  std::printf("files/s probe_media / TagLib %.2fx\n", b.seconds / a.seconds);
  return 0;
}
