// The real program over the real core, as separate processes: a second copy
// on the same data folder, a data folder that cannot be opened, and the end
// on SIGTERM. The alerts are answered with xdotool on an X server of the
// test's own. (The installed folder has install_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "model/core_model.h"
#include "support/app_testkit.h"

namespace {

const QString kProgram = QStringLiteral(OVALIS_BIN_DIR "/ovalis");

// Xvfb on a display it picks itself.
class XServer {
 public:
  XServer() {
    proc_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    if (!proc_.waitForStarted(5000)) return;
    QDeadlineTimer deadline(15000);
    while (!proc_.canReadLine() && !deadline.hasExpired() && proc_.state() == QProcess::Running)
      proc_.waitForReadyRead(200);
    const QString n = QString::fromLatin1(proc_.readLine()).trimmed();
    if (!n.isEmpty()) display_ = QLatin1Char(':') + n;
  }
  ~XServer() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
    proc_.waitForFinished(3000);
  }
  const QString& display() const { return display_; }

 private:
  QProcess proc_;
  QString display_;
};

struct Program {
  std::unique_ptr<QProcess> proc = std::make_unique<QProcess>();
  QByteArray err;
  void start(const QString& program, const QStringList& args, const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty()) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.insert(QStringLiteral("DISPLAY"), display);
    }
    proc->setProcessEnvironment(env);
    proc->start(program, args);
    proc->waitForStarted(10000);
  }
  bool finish(int ms) {
    const bool done = proc->waitForFinished(ms);
    err += proc->readAllStandardError();
    return done;
  }
};

QString xdotool(const QString& display, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xdotool"), args);
  p.waitForFinished(10000);
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// The first window of a process with this title, or "".
QString windowOf(const QString& display, qint64 pid, const QString& title, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    // --all: every condition must hold (xdotool's default is any one).
    const QString ids =
        xdotool(display, {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                          QLatin1Char('^') + title + QLatin1Char('$')});
    if (!ids.isEmpty()) return ids.split(QLatin1Char('\n')).first();
    QThread::msleep(100);
  }
  return QString();
}

QString logText(const QString& dataDir) {
  QString all;
  QDirIterator it(dataDir + QStringLiteral("/logs"), {QStringLiteral("*.log")}, QDir::Files);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
  }
  return all;
}

bool waitForLog(const QString& dataDir, const QString& text, int ms) {
  return apptest::waitFor([&] { return logText(dataDir).contains(text); }, ms);
}

const QString kStarted = QStringLiteral("[ui] Ovalis for Linux ");

// Dismisses the start-failure alert of `program` and expects it to end with
// status 1, having named the reason and the folder.
void answerAlert(const XServer& x, Program& program, const QString& reason, const QString& dataDir) {
  const QString alert = windowOf(x.display(), program.proc->processId(), QStringLiteral("Ovalis"), 30000);
  ASSERT_FALSE(alert.isEmpty()) << "no alert; " << program.proc->readAllStandardError().constData();
  xdotool(x.display(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert});
  xdotool(x.display(), {QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(program.finish(20000)) << "the alert stayed";
  EXPECT_EQ(program.proc->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.proc->exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(program.err).contains(reason + QLatin1Char('\n') + dataDir))
      << program.err.constData();
}

TEST(Program, ASecondCopyOnTheSameFolderIsRefusedAndSigtermEndsTheFirstCleanly) {
  XServer x;
  ASSERT_FALSE(x.display().isEmpty());
  QTemporaryDir tmp;
  const QString data = tmp.path() + QStringLiteral("/data");
  Program first;
  first.start(kProgram, {QStringLiteral("--data"), data}, x.display());
  ASSERT_FALSE(windowOf(x.display(), first.proc->processId(), QStringLiteral("Ovalis"), 30000).isEmpty());
  ASSERT_TRUE(waitForLog(data, kStarted, 10000));

  Program second;
  second.start(kProgram, {QStringLiteral("--data"), data}, x.display());
  answerAlert(x, second, QStringLiteral("Ovalis is already running (or another program is using its data folder):"),
              data);
  // The first copy runs on, undisturbed, and started once.
  apptest::spin(200);
  EXPECT_EQ(first.proc->state(), QProcess::Running);
  EXPECT_EQ(logText(data).count(kStarted), 1);

  ::kill(pid_t(first.proc->processId()), SIGTERM);
  ASSERT_TRUE(first.finish(20000));
  EXPECT_EQ(first.proc->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.proc->exitCode(), 0) << first.err.constData();
  EXPECT_TRUE(logText(data).contains(QStringLiteral("[stop] shutting down")));

  // The folder is free for the next start.
  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), data}, tmp.path());
  EXPECT_EQ(model.start(), 1);
  model.shutdown();
}

TEST(Program, AFolderThatCannotBeOpenedShowsTheOtherAlert) {
  XServer x;
  ASSERT_FALSE(x.display().isEmpty());
  QTemporaryDir tmp;
  // Below a plain file no folder can be made, whoever runs the test.
  QFile file(tmp.path() + QStringLiteral("/file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString data = tmp.path() + QStringLiteral("/file/data");
  Program program;
  program.start(kProgram, {QStringLiteral("--data"), data}, x.display());
  answerAlert(x, program, QStringLiteral("Ovalis couldn't open its data folder:"), data);
}

}  // namespace
