// Time to apply a core event carrying 500 guests' requests and redraw the
// main window on the requests tab, against a plain QListWidget filled with
// the same 500 texts and redrawn at the same size.
//
//   app_requests_bench [ROUNDS]     (default 30)
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "app_bench_kit.h"
#include "shell/content_view.h"
#include "shell/shell.h"
#include "support/fake_core.h"
#include "views/main_view.h"

int main(int argc, char** argv) {
  // Set before QApplication, which picks its platform when constructed; a platform chosen by the
  // caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // At least 3 rounds, also when the argument is not a number, since atoi then gives 0.
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  QTemporaryDir dir;

  FakeCore fake;
  // The canned answers are in place before the shell is launched on this core.
  fake.stateJson =
      "{\"signed_in\":true,\"user\":\"dj\",\"name\":\"mydj\",\"base\":\"https://mydj.tunedeck.test\","
      "\"connected\":true,\"app_status\":1}";
  fake.libraryJson =
      "{\"total\":1000,\"readable\":1000,\"unreadable\":0,\"pending\":0,\"music\":1000,\"karaoke\":0,\"video\":0}";
  fake.setSettingValue("notify", "0");
  Shell shell(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path()},
              QCoreApplication::applicationDirPath());
  if (shell.launch() != 0) return 1;
  shell.showScenes();
  QWidget* window = shell.window(QStringLiteral("main"));
  if (!window) {
    std::fprintf(stderr, "no main window\n");
    return 1;
  }
  window->resize(420, 640);
  // The condition is never true, so this runs the event loop for the full 300 ms and lets the new
  // window settle before the timing.
  appbench::waitFor([] { return false; }, 300);
  CoreModel& model = shell.model();
  // The tab is chosen before the page is looked up, because shownTabView is asked for the one in
  // view. The page only supplies a class name for the report.
  model.setTab(CoreModel::Tab::requests);
  const QWidget* page = nullptr;
  if (auto* content = shell.contentView())
    if (auto* main = qobject_cast<MainView*>(content->content())) page = main->shownTabView();

  // 499 and 500 requests in turn: each 500 event adds one request to a
  // list the window already shows, as a night's events do.
  const QByteArray shorter = appbench::requestsJson(499, 1), full = appbench::requestsJson(500, 1);
  model.handle(CoreModel::eventRequests, shorter);
  window->repaint();
  std::vector<double> ours, plain;
  QElapsedTimer t;
  for (int i = 0; i < rounds; ++i) {
    // Going back to 499 is painted and its events are drained before the clock starts, so only the
    // step to 500 is measured. Ids run from 1 in both lists, which makes request 500 the new one.
    model.handle(CoreModel::eventRequests, shorter);
    window->repaint();
    QCoreApplication::processEvents();
    t.start();
    model.handle(CoreModel::eventRequests, full);
    // Work the event has queued runs before the repaint, so it falls inside the measured time.
    QCoreApplication::processEvents();
    window->repaint();
    ours.push_back(double(t.nsecsElapsed()) / 1e6);
  }

  QStringList texts;
  // The last round left the full list in the model, so these are the same 500 requests.
  for (const RequestItem& r : model.requests()) texts.append(r.name + QStringLiteral("  ") + r.headline());
  QListWidget list;
  list.resize(window->size());
  list.show();
  appbench::waitFor([] { return false; }, 200);
  for (int i = 0; i < rounds; ++i) {
    t.start();
    // Unlike the main window, which goes from 499 to 500, the plain list is emptied and filled
    // completely in each round.
    list.clear();
    list.addItems(texts);
    QCoreApplication::processEvents();
    list.repaint();
    plain.push_back(double(t.nsecsElapsed()) / 1e6);
  }

  // With 30 rounds the median is index 15 of the sorted times (0.5 * 29 + 0.5), the 95th
  // percentile is index 28, and 1 gives the slowest round.
  const double o50 = appbench::percentile(ours, 0.5), p50 = appbench::percentile(plain, 0.5);
  std::printf("requests tab page: %s\n", page ? page->metaObject()->className() : "(none)");
  std::printf("500 requests applied and redrawn (%d rounds)\n", rounds);
  std::printf("  %-28s p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", "ovalis main window", o50,
              appbench::percentile(ours, 0.95), appbench::percentile(ours, 1));
  std::printf("  %-28s p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", "QListWidget, same texts", p50,
              appbench::percentile(plain, 0.95), appbench::percentile(plain, 1));
  // A median of zero prints a ratio of 0 instead of dividing by it.
  std::printf("  ratio %.2fx (aim: within 3x)\n", p50 > 0 ? o50 / p50 : 0.0);
  shell.terminate();
  return 0;
}
