// Times the whole road of a library through the C API, from ovc_index_start
// to the read pass's final event, over a library of real media, against
// `find` plus TagLib's FileRef reading the tags and length of the same files.
// The sides run several times in turn, each on a warm page cache and at the
// same background priority.
//
//   index_bench [WORK_DIR] [FILES] [RUNS]     (defaults: build tree, 2000, 3)
#include <fileref.h>
#include <tag.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "foundation/test_hooks.h"
#include "foundation/thread_priority.h"
#include "media_library.h"
#include "ovc.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool read_done = false;
  std::string last_read;
  Clock::time_point scan_done;
};

void on_event(void* ctx, int code, const char* json) {
  auto* w = static_cast<Waiter*>(ctx);
  if (code == OVC_EVENT_SCAN && json && std::string(json).find("\"done\":true") != std::string::npos)
    w->scan_done = Clock::now();
  if (code != OVC_EVENT_READ) return;
  const std::string text = json ? json : "";
  if (text.find("\"done\":true") == std::string::npos) return;
  std::lock_guard<std::mutex> g(w->m);
  w->read_done = true;
  w->last_read = text;
  w->cv.notify_all();
}

// One engine run on a fresh data folder: the seconds from ovc_index_start to
// the final read event, or -1.
double ours(const std::string& work, const std::string& root, std::string* summary, double* scan_s) {
  const std::string data = work + "/index-bench-data";
  std::error_code ec;
  fs::remove_all(data, ec);
  Waiter w;
  if (ovc_start(data.c_str(), on_event, &w) != 1) return -1;
  ovc_set_setting("auto_update", "0");
  ovc_set_setting("auto_upload", "0");
  ovc_set_setting("folders", root.c_str());
  {
    // Signed in as far as the library is concerned, with the service loop
    // held, as the test suite does it.
#ifdef OVC_TEST_HOOKS
    ovc::test_hooks::LoopTiming t = ovc::test_hooks::loop_timing();
    t.hold = true;
    ovc::test_hooks::set_loop_timing(t);
#endif
    auto& a = ovc::app();
    std::lock_guard<std::mutex> g(a.state_mutex);
    a.session.token = "bench";
  }
  const auto t0 = Clock::now();
  if (ovc_index_start(0) != 1) {
    ovc_shutdown();
    return -1;
  }
  {
    std::unique_lock<std::mutex> l(w.m);
    w.cv.wait(l, [&] { return w.read_done; });
  }
  const double s = seconds_since(t0);
  if (scan_s) *scan_s = std::chrono::duration<double>(w.scan_done - t0).count();
  if (summary) {
    char* lib = ovc_library();
    *summary = std::string(lib ? lib : "") + " " + w.last_read;
    ovc_free(lib);
  }
  {
    auto& a = ovc::app();
    std::lock_guard<std::mutex> g(a.state_mutex);
    a.session.token.clear();
  }
  ovc_shutdown();
  fs::remove_all(data, ec);
  return s;
}

// The peer: list the files with find, then open each with TagLib and read
// what the read pass keeps (tag texts, year, track and length). It runs on a
// thread at the index worker's own background priority, so that both sides
// meet the same competition on a busy machine.
double peer_here(const std::string& root, size_t* readable) {
  const auto t0 = Clock::now();
  std::vector<std::string> paths;
  const std::string cmd = "find '" + root + "' -type f -printf '%p\\n'";
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      paths.push_back(std::move(s));
    }
    ::pclose(p);
  }
  size_t ok = 0;
  size_t words = 0;
  for (const std::string& path : paths) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull()) continue;
    if (TagLib::Tag* tag = ref.tag())
      words += tag->artist().size() + tag->title().size() + tag->album().size() + tag->genre().size() +
               tag->year() + tag->track();
    if (ref.audioProperties() && ref.audioProperties()->lengthInSeconds() > 0) ++ok;
  }
  const double s = seconds_since(t0);
  if (readable) *readable = ok;
  if (words == 0) std::printf("(TagLib found no tags)\n");
  return s;
}

double peer(const std::string& root, size_t* readable) {
  double s = 0;
  std::thread t([&] {
    ovc::set_background_priority();
    s = peer_here(root, readable);
  });
  t.join();
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 && argv[1][0] ? argv[1] : OVC_BENCH_WORK_DIR;
  const size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
  const int runs = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
  fs::create_directories(work);
  std::string root;
  const std::vector<bench::MediaFile> library = bench::media_library(work, files, &root);
  if (library.empty()) return 1;

  // Warm the page cache for both sides.
  size_t readable = 0;
  peer(root, &readable);
  std::vector<double> a, b, scans;
  std::string summary;
  for (int i = 0; i < runs; ++i) {
    const bool peer_first = i % 2 == 1;
    if (peer_first) b.push_back(peer(root, &readable));
    double scan_s = 0;
    a.push_back(ours(work, root, &summary, &scan_s));
    scans.push_back(scan_s);
    if (!peer_first) b.push_back(peer(root, &readable));
  }
  const double o = median(a), p = median(b);
  std::printf("%zu files of real media in %s, %d runs each side, medians\n", library.size(), root.c_str(), runs);
  std::printf("ovc_index_start to the final read event  %7.3f s  %7.0f files/s (best %.3f s)\n", o,
              double(files) / o, *std::min_element(a.begin(), a.end()));
  std::printf("  of which the scan                       %7.3f s\n", median(scans));
  std::printf("find + TagLib FileRef                     %7.3f s  %7.0f files/s (best %.3f s), %zu with a length\n",
              p, double(files) / p, *std::min_element(b.begin(), b.end()), readable);
  std::printf("files/s ours / peer                       %7.2fx\n", p / o);
  std::printf("library after the pass: %s\n", summary.c_str());
  return 0;
}
