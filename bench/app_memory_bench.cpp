// Resident memory over a shortened night: the program signed in to the
// stand-in service with the real core and a generated library (250,000
// songs unless given), guests' requests arriving every 200 ms, the DJ taking
// them as fast as they come, queueing singers, starting them and searching,
// for some minutes.
// Prints the resident size and the heap in use (what the allocator has handed
// out and not had back) each half minute and their growth after the first
// minute; the peer is the same figure at the end of the first minute. The
// requests the DJ took and the singers who left the rotation stay in memory
// to be brought back, so both grow with them; the end says what each is
// without them. The resident size also keeps what
// the allocator was given back but cannot return to the system between
// blocks still in use.
//
//   app_memory_bench [MINUTES] [SONGS]     (default 5 250000)
#include <malloc.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app_bench_kit.h"
#include "shell/shell.h"
#include "support/standin_process.h"

namespace {

long heapInUseKiB() {
  const struct mallinfo2 m = mallinfo2();
  return long((m.uordblks + m.hblkhd) / 1024);
}

// Of the heap in use, what SQLite holds: mostly the page caches of the two
// databases, which fill up to their set size as the databases grow.
long sqliteKiB() { return long(sqlite3_memory_used() / 1024); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double minutes = argc > 1 ? std::max(1.5, std::atof(argv[1])) : 5;
  const size_t songs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 250000;
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/data");
  QDir().mkpath(data);
  if (!appbench::generateSongs((data + QStringLiteral("/songlist.db")).toStdString(), songs)) return 1;

  apptest::StandinProcess standin;
  if (!standin.running()) return 1;
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.pointCore(50);
  Shell shell(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), data},
              QCoreApplication::applicationDirPath());
  if (shell.launch() != 0) return 1;
  CoreModel& model = shell.model();
  model.setSetting(QStringLiteral("auto_update"), QStringLiteral("0"));
  model.setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));
  model.setSetting(QStringLiteral("notify"), QStringLiteral("0"));
  shell.showScenes();
  bool done = false;
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false, nullptr, [&](const OkResult&) { done = true; });
  if (!appbench::waitFor([&] { return done && model.state().signedIn && model.state().connected; }, 20000)) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  QWidget* window = shell.window(QStringLiteral("main"));

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread guests([&] {
    while (!stop) {
      const int i = sent++;
      standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g%1").arg(i % 40)},
                                                {QStringLiteral("name"), QStringLiteral("Guest %1").arg(i % 40)},
                                                {QStringLiteral("terms"), QStringLiteral("love night %1").arg(i)},
                                                {QStringLiteral("selfie"),
                                                 QStringLiteral("/home/dj/Music/Guest Song %1.mp3").arg(i)}});
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  // The DJ, once a second: takes the oldest request or queues its singer,
  // starts the next singer, searches, and switches tabs.
  int tick = 0, handled = 0;
  QTimer dj;
  QObject::connect(&dj, &QTimer::timeout, [&] {
    ++tick;
    // As many as arrived since the last tick, so the list stays short as
    // it does at a night where the DJ keeps up.
    const QList<RequestItem> open = model.requests();
    for (int i = 0; i + 3 < open.size(); ++i) {
      // One in five to the rotation, about one a second, as many as start.
      if (handled++ % 5) model.takeRequest(open.at(i));
      else model.addToQueue(open.at(i), false);
    }
    if (model.queue().waiting.size() > 3) model.queueStart(model.queue().waiting.first());
    if (tick % 3 == 0) {
      model.setSearchText(QStringList{QStringLiteral("love"), QStringLiteral("midnight"), QStringLiteral("ann s")}
                              .at(tick / 3 % 3));
      model.runSearch();
    }
    model.setTab(CoreModel::Tab(tick % 3));
    window->repaint();
  });
  dj.start(1000);

  QElapsedTimer t;
  t.start();
  long atMinute = 0, heapAtMinute = 0, sqliteAtMinute = 0, peak = 0;
  std::printf("%8s %12s %12s %12s %10s %8s %8s %8s\n", "seconds", "resident", "heap in use", "of it SQLite",
              "requests", "open", "queue", "taken");
  int nextReport = 0;
  appbench::waitFor(
      [&] {
        const long rss = appbench::residentKiB();
        peak = std::max(peak, rss);
        const int s = int(t.elapsed() / 1000);
        if (s >= nextReport) {
          const long heap = heapInUseKiB();
          const long db = sqliteKiB();
          std::printf("%8d %9.1f MB %9.1f MB %9.1f MB %10d %8lld %8lld %8lld\n", s, double(rss) / 1024,
                      double(heap) / 1024, double(db) / 1024, sent.load(),
                      static_cast<long long>(model.requests().size()),
                      static_cast<long long>(model.queue().waiting.size()),
                      static_cast<long long>(model.taken().size()));
          std::fflush(stdout);
          if (s >= 60 && atMinute == 0) {
            atMinute = rss;
            heapAtMinute = heap;
            sqliteAtMinute = db;
          }
          nextReport += 30;
        }
        return t.elapsed() > minutes * 60000;
      },
      int(minutes * 60000) + 60000);
  dj.stop();
  stop = true;
  guests.join();
  const long end = appbench::residentKiB();
  const long heapEnd = heapInUseKiB();
  const long sqliteEnd = sqliteKiB();
  std::printf("resident after the first minute %.1f MB (peer), at %.1f min %.1f MB, peak %.1f MB\n",
              double(atMinute) / 1024, minutes, double(end) / 1024, double(peak) / 1024);
  std::printf("growth after the first minute: %+.1f MB (aim: none)\n", double(end - atMinute) / 1024);
  std::printf("heap in use after the first minute %.1f MB, at the end %.1f MB: %+.1f MB\n",
              double(heapAtMinute) / 1024, double(heapEnd) / 1024, double(heapEnd - heapAtMinute) / 1024);
  std::printf("of it SQLite after the first minute %.1f MB, at the end %.1f MB: %+.1f MB\n", double(sqliteAtMinute) / 1024,
              double(sqliteEnd) / 1024, double(sqliteEnd - sqliteAtMinute) / 1024);
  std::printf("%d requests arrived, %d taken or queued\n", sent.load(), handled);
  // What the two bring-back lists held (the requests the DJ took and the
  // singers who were taken out or finished): the same program without them,
  // its freed memory handed back.
  const qsizetype taken = model.taken().size();
  const qsizetype singers = model.queueUndo().size();
  model.setTaken({});
  model.setQueueUndo({});
  QCoreApplication::processEvents();
  malloc_trim(0);
  const long heapWithout = heapInUseKiB();
  std::printf("without the %lld taken requests and %lld singers to bring back: resident %.1f MB (%+.1f MB after the "
              "first minute), heap in use %.1f MB (%+.1f MB)\n",
              static_cast<long long>(taken), static_cast<long long>(singers), double(appbench::residentKiB()) / 1024,
              double(appbench::residentKiB() - atMinute) / 1024, double(heapWithout) / 1024,
              double(heapWithout - heapAtMinute) / 1024);
  shell.terminate();
  return 0;
}
