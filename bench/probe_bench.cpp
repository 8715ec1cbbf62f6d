// Probes a corpus of audio files with probe_media and with TagLib in one run
// and prints files per second, bytes read per file and the share of lengths
// within one second of the reference.
//
//   probe_bench FIXTURES_DIR [FILES] [CORPUS_DIR]
//
// FIXTURES_DIR holds the audio fixtures and their lengths.txt; the corpus is
// FILES hard links to them (10000 by default), made in CORPUS_DIR or a fresh
// folder under /tmp.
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
  if (argc < 2) {
    std::fprintf(stderr, "usage: probe_bench FIXTURES_DIR [FILES] [CORPUS_DIR]\n");
    return 2;
  }
  const fs::path fixtures = argv[1];
  const size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
  fs::path corpus;
  if (argc > 3) {
    corpus = argv[3];
  } else {
    char templ[] = "/tmp/probe-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    corpus = templ;
  }
  fs::create_directories(corpus);

  std::vector<std::pair<std::string, int>> sources;
  std::ifstream lengths(fixtures / "lengths.txt");
  std::string name;
  double seconds;
  while (lengths >> name >> seconds) sources.emplace_back(name, std::max(1, int(seconds)));
  if (sources.empty()) {
    std::fprintf(stderr, "no lengths.txt in %s\n", fixtures.c_str());
    return 1;
  }

  std::vector<Item> items;
  for (size_t i = 0; i < count; ++i) {
    const auto& [src, ref] = sources[i % sources.size()];
    const fs::path link = corpus / (std::to_string(i) + "-" + src);
    std::error_code ec;
    if (!fs::exists(link)) fs::create_hard_link(fixtures / src, link, ec);
    if (ec) {
      std::fprintf(stderr, "can't link %s: %s\n", link.c_str(), ec.message().c_str());
      return 1;
    }
    items.push_back({link.string(), ovc::lower_ext(src), ref});
  }

  const ovc::ProbeOptions options;
  auto ours = [&](const std::string& p) { return ovc::probe_media(p, options).duration; };
  auto taglib = [](const std::string& p) {
    TagLib::FileRef ref(p.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties()) return 0;
    return ref.audioProperties()->lengthInSeconds();
  };
  // One warm-up pass each so both read from the page cache.
  run(items, ours);
  run(items, taglib);

  const uint64_t counted_before = ovc::file_bytes_read();
  Figures a = run(items, ours);
  const uint64_t counted = ovc::file_bytes_read() - counted_before;
  Figures b = run(items, taglib);

  std::printf("%zu files (%zu distinct fixtures) in %s\n", items.size(), sources.size(),
              corpus.c_str());
  report("probe_media", a, items.size());
  std::printf("%14s(%.0f bytes/file by the core's own count)\n", "",
              double(counted) / double(items.size()));
  report("TagLib", b, items.size());
  if (argc <= 3) fs::remove_all(corpus);
  return 0;
}
