// The main thread's longest stall while the program scans and reads a large
// generated music folder and 100 guests' requests arrive, measured with a
// 1 ms timer whose lateness is the stall; against the same probe in the same
// program while it idles, signed in, before the pass.
//
//   app_stall_bench [FILES]     (default 100000)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app_bench_kit.h"
#include "shell/shell.h"
#include "support/answering_alerts.h"
#include "support/standin_process.h"

namespace {

// Times each event the main thread handles at the outermost level, and
// keeps those over 20 ms with what handled them: where the long ticks go.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    if (depth_ > 0 || !recording) return QApplication::notify(receiver, e);
    ++depth_;
    QElapsedTimer t;
    t.start();
    const int type = e->type();
    const QByteArray what = QByteArray(receiver->metaObject()->className()) + " " + receiver->objectName().toUtf8();
    const bool r = QApplication::notify(receiver, e);
    --depth_;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (ms > 20) slow.push_back({ms, what + " event " + QByteArray::number(type) + " " + lastTag});
    lastTag.clear();
    return r;
  }
  struct Slow {
    double ms;
    QByteArray what;
  };
  std::vector<Slow> slow;
  bool recording = false;
  // What the model was handling, set by the bench's own hooks.
  QByteArray lastTag;

 private:
  int depth_ = 0;
};

// A sparse tree: 100 files a folder, three folders deep, each file a hard
// link to one of the real media fixtures (a tiny file where none is made).
size_t makeTree(const QString& root, size_t files) {
  QStringList sources;
  for (const char* name : {"cbr_info.mp3", "vbr_xing.mp3", "lame_tags.mp3", "id3v2_latin1.mp3"}) {
    const QString f = apptest::StandinProcess::fixture(QStringLiteral("audio"), QString::fromLatin1(name));
    if (QFile::exists(f)) sources.append(f);
  }
  size_t made = 0;
  for (size_t i = 0; made < files; ++i) {
    const QString folder = root + QStringLiteral("/Genre %1/Artist %2/Album %3").arg(i / 100).arg(i / 10).arg(i);
    QDir().mkpath(folder);
    for (int j = 0; j < 100 && made < files; ++j, ++made) {
      const QByteArray path = (folder + QStringLiteral("/%1 Artist %2 - Song %3.mp3").arg(j).arg(i).arg(made)).toUtf8();
      if (!sources.isEmpty()) {
        if (::link(sources[int(made % sources.size())].toUtf8().constData(), path.constData()) == 0) continue;
      }
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd >= 0) {
        if (::write(fd, "ID3", 3) != 3) {
        }
        ::close(fd);
      }
    }
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  const size_t files = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  QTemporaryDir dir;
  const QString music = dir.path() + QStringLiteral("/Music");
  QElapsedTimer t;
  t.start();
  const size_t made = makeTree(music, files);
  std::printf("%zu files made in %.1f s\n", made, double(t.elapsed()) / 1000);

  apptest::StandinProcess standin;
  if (!standin.running()) return 1;
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.pointCore(50);
  Shell shell(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path() + QStringLiteral("/d")},
              QCoreApplication::applicationDirPath());
  if (shell.launch() != 0) return 1;
  CoreModel& model = shell.model();
  AnsweringAlerts alerts;
  model.setAlerts(&alerts);
  model.setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));
  model.setSetting(QStringLiteral("notify"), QStringLiteral("0"));
  shell.showScenes();
  bool done = false;
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false, nullptr, [&](const OkResult&) { done = true; });
  if (!appbench::waitFor([&] { return done && model.state().signedIn && model.state().connected; }, 20000)) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }

  appbench::LatencyProbe probe;
  probe.start();
  appbench::waitFor([] { return false; }, 5000);
  probe.stop();
  const double idleWorst = probe.worst(), idleP99 = probe.p99();

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  probe.start();
  app.recording = true;
  // Names the core event being handled, for the list of slow ticks.
  for (auto [sig, name] : std::initializer_list<std::pair<void (CoreModel::*)(), const char*>>{
           {&CoreModel::stateChanged, "state"},
           {&CoreModel::requestsChanged, "requests"},
           {&CoreModel::libraryChanged, "library"},
           {&CoreModel::progressTextChanged, "progress"},
           {&CoreModel::statusTextChanged, "message"}}) {
    QObject::connect(&model, sig, &model, [&app, name] {
      if (!app.lastTag.isEmpty()) app.lastTag += ',';
      app.lastTag += name;
    });
  }
  t.start();
  model.addFolderPaths({music});
  if (!model.busy()) model.startScan();
  // 100 requests over the first part of the pass, one every 150 ms.
  std::thread guests([&] {
    for (int i = 0; i < 100 && !stop; ++i) {
      standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g%1").arg(i)},
                                                {QStringLiteral("name"), QStringLiteral("Guest %1").arg(i)},
                                                {QStringLiteral("terms"), QStringLiteral("Song %1").arg(i)}});
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });
  const bool finished = appbench::waitFor(
      [&] {
        return !model.busy() && t.elapsed() > 2000 && model.requests().size() >= 100 &&
               model.progressText() == QLatin1String("Your library is up to date.");
      },
      20 * 60 * 1000);
  probe.stop();
  app.recording = false;
  stop = true;
  guests.join();
  const double passSeconds = double(t.elapsed()) / 1000;
  std::printf("pass %s in %.1f s: %lld songs in the library, %d requests sent, %lld shown\n",
              finished ? "finished" : "NOT finished", passSeconds, static_cast<long long>(model.library().total),
              sent.load(), static_cast<long long>(model.requests().size()));
  std::printf("%-34s %10s %10s %12s\n", "main thread lateness", "worst", "p99", "ticks >50ms");
  std::printf("%-34s %8.2fms %8.2fms %12s\n", "idle, signed in (baseline)", idleWorst, idleP99, "-");
  std::printf("%-34s %8.2fms %8.2fms %12d\n", "scan + read + 100 requests", probe.worst(), probe.p99(),
              probe.over(50));
  std::printf("aim: no stall above 50 ms\n");
  std::sort(app.slow.begin(), app.slow.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
  std::printf("events handled in over 20 ms on the main thread: %zu\n", app.slow.size());
  for (size_t i = 0; i < app.slow.size() && i < 12; ++i)
    std::printf("  %7.1f ms  %s\n", app.slow[i].ms, app.slow[i].what.constData());
  shell.terminate();
  return 0;
}
