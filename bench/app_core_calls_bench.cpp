// Times each core call the program makes on its main thread with a small and
// a large song list, beside the library summary (which counts every song and
// so is never called there): a call whose time grows with the song list
// belongs on a background task.
//
//   app_core_calls_bench [SONGS] [RUNS]     (default 250000 25)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app_bench_kit.h"
#include "model/core_api.h"

namespace {

struct Call {
  const char* name;
  std::function<void(const CoreApi&)> run;
};

// Median milliseconds of `runs` calls, each on a core started over a song
// list of `songs` rows.
std::vector<double> timeCalls(const std::vector<Call>& calls, size_t songs, int runs) {
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/data");
  QDir().mkpath(data);
  std::vector<double> medians;
  if (!appbench::generateSongs((data + QStringLiteral("/songlist.db")).toStdString(), songs)) return medians;
  const CoreApi& api = ovcCoreApi();
  if (api.start(data.toUtf8().constData(), [](void*, int, const char*) {}, nullptr) != 1) return medians;
  api.free(api.library());  // waits for the song list's check after start
  for (const Call& c : calls) {
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
      QElapsedTimer t;
      t.start();
      c.run(api);
      if (i > 0) times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    medians.push_back(appbench::percentile(times, 0.5));
  }
  api.shutdown();
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const size_t songs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 250000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
  const std::vector<Call> calls = {
      {"library (peer: counts)", [](const CoreApi& a) { a.free(a.library()); }},
      {"state", [](const CoreApi& a) { a.free(a.state()); }},
      {"formats", [](const CoreApi& a) { a.free(a.formats()); }},
      {"requests", [](const CoreApi& a) { a.free(a.requests()); }},
      {"queue", [](const CoreApi& a) { a.free(a.queue()); }},
      {"update_state", [](const CoreApi& a) { a.free(a.updateState()); }},
      {"setting", [](const CoreApi& a) { a.free(a.setting("folders")); }},
      {"set_setting", [](const CoreApi& a) { a.setSetting("bench_value", "1"); }},
      {"folder_problem", [](const CoreApi& a) { a.free(a.folderProblem("/tmp")); }},
      {"index_pause", [](const CoreApi& a) { a.indexPause(1); a.indexPause(0); }},
  };
  const std::vector<double> small = timeCalls(calls, 1000, runs);
  const std::vector<double> large = timeCalls(calls, songs, runs);
  if (small.size() != calls.size() || large.size() != calls.size()) return 1;
  std::printf("main-thread core calls, median of %d (ms)\n", runs);
  std::printf("  %-24s %10s %10s\n", "call", "1000", std::to_string(songs).c_str());
  for (size_t i = 0; i < calls.size(); ++i)
    std::printf("  %-24s %10.3f %10.3f\n", calls[i].name, small[i], large[i]);
  return 0;
}
