// Keystroke to shown results over a generated library (250,000 songs unless
// given): the program signed in to the stand-in service with the real core,
// each prefix of a few typed searches applied as the DJ types it and the
// main window redrawn, against the core's search called alone with the same
// texts. The search field waits for a pause in the typing before it
// searches, so each result is timed twice: from the keystroke, and from the
// end of that pause (what the program itself takes).
//
//   app_search_bench [SONGS]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <map>

#include "app_bench_kit.h"
#include "shell/content_view.h"
#include "shell/shell.h"
#include "support/standin_process.h"
#include "views/main_view.h"
#include "views/search_view.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const size_t songs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 250000;
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/data");
  QDir().mkpath(data);
  QElapsedTimer t;
  t.start();
  if (!appbench::generateSongs((data + QStringLiteral("/songlist.db")).toStdString(), songs)) return 1;
  std::printf("%zu songs generated in %.1f s\n", songs, double(t.elapsed()) / 1000);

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
  shell.showScenes();
  bool done = false;
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false, nullptr, [&](const OkResult&) { done = true; });
  if (!appbench::waitFor([&] { return done && model.state().signedIn; }, 20000)) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  QWidget* window = shell.window(QStringLiteral("main"));
  model.setTab(CoreModel::Tab::search);
  appbench::waitFor([] { return false; }, 300);
  QLineEdit* field = nullptr;
  if (auto* content = shell.contentView())
    if (auto* main = qobject_cast<MainView*>(content->content()))
      if (QWidget* page = main->shownTabView()) field = page->findChild<QLineEdit*>();
  std::printf("typing into: %s\n", field ? "the search tab's field" : "the model's search text (no field yet)");

  const QStringList typed = {QStringLiteral("love night"), QStringLiteral("midnight"), QStringLiteral("ann stone"),
                             QStringLiteral("corazón"), QStringLiteral("thunder road"), QStringLiteral("sc1234")};
  std::map<int, std::vector<double>> ours, afterPause, applied, core;  // by length class: 2, 3, 4 (4 or more)
  std::map<int, size_t> rows;
  auto type = [&](const QString& text) {
    if (field) {
      field->setFocus();
      // The key of the last letter typed, with its text (any letter, not
      // only those QTest names).
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.right(1));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.right(1));
      QCoreApplication::sendEvent(field, &press);
      QCoreApplication::sendEvent(field, &release);
    } else {
      model.setSearchText(text);
      model.runSearch();
    }
  };
  for (int round = 0; round < 4; ++round) {
    for (const QString& word : typed) {
      if (field) field->clear();
      model.setSearchText(QString());
      model.runSearch();
      appbench::waitFor([&] { return model.slowCallsInFlight() == 0; }, 5000);
      for (int n = 1; n <= word.size(); ++n) {
        const QString text = word.left(n);
        const QList<QTimer*> before = model.findChildren<QTimer*>();
        t.start();
        type(text);
        // The field searches once the typing pauses: its delay is part of
        // the wait for results. The pause ends when its timer fires.
        double pauseEnd = 0;
        bool searched = !field;
        for (QTimer* timer : model.findChildren<QTimer*>()) {
          if (before.contains(timer) || !timer->isActive() || timer->interval() != SearchView::kDelayMs) continue;
          QObject::connect(timer, &QTimer::timeout, timer, [&] {
            pauseEnd = double(t.nsecsElapsed()) / 1e6;
            searched = true;
          });
        }
        // The answer reaches the model: the rest is the model's apply and the
        // redraw.
        double answered = -1;
        const QMetaObject::Connection answer = QObject::connect(&model, &CoreModel::searchResultsChanged, [&] {
          if (answered < 0) answered = double(t.nsecsElapsed()) / 1e6;
        });
        appbench::waitFor(
            [&] { return searched && model.slowCallsInFlight() == 0 && model.searchText() == text; }, 10000);
        QCoreApplication::processEvents();
        window->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        QObject::disconnect(answer);
        if (n < 2 || round == 0) continue;  // the first round warms the cache
        const int cls = std::min(n, 4);
        ours[cls].push_back(ms);
        afterPause[cls].push_back(ms - pauseEnd);
        if (answered >= 0) applied[cls].push_back(ms - answered);
        rows[cls] += size_t(model.searchResults().size());
        const QByteArray utf8 = text.toUtf8();
        t.start();
        std::free(model.core().search(utf8.constData(), 0, CoreModel::kSearchLimit));
        core[cls].push_back(double(t.nsecsElapsed()) / 1e6);
      }
    }
  }
  std::printf("%-9s %5s %23s %23s %23s %23s\n", "", "", "keystroke to shown", "pause end to shown",
              "answer to shown", "ovc_search alone");
  std::printf("%-9s %5s %11s %11s %11s %11s %11s %11s %11s %11s\n", "typed", "rows", "p50", "p95", "p50", "p95", "p50",
              "p95", "p50", "p95");
  std::vector<double> two_plus, two_plus_after, two_plus_core;
  for (const auto& [cls, v] : ours) {
    const std::vector<double>& a = afterPause[cls];
    two_plus.insert(two_plus.end(), v.begin(), v.end());
    two_plus_after.insert(two_plus_after.end(), a.begin(), a.end());
    two_plus_core.insert(two_plus_core.end(), core[cls].begin(), core[cls].end());
    std::printf("%-9s %5zu %9.2fms %9.2fms %9.2fms %9.2fms %9.2fms %9.2fms %9.2fms %9.2fms\n",
                cls == 4 ? "4+ chars" : cls == 3 ? "3 chars" : "2 chars", rows[cls] / v.size(),
                appbench::percentile(v, 0.5), appbench::percentile(v, 0.95), appbench::percentile(a, 0.5),
                appbench::percentile(a, 0.95), appbench::percentile(applied[cls], 0.5),
                appbench::percentile(applied[cls], 0.95), appbench::percentile(core[cls], 0.5),
                appbench::percentile(core[cls], 0.95));
  }
  std::printf("2+ chars, keystroke to shown: p95 %.2f ms (of which the typing pause: %d ms)\n",
              appbench::percentile(two_plus, 0.95), field ? SearchView::kDelayMs : 0);
  std::printf("2+ chars, pause end to shown: p95 %.2f ms, p50 %.2f ms (aim: p95 under 100 ms); ovc_search alone "
              "p95 %.2f ms\n",
              appbench::percentile(two_plus_after, 0.95), appbench::percentile(two_plus_after, 0.5),
              appbench::percentile(two_plus_core, 0.95));
  shell.terminate();
  return 0;
}
