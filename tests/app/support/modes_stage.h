// A stage for the window-mode tests on a private X server with openbox: the
// program's shell over the fake core (modes_app), driven on its standard
// input, optionally with an XEmbed tray (trayer) and another program's
// window standing in for the DJ software.
#pragma once

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "support/x_clients.h"
#include "support/x_server.h"

// Drives modes_app as a child process through a line protocol: send() writes one command, read()
// collects whole output lines into lines_, and waitFor() takes them from the front. Lines that
// waitFor() passes over are gone, so waits have to follow the order in which the program prints.
// report() is built on the same queue. ModesStage, below, supplies the X server, data folder, tray
// and second window that such a program runs among.
class ModesApp {
 public:
  ModesApp(const XServer& server, const QStringList& args) {
    p_.setProcessEnvironment(server.environment());
    // Standard error goes straight to the test's own output, so lines_ holds nothing but standard
    // output.
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start(testProgram(QStringLiteral("modes_app")), args);
    p_.waitForStarted(10000);
  }
  ~ModesApp() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.terminate();
    // Asks first and kills after 5 seconds, so a program that hangs on exit cannot hang the test
    // run.
    if (!p_.waitForFinished(5000)) {
      p_.kill();
      p_.waitForFinished(2000);
    }
  }
  void send(const QString& line) {
    p_.write((line + QLatin1Char('\n')).toUtf8());
    p_.waitForBytesWritten(2000);
  }
  // The next line starting with prefix; empty after ms or when the program
  // ended.
  QString waitFor(const QString& prefix, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    for (;;) {
      // Buffered lines are looked at before the deadline is, so a match that was already read is
      // found even with ms at 0.
      while (!lines_.isEmpty()) {
        const QString l = lines_.takeFirst();
        if (l.startsWith(prefix)) return l;
      }
      if (deadline.hasExpired()) return {};
      // A program that ended with no whole line left to read ends the wait at once instead of at
      // the deadline.
      if (p_.state() != QProcess::Running && !p_.canReadLine()) {
        read();
        if (lines_.isEmpty()) return {};
        continue;
      }
      // Waits in slices of 50 ms so that the deadline and the program's end are noticed between
      // them.
      p_.waitForReadyRead(50);
      read();
    }
  }
  // One report: each line's first word mapped to the rest.
  QMap<QString, QString> report() {
    // Drops lines read before the request, which would otherwise be taken for part of the report;
    // the short ones remain in events_.
    lines_.clear();
    send(QStringLiteral("report"));
    QMap<QString, QString> out;
    for (;;) {
      // The empty prefix matches any line. The 5 seconds apply to each line, not to the whole
      // report, and a timeout returns the entries read so far.
      const QString l = waitFor(QString(), 5000);
      if (l.isEmpty() || l == QLatin1String("end")) break;
      const qsizetype sp = l.indexOf(QLatin1Char(' '));
      // With no space, sp is -1: left(-1) and mid(0) both give the whole line, so a one-word line
      // maps to itself.
      QString key = l.left(sp);
      QString rest = l.mid(sp + 1);
      // Settings are filed under their own name: "setting volume 5" becomes "volume" mapped to
      // "5". A key that comes twice keeps its last value.
      if (key == QLatin1String("setting")) {
        const qsizetype sp2 = rest.indexOf(QLatin1Char(' '));
        key = rest.left(sp2);
        rest = rest.mid(sp2 + 1);
      }
      out.insert(key, rest);
    }
    return out;
  }
  bool running() const { return p_.state() == QProcess::Running; }
  // waitForFinished() returns false for a process that has already ended, so that state is checked
  // first.
  bool waitForExit(int ms) { return p_.state() == QProcess::NotRunning || p_.waitForFinished(ms); }

  // The value of "name=" in a report line.
  static QString field(const QString& line, const QString& name) {
    // A value ends at the next space: in "a=1 b=2", the field "b" is "2".
    for (const QString& part : line.split(QLatin1Char(' '))) {
      if (part.startsWith(name + QLatin1Char('='))) return part.mid(name.size() + 1);
    }
    return {};
  }
  // The rectangle after "geom=" in a report line.
  static QRect geom(const QString& line) {
    // "geom=10 20 300 200" gives x 10, y 20, width 300 and height 200; words after the fourth are
    // ignored. Fewer than four give a null rectangle.
    const qsizetype at = line.indexOf(QLatin1String("geom="));
    if (at < 0) return {};
    const QStringList n = line.mid(at + 5).split(QLatin1Char(' '));
    if (n.size() < 4) return {};
    return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
  }

 private:
  void read() {
    // A line still being written stays in the process's buffer until its line break arrives.
    while (p_.canReadLine()) {
      lines_.append(QString::fromUtf8(p_.readLine()).trimmed());
      // Lines without "=" are also kept in events_, which waitFor() and report() never empty, so a
      // failure message can show the ones already consumed.
      if (!lines_.last().contains(QLatin1Char('='))) events_.append(lines_.last());
    }
  }
  QProcess p_;
  QStringList lines_;
  QStringList events_;

 public:
  // The short lines so far (events and one-word answers), for messages.
  std::string events() const { return events_.join(QLatin1Char(',')).toStdString(); }
};

