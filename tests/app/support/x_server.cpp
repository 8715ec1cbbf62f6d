/*
 * Starts Xvfb and, if asked, openbox as child processes, and lets tests run X clients against
 * them. start() first learns the display number, then sets up the monitors, then brings up the
 * window manager; the last two go through environment(), which reads display_, so the order is
 * fixed. When a step after the launch fails, start() has a text in error_ and calls stop() before
 * it returns false. stop() skips processes that are not running, so the destructor can call it
 * again.
 */
#include "x_server.h"

#include <QDeadlineTimer>
#include <QThread>

#include <optional>

XServer::XServer() : XServer(Options{}) {}
XServer::XServer(Options options) : options_(options) {}
XServer::~XServer() { stop(); }

QProcessEnvironment XServer::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Left in, these could lead a client to the desktop's Wayland session or make it use that
  // session's X credentials.
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("XAUTHORITY"));
  return env;
}

std::optional<QString> XServer::run(const QString& program, const QStringList& args, int ms) const {
  QProcess p;
  p.setProcessEnvironment(environment());
  p.start(program, args);
  // Also false when the program could not be started, so a missing tool gives nullopt just as a
  // time-out does.
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished(1000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

bool XServer::start() {
  const bool two = options_.monitors >= 2;
  // The root must hold both monitors: with the default sizes 1024x768 and 800x600 it becomes
  // 1824x768.
  const QSize root = two ? QSize(options_.size.width() + options_.second.width(),
                                 qMax(options_.size.height(), options_.second.height()))
                         : options_.size;
  // -displayfd makes the server pick a free display and write its number
  // once it accepts connections.
  xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
  xvfb_.start(QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("%1x%2x24").arg(root.width()).arg(root.height()), QStringLiteral("-nolisten"),
               QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("+extension"),
               QStringLiteral("RANDR")});
  if (!xvfb_.waitForStarted(10000)) {
    error_ = QStringLiteral("Xvfb did not start: ") + xvfb_.errorString();
    return false;
  }
  QByteArray out;
  QDeadlineTimer deadline(20000);
  // The number may arrive in pieces, so only the newline ends the wait; "99\n" then becomes ":99".
  while (!out.contains('\n')) {
    if (deadline.hasExpired() || xvfb_.state() != QProcess::Running) {
      // The server's own messages are read before stop() ends the process.
      error_ = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(xvfb_.readAllStandardError());
      stop();
      return false;
    }
    xvfb_.waitForReadyRead(200);
    out += xvfb_.readAllStandardOutput();
  }
  display_ = QLatin1Char(':') + QString::fromLatin1(out.trimmed());

  if (two) {
    const QSize a = options_.size, b = options_.second;
    // Monitors are geometry only: WIDTH/MMWIDTHxHEIGHT/MMHEIGHT+X+Y.
    const auto monitor = [](QSize s, int x) {
      // For the default right-hand monitor this gives "800/200x600/150+1024+0".
      return QStringLiteral("%1/%2x%3/%4+%5+0").arg(s.width()).arg(s.width() / 4).arg(s.height()).arg(s.height() / 4).arg(x);
    };
    // Only nullopt counts as failure here: a successful call that prints nothing still returns an
    // optional holding an empty string.
    if (!run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("left"), monitor(a, 0),
                                        QStringLiteral("screen")}) ||
        !run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("right"), monitor(b, a.width()),
                                        QStringLiteral("none")})) {
      error_ = QStringLiteral("xrandr could not make two monitors");
      stop();
      return false;
    }
    monitors_ = {QRect(QPoint(0, 0), a), QRect(QPoint(a.width(), 0), b)};
  } else {
    monitors_ = {QRect(QPoint(0, 0), root)};
  }

  if (options_.windowManager && !startWindowManager()) {
    stop();
    return false;
  }
  return true;
}

bool XServer::startWindowManager() {
  wm_.setProcessEnvironment(environment());
  wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  wm_.setStandardOutputFile(QProcess::nullDevice());
  wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!wm_.waitForStarted(10000)) {
    error_ = QStringLiteral("openbox did not start: ") + wm_.errorString();
    return false;
  }
  // The window manager is ready once it names itself on the root window and
  // keeps its stacking list there.
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired()) {
    const auto out = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                                   QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    // xprop puts the type in parentheses only for a property that exists; the bare names also
    // appear in its "not found" lines.
    if (out && out->contains(QLatin1String("_NET_SUPPORTING_WM_CHECK(WINDOW)")) &&
        out->contains(QLatin1String("_NET_CLIENT_LIST_STACKING(WINDOW)")))
      return true;
    if (wm_.state() != QProcess::Running) break;
    QThread::msleep(50);
  }
  error_ = QStringLiteral("openbox did not become ready");
  return false;
}

void XServer::stop() {
  // The window manager is a client of the server, so it goes first, while its connection still
  // works.
  for (QProcess* p : {&wm_, &xvfb_}) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(5000)) {
      p->kill();
      p->waitForFinished(2000);
    }
  }
}
