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
  QProcess tray;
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
    // A system tray for the menu-bar mode's icon.
    tray.setProcessEnvironment(x.environment());
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.setStandardErrorFile(QProcess::nullDevice());
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                          QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                          QStringLiteral("24"), QStringLiteral("--tint"), QStringLiteral("0x333333"),
                                          QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"),
                                          QStringLiteral("0")});
    standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
    data = tmp.filePath(QStringLiteral("data"));
    music = tmp.filePath(QStringLiteral("Music"));
    home = tmp.filePath(QStringLiteral("home"));
    QDir().mkpath(data);
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.server());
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
  // A shown window with this title, or empty.
  QString windowNamed(const QString& title) {
    return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QLatin1Char('^') + title + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .value(0);
  }
  // The program's shown windows and their places.
  QList<QPair<QString, QRect>> programWindows() {
    QList<QPair<QString, QRect>> out;
    for (const QString& id : xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                  QString::number(program.processId())})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      out.append({id, geometry(id)});
    return out;
  }
  // The main window: the program's largest shown window, found again after
  // a change of mode made it anew.
  bool findMainWindow() {
    QString best;
    int area = 0;
    for (const auto& w : programWindows()) {
      if (w.second.width() * w.second.height() > area && w.second.height() > 300) {
        area = w.second.width() * w.second.height();
        best = w.first;
      }
    }
    if (!best.isEmpty()) window = best;
    return !best.isEmpty();
  }
  // The window manager's state of the main window.
  QString wmState() {
    return x.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
        .value_or(QString());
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
  ~Night() {
    quit();
    tray.terminate();
    if (!tray.waitForFinished(3000)) tray.kill();
    tray.waitForFinished(2000);
  }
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
  ASSERT_TRUE(apptest::waitFor([&] { return !n.windowNamed(QStringLiteral("Add a music folder")).isEmpty(); }, 10000));
  apptest::spin(500);
  n.picture(QStringLiteral("folder-picker"));
  n.type(n.music);
  n.key(QStringLiteral("Return"));
  ASSERT_TRUE(apptest::waitFor([&] { return n.windowNamed(QStringLiteral("Add a music folder")).isEmpty(); }, 10000));
  apptest::spin(1000);
  n.picture(QStringLiteral("folder-added"));
  // Scan Now, below the folder's row; pressed again should a busy machine
  // have drawn the row late.
  const QString songlist = n.data + QStringLiteral("/songlist.db");
  auto songCount = [&] { return night::sql(songlist, QStringLiteral("select count(*) from songs")).toInt(); };
  bool scanned = false;
  for (int attempt = 0; attempt < 4 && !scanned; ++attempt) {
    n.clickAt({101, 407});
    apptest::spin(300);
    if (attempt == 0) n.picture(QStringLiteral("scan-started"));
    scanned = apptest::waitFor([&] { return songCount() > 0; }, 8000);
  }
  ASSERT_TRUE(scanned);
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

  // The help window that the first scan opens, closed with Ctrl+W.
  const QString help = n.xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("Ovalis Help")})
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                           .value(0);
  if (!help.isEmpty()) {
    n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), help});
    n.key(QStringLiteral("ctrl+w"));
  }
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.picture(QStringLiteral("library-ready"));

  // Requests on, through the status picker.
  n.clickAt({294, 44});
  apptest::spin(500);
  n.picture(QStringLiteral("status-picker"));
  n.key(QStringLiteral("Up"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(apptest::waitFor([&] { return n.standin.account(QStringLiteral("dj")).status == 1; }, 10000));

  // Ten guests' requests while the window is hidden: a notification each,
  // the chime on the headphones only, and the launcher count.
  n.xdo({QStringLiteral("windowminimize"), QStringLiteral("--sync"), n.window});
  apptest::spin(500);
  const QStringList guests = {QStringLiteral("Ann"), QStringLiteral("Bob"),  QStringLiteral("Cleo"),
                              QStringLiteral("Dan"), QStringLiteral("Eve"),  QStringLiteral("Finn"),
                              QStringLiteral("Gus"), QStringLiteral("Hana"), QStringLiteral("Ivo"),
                              QStringLiteral("Jo")};
  QStringList songs;
  for (QDirIterator it(n.music + QStringLiteral("/Songs"), QDir::Files); it.hasNext();) songs.append(it.next());
  songs.sort();
  for (int i = 0; i < guests.size(); ++i) {
    n.standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("guest%1").arg(i)},
                                                {QStringLiteral("name"), guests[i]},
                                                {QStringLiteral("terms"), QStringLiteral("Song number %1").arg(i)},
                                                {QStringLiteral("selfie"), songs.value(i)}});
    apptest::spin(600);
  }
  EXPECT_TRUE(apptest::waitFor([&] { return n.dunst->received().size() >= guests.size(); }, 20000))
      << n.dunst->received().size();
  const QJsonArray shown = n.dunst->received();
  EXPECT_EQ(shown.size(), guests.size());
  for (int i = 0; i < shown.size(); ++i)
    std::cout << "notification: " << shown[i].toObject().value(QLatin1String("summary")).toString().toStdString()
              << " / " << shown[i].toObject().value(QLatin1String("body")).toString().toStdString() << std::endl;
  EXPECT_GT(n.headphones->peak(), 0.05f);
  EXPECT_LT(n.speakers->peak(), 0.001f);
  EXPECT_TRUE(apptest::waitFor([&] { return n.launcher->text().contains(QLatin1String("int64 10")); }, 5000))
      << n.launcher->text().right(600).toStdString();
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.picture(QStringLiteral("requests-arrived"));

  // A reply to the first guest: her row, the reply field, Return.
  n.clickAt({70, 138});
  apptest::spin(300);
  n.clickAt({150, 665});
  n.type(QStringLiteral("Coming up next!"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(apptest::waitFor([&] { return !n.standin.account(QStringLiteral("dj")).replies.isEmpty(); }, 10000));
  n.picture(QStringLiteral("replied"));

  // The service fails for a while, then comes back.
  n.standin.fault(QStringLiteral("*"), {{QStringLiteral("status"), QStringLiteral("503")}}, 0);
  apptest::spin(4000);
  n.picture(QStringLiteral("offline"));
  n.standin.clearFaults();
  apptest::spin(4000);
  n.picture(QStringLiteral("back-online"));
  // Requests off for the end of the night.
  n.clickAt({294, 44});
  apptest::spin(500);
  n.key(QStringLiteral("Down"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(apptest::waitFor([&] { return n.standin.account(QStringLiteral("dj")).status == 2; }, 10000));

  // The window modes, from the Window menu, the night's last: floating on
  // top, the mini badge and its menu, then the tray.
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.key(QStringLiteral("alt+w"));
  apptest::spin(500);
  n.picture(QStringLiteral("window-menu"));
  n.key(QStringLiteral("Down"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(apptest::waitFor(
      [&] { return n.findMainWindow() && n.wmState().contains(QLatin1String("_NET_WM_STATE_ABOVE")); }, 5000))
      << n.wmState().toStdString();
  n.picture(QStringLiteral("float-on-top"));

  // The mini badge, from the Window menu; its right-click menu goes on to
  // the tray.
  n.key(QStringLiteral("alt+w"));
  for (int i = 0; i < 3; ++i) n.key(QStringLiteral("Down"));
  n.key(QStringLiteral("Return"));
  QPair<QString, QRect> badge;
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        for (const auto& w : n.programWindows())
          if (w.second.height() < 80) badge = w;
        return !badge.first.isEmpty();
      },
      5000));
  n.picture(QStringLiteral("mini-badge"));
  if (!badge.first.isEmpty()) {
    n.xdo({QStringLiteral("mousemove"), QString::number(badge.second.center().x()),
           QString::number(badge.second.center().y())});
    n.xdo({QStringLiteral("click"), QStringLiteral("3")});
    apptest::spin(500);
    n.picture(QStringLiteral("mini-badge-menu"));
    for (int i = 0; i < 3; ++i) n.key(QStringLiteral("Down"));
    n.key(QStringLiteral("Return"));
  }
  // The tray: its icon and the drop-down it opens.
  QPair<QString, QRect> icon;
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        for (const auto& w : n.programWindows())
          if (w.second.width() <= 48 && w.second.height() <= 48) icon = w;
        return !icon.first.isEmpty();
      },
      5000));
  n.picture(QStringLiteral("menu-bar"));
  if (!icon.first.isEmpty()) {
    const QPoint at = icon.second.center();
    n.xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    n.xdo({QStringLiteral("click"), QStringLiteral("1")});
    apptest::spin(800);
    n.picture(QStringLiteral("menu-bar-drop-down"));
  }

  EXPECT_TRUE(n.quit());
  EXPECT_EQ(n.program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(n.program.exitCode(), 0);

  // The stand-in holds what the DJ sent, in order.
  QStringList statuses, singerLists;
  for (const apptest::StandinRecord& r : n.standin.records()) {
    if (r.field(QStringLiteral("action")) == QLatin1String("setstatus")) statuses << r.field(QStringLiteral("status"));
    if (r.field(QStringLiteral("action")) == QLatin1String("singerlist")) singerLists << r.field(QStringLiteral("singers"));
  }
  EXPECT_EQ(statuses, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  const apptest::StandinAccount account = n.standin.account(QStringLiteral("dj"));
  EXPECT_EQ(account.status, 2);
  EXPECT_EQ(account.singerTexts, singerLists);
  EXPECT_EQ(account.replies,
            (QList<QPair<QString, QString>>{{QStringLiteral("guest0"), QStringLiteral("Coming up next!")}}));

  // Both databases whole after the night.
  EXPECT_EQ(night::sql(n.data + QStringLiteral("/ovc.db"), QStringLiteral("PRAGMA integrity_check")),
            QStringLiteral("ok"));
  EXPECT_EQ(night::sql(songlist, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}