// Members are destroyed in reverse order, so dj goes before the server it is connected to; the
// destructor body stops the tray earlier still.
struct ModesStage {
  // The lambda runs before server is built and turns the window manager on whatever the caller
  // passed; the other options stay as given.
  explicit ModesStage(XServer::Options o = {}) : server([&] {
    o.windowManager = true;
    return o;
  }()) {}
  XServer server;
  QTemporaryDir dir;
  QProcess tray;
  std::unique_ptr<XClient> dj;
  QString djId;

  ~ModesStage() {
    if (tray.state() != QProcess::NotRunning) {
      tray.terminate();
      if (!tray.waitForFinished(3000)) tray.kill();
      tray.waitForFinished(1000);
    }
  }

  QString xprop(const QString& id, const QStringList& props) {
    return server.run(QStringLiteral("xprop"), QStringList{QStringLiteral("-id"), id} + props).value_or(QString());
  }
  QString activeWindow() {
    const QString out =
        server.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
            .value_or(QString());
    // Cuts the id out of xprop's sentence: "... window id # 0x1400003" gives "0x1400003". Without
    // an id the result is empty, which sameWindow() never matches.
    const qsizetype at = out.indexOf(QLatin1String("0x"));
    return at < 0 ? QString() : out.mid(at).trimmed();
  }
  bool xdo(const QStringList& args) { return server.run(QStringLiteral("xdotool"), args).has_value(); }
  bool clickAt(QPoint p) {
    return xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
                QStringLiteral("1")});
  }
  // The DJ software: another program's window, made the active one.
  bool openDJ() {
    dj = std::make_unique<XClient>(server, testProgram(QStringLiteral("x_window")),
                                   QStringList{QStringLiteral("--class"), QStringLiteral("djsoftware"),
                                               QStringLiteral("--place"), QStringLiteral("100,300,400,250")});
    const QString ready = dj->waitForLine(QStringLiteral("ready "), 20000);
    if (ready.isEmpty()) return false;
    // Skips the six characters of "ready " and keeps the window id.
    djId = ready.mid(6).trimmed();
    // Leaves the window manager a moment to take up the new window before it is asked to activate
    // it.
    QThread::msleep(200);
    return activateDJ();
  }
  bool activateDJ() {
    // The command's own result is not used; what counts is that the window becomes the active one.
    xdo({QStringLiteral("windowactivate"), djId});
    return waitActive(djId);
  }
  bool waitActive(const QString& id, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      if (sameWindow(activeWindow(), id)) return true;
      QThread::msleep(50);
    }
    return false;
  }
  static bool sameWindow(const QString& a, const QString& b) {
    bool ok1 = false, ok2 = false;
    // Compares numbers, not texts, as programs may pad ids differently: "0x01400003" and
    // "0x1400003" are the same window. A text that is not a number equals nothing, not even
    // itself.
    const quint64 x = a.toULongLong(&ok1, 16), y = b.toULongLong(&ok2, 16);
    return ok1 && ok2 && x == y;
  }
  // An XEmbed tray along the top edge, at the right.
  bool startTray() {
    tray.setProcessEnvironment(server.environment());
    tray.setProcessChannelMode(QProcess::MergedChannels);
    // The tray's output is discarded, so its messages do not appear in the test log.
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("28"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                QStringLiteral("--transparent"), QStringLiteral("false"), QStringLiteral("--tint"),
                QStringLiteral("0xdddddd"), QStringLiteral("--expand"), QStringLiteral("true")});
    if (!tray.waitForStarted(10000)) return false;
    // Ready once its panel window exists.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
      const auto tree = server.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
      // xwininfo prints window names in quotes; including them keeps longer names that merely
      // contain the word from matching.
      if (tree && tree->contains(QLatin1String("\"panel\""))) return true;
      QThread::msleep(100);
    }
    return false;
  }
  QStringList appArgs(const QStringList& more = {}) const {
    // Programs started from one stage share this folder, so a second start finds what the first
    // one saved. It is removed with the stage.
    return QStringList{QStringLiteral("--data"), dir.path()} + more;
  }
  // Saves the whole screen for looking at.
  void screenshot(const QString& path) {
    server.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  }
};
