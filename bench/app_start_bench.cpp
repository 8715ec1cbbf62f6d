// Start to the first window shown: the program (signed in, with a generated
// library of 250,000 songs unless given) against a minimal Qt Widgets program
// showing one window, each started as a process on a private X server and
// timed to the server's first map of a top-level window.
//
//   app_start_bench [SONGS] [RUNS]     (default 250000 7)
//
// Run it inside scripts/with-session.sh: without a session bus and its
// keyring the remembered sign-in is not found and the program comes up in
// its sign-in view instead of the main window.
//
// OVC_BENCH_WRAP="perf record -g -o FILE --" runs the program (not the peer)
// under that command, to see where its start goes.
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "app_bench_kit.h"
#include "shell/shell.h"
#include "support/standin_process.h"
#include "support/x_server.h"

namespace {

// Milliseconds from the start of `program` to the first map of a window on
// the root; negative when none came within 30 s.
double timeToWindow(const XServer& x, const QString& program, const QStringList& args,
                    const QProcessEnvironment& env, const QStringList& wrap = {}) {
  xcb_connection_t* c = xcb_connect(x.display().toLatin1().constData(), nullptr);
  if (xcb_connection_has_error(c)) return -1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  QProcess p;
  QProcessEnvironment e = env;
  e.insert(QStringLiteral("DISPLAY"), x.display());
  e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  p.setProcessEnvironment(e);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer t;
  t.start();
  if (wrap.isEmpty()) p.start(program, args);
  else p.start(wrap.first(), wrap.mid(1) + QStringList{program} + args);
  double ms = -1;
  while (t.elapsed() < 30000 && ms < 0) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY && ms < 0) ms = double(t.nsecsElapsed()) / 1e6;
      free(ev);
    }
    if (ms < 0) QThread::usleep(200);
  }
  xcb_disconnect(c);
  p.terminate();
  if (!p.waitForFinished(10000)) p.kill();
  p.waitForFinished(3000);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const size_t songs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 250000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/data");
  QDir().mkpath(data);
  if (!appbench::generateSongs((data + QStringLiteral("/songlist.db")).toStdString(), songs)) return 1;

  // Signed in once here, remembered, so the program comes up in its main
  // window.
  apptest::StandinProcess standin;
  if (!standin.running()) return 1;
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.pointCore(50);
  {
    Shell shell(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), data},
                QCoreApplication::applicationDirPath());
    if (shell.launch() != 0) return 1;
    shell.model().setSetting(QStringLiteral("auto_update"), QStringLiteral("0"));
    shell.model().setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));
    bool done = false;
    bool ok = false;
    shell.model().login(QStringLiteral("dj"), QStringLiteral("pw"), false, true, nullptr, [&](const OkResult& r) {
      done = true;
      ok = r.ok;
    });
    appbench::waitFor([&] { return done; }, 20000);
    std::printf("signed in and remembered: %s; library %lld songs\n", ok ? "yes" : "NO",
                static_cast<long long>(shell.model().library().total));
    shell.terminate();
  }

  XServer x;
  if (!x.start()) {
    std::fprintf(stderr, "X server: %s\n", qPrintable(x.error()));
    return 1;
  }
  const QString bin = QStringLiteral(OVALIS_BIN_DIR "/ovalis");
  const QString minimal = QCoreApplication::applicationDirPath() + QStringLiteral("/app_minimal_window");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(standin.environment(50));
  // A profiler or tracer may be put in front of the program (not the peer):
  // OVC_BENCH_WRAP="perf record -o FILE --".
  const QStringList wrap = qEnvironmentVariable("OVC_BENCH_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  std::vector<double> ours, peer;
  for (int i = 0; i < runs + 1; ++i) {
    const double a = timeToWindow(x, bin, {QStringLiteral("--data"), data}, env, wrap);
    const double b = timeToWindow(x, minimal, {}, QProcessEnvironment::systemEnvironment());
    if (i == 0) continue;  // warms the page cache
    ours.push_back(a);
    peer.push_back(b);
  }
  const double o = appbench::percentile(ours, 0.5), m = appbench::percentile(peer, 0.5);
  std::printf("start to first window (%d runs, %zu songs)%s\n", runs, songs,
              qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                  ? " - no session bus: the program comes up signed out"
                  : "");
  std::printf("  %-26s median %7.1f ms  worst %7.1f ms\n", "ovalis", o, appbench::percentile(ours, 1));
  std::printf("  %-26s median %7.1f ms  worst %7.1f ms\n", "minimal Qt Widgets window", m,
              appbench::percentile(peer, 1));
  std::printf("  ratio %.2fx (aim: within 2x)\n", m > 0 ? o / m : 0.0);
  return 0;
}
