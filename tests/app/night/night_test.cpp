// A DJ's night with the real program, the real core and the stand-in service,
// each its own process, on a private X server with openbox, a private bus
// with dunst and a keyring, and PulseAudio with two null sinks; driven with
// xdotool and the stand-in's control port, with pictures of each state.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <iostream>

#include "night_stage.h"

namespace {

const QString kProgram = QStringLiteral(OVALIS_BIN_DIR "/ovalis");
// The core's second in this test: its loops run this many times faster.
constexpr int kSecondMs = 50;

struct Night {
  XServer x{night::screen()};
  apptest::PrivateBus bus;
  std::unique_ptr<night::Keyring> keyring;
  std::unique_ptr<apptest::Dunst> dunst;
  apptest::PulseServer pulse{{QStringLiteral("speakers"), QStringLiteral("headphones")}};
  std::unique_ptr<apptest::SinkRecorder> headphones, speakers;
  std::unique_ptr<apptest::BusMonitor> launcher;
  apptest::StandinProcess standin;
  QTemporaryDir tmp;
  QString data, music, home;
  QProcess program;
  QString window;  // the main window's X id
  QString shots = night::shotsDir();
  int shot = 0;

  bool setUp() {
    if (!x.start()) return fail("X server: " + x.error().toStdString());
    if (!bus.running()) return fail("no bus");
    keyring = std::make_unique<night::Keyring>(bus);
    dunst = std::make_unique<apptest::Dunst>(bus);
    if (!dunst->running()) return fail("no dunst");
    if (!pulse.running()) return fail("no pulseaudio");
    headphones = std::make_unique<apptest::SinkRecorder>(pulse, QStringLiteral("headphones"));
    speakers = std::make_unique<apptest::SinkRecorder>(pulse, QStringLiteral("speakers"));
    launcher = std::make_unique<apptest::BusMonitor>(
        bus, QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'"));
    if (!standin.running()) return fail("no stand-in");
    standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
    data = tmp.filePath(QStringLiteral("data"));
    music = tmp.filePath(QStringLiteral("Music"));
    home = tmp.filePath(QStringLiteral("home"));
    QDir().mkpath(data);
    QDir().mkpath(home);
    for (const QString& f : QDir(shots).entryList({QStringLiteral("*.png")})) QFile::remove(shots + QLatin1Char('/') + f);
    return true;
  }
  bool fail(const std::string& why) {
    ADD_FAILURE() << why;
    return false;
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = x.environment();
    env.insert(bus.environment());
    env.insert(pulse.environment());
    env.insert(standin.environment(kSecondMs));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    // The other services' environments start from this process's own, which
    // runs off screen.
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
  }

  bool launch() {
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(kProgram, {QStringLiteral("--data"), data});
    if (!program.waitForStarted(10000)) return fail("the program did not start");
    window = waitWindow(20000);
    return !window.isEmpty() || fail("no window shown");
  }
  QString waitWindow(int ms) {
    QString id;
    apptest::waitFor(
        [&] {
          id = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId())})
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .value(0);
          return !id.isEmpty();
        },
        ms);
    return id;
  }

  QString xdo(const QStringList& args) { return x.run(QStringLiteral("xdotool"), args).value_or(QString()).trimmed(); }
  void type(const QString& text) {
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
  }
  void key(const QString& keys) { xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), keys}); }
  // A click at a point of the main window.
  void clickAt(QPoint p, const QString& in = QString()) {
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), in.isEmpty() ? window : in, QString::number(p.x()),
         QString::number(p.y())});
    QThread::msleep(100);
    xdo({QStringLiteral("click"), QStringLiteral("1")});
  }
  // The window's place on the screen.
  QRect geometry(const QString& id) {
    const QString out = xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    QRect r;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
      const QString v = line.section(QLatin1Char('='), 1);
      if (line.startsWith(QLatin1String("X="))) r.moveLeft(v.toInt());
      if (line.startsWith(QLatin1String("Y="))) r.moveTop(v.toInt());
      if (line.startsWith(QLatin1String("WIDTH="))) r.setWidth(v.toInt());
      if (line.startsWith(QLatin1String("HEIGHT="))) r.setHeight(v.toInt());
    }
    return r;
  }
  // A picture of the whole screen, numbered in the order taken.
  void picture(const QString& name) {
    apptest::spin(400);
    const QString path = shots + QStringLiteral("/%1-%2.png").arg(++shot, 2, 10, QLatin1Char('0')).arg(name);
    x.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, 20000);
  }

  bool quit() {
    if (program.state() != QProcess::Running) return true;
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(15000)) {
      program.kill();
      program.waitForFinished(3000);
      return fail("the program did not end on SIGTERM");
    }
    return true;
  }
  ~Night() { quit(); }
};

}  // namespace

TEST(Night, ADjsNightFromSignInToQuit) {
  Night n;
  ASSERT_TRUE(n.setUp());
  const int files = night::makeMusic(n.music, 12);
  ASSERT_GE(files, 300);

  // The chime goes to the headphones, not the default sink.
  night::sql(n.data + QStringLiteral("/ovc.db"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"
                            "INSERT OR REPLACE INTO settings VALUES ('chime_device','headphones'),"
                            "('browse_folder','%1');")
                 .arg(n.tmp.path()));

  ASSERT_TRUE(n.launch());
  n.picture(QStringLiteral("sign-in"));

  // Signing in: the name, the password, Return.
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.type(QStringLiteral("dj"));
  n.key(QStringLiteral("Tab"));
  n.type(QStringLiteral("pw"));
  n.key(QStringLiteral("Return"));
  ASSERT_TRUE(apptest::waitFor([&] { return !n.standin.account(QStringLiteral("dj")).token.isEmpty(); }, 20000));
  n.picture(QStringLiteral("signed-in"));

  // The music folder, through the folder picker of the getting-started view.
  n.clickAt({114, 274});
  apptest::spin(1500);
  n.picture(QStringLiteral("folder-picker"));
  n.type(n.music);
  n.key(QStringLiteral("Return"));
  apptest::spin(1000);
  n.picture(QStringLiteral("folder-added"));
  n.clickAt({101, 421});
  apptest::spin(300);
  n.picture(QStringLiteral("scan-started"));
  const QString songlist = n.data + QStringLiteral("/songlist.db");
  ASSERT_TRUE(apptest::waitFor([&] { return night::sql(songlist, QStringLiteral("select count(*) from songs")).toInt() > 0; },
                               30000))
      << night::sql(songlist, QStringLiteral("select count(*) from songs")).toStdString();
  n.picture(QStringLiteral("scanning"));
  ASSERT_TRUE(apptest::waitFor(
      [&] {
        for (const apptest::StandinRecord& r : n.standin.records())
          if (r.path.contains(QLatin1String("upload"))) return true;
        return false;
      },
      90000));
  n.picture(QStringLiteral("uploaded"));
  std::cout << "songs: " << night::sql(songlist, QStringLiteral("select count(*), sum(len>0) from songs")).toStdString()
            << std::endl;
  EXPECT_TRUE(n.quit());
  EXPECT_EQ(n.program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(n.program.exitCode(), 0);
}
