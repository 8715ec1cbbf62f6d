// A DJ's night with the real program, the real core and the stand-in service,
// each its own process, on a private X server with openbox, a private bus
// with dunst and a keyring, and PulseAudio with two null sinks; driven with
// xdotool and the stand-in's control port; what it shows is found and read
// as a screen reader finds and reads it, with pictures of each state.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <iostream>

#include "night_stage.h"
#include "support/pointer.h"
#include "support/screen_reader.h"
#include "support/x_clients.h"

namespace {

const QString kProgram = QStringLiteral(OVALIS_BIN_DIR "/ovalis");
// The core's second in this test: its loops run this many times faster.
constexpr int kSecondMs = 50;

// The mean lightness (0-255) of a part of a picture; -1 when it is off it.
double lightness(const QImage& image, QRect part) {
  part &= image.rect();
  if (part.isEmpty()) return -1;
  double sum = 0;
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x <= part.right(); ++x) sum += QColor(image.pixel(x, y)).lightness();
  return sum / (double(part.width()) * part.height());
}

// The status line's texts of the library's work.
bool isProgress(const QString& t) {
  for (const char* start : {"Looking for songs", "Found ", "Reading songs:", "Checking ", "Packing ", "Uploading ",
                            "Your song list changed", "Automatic upload:", "Your library is up to date."})
    if (t.startsWith(QLatin1String(start))) return true;
  return false;
}

// The files a drop line of the other program names.
QStringList droppedFiles(const QString& line) {
  QStringList files;
  const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 2; i < parts.size(); ++i) files << QUrl::fromEncoded(parts[i].toUtf8()).toLocalFile();
  return files;
}

QString text(const char* s) { return QString::fromUtf8(s); }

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
    for (const QString& f : QDir(shots).entryList({QStringLiteral("*.png"), QStringLiteral("*.txt")})) QFile::remove(shots + QLatin1Char('/') + f);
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
    // Its accessibility on, as with a screen reader running: the test reads
    // the shown texts and finds the controls the way a screen reader does.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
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
  // `settleMs` lets the program draw first.
  void picture(const QString& name, int settleMs = 400) {
    apptest::spin(settleMs);
    const QString path = shotPath(name);
    x.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, 20000);
    // Beside it, what a screen reader finds on the screen then.
    QFile texts(path.chopped(4) + QStringLiteral(".txt"));
    if (texts.open(QIODevice::WriteOnly | QIODevice::Truncate))
      for (const apptest::Accessible& a : reader().read(program.processId()))
        texts.write(QStringLiteral("%1%2 \"%3\" %4,%5 %6x%7\n")
                        .arg(QString(a.depth * 2, QLatin1Char(' ')), a.role, a.shown())
                        .arg(a.place.x())
                        .arg(a.place.y())
                        .arg(a.place.width())
                        .arg(a.place.height())
                        .toUtf8());
  }
  QString shotPath(const QString& name) {
    return shots + QStringLiteral("/%1-%2.png").arg(++shot, 2, 10, QLatin1Char('0')).arg(name);
  }
  apptest::ScreenReader reader() const { return apptest::ScreenReader(bus.environment()); }
  // What a screen reader finds in the program's windows now.
  QList<apptest::Accessible> shown() { return reader().read(program.processId()); }
  // The first shown object of a role whose name or text starts so.
  std::optional<apptest::Accessible> find(const QString& role, const QString& prefix, int ms = 15000) {
    return reader().waitFor(program.processId(), role, prefix, ms);
  }
  // A row of a list by the guest's name: requests read "Name, song", the
  // rotation "N. Name, song".
  std::optional<apptest::Accessible> findRow(const QString& guest, int ms = 15000) {
    const QRegularExpression row(QStringLiteral("^(\\d+\\. )?") + QRegularExpression::escape(guest) +
                                 QLatin1Char(','));
    return reader().waitFor(
        program.processId(),
        [&](const apptest::Accessible& a) { return a.role == QLatin1String("list item") && row.match(a.name).hasMatch(); },
        ms);
  }
  bool pointer(const QStringList& chain) { return apptest::xdotool(chain, x.environment()); }
  // A click on the middle of what a screen reader found.
  bool press(const std::optional<apptest::Accessible>& a, int button = 1) {
    return a && pointer(apptest::clickAt(a->place.center(), button));
  }
  // The lightest and darkest of a few pictures of one part of the screen,
  // taken a little apart.
  struct Pulse {
    QImage light, dark;
    double lightest = -1, darkest = 256;
  };
  Pulse watch(QRect part, int pictures) {
    Pulse p;
    for (int i = 0; i < pictures; ++i) {
      const QImage image = screen();
      const double l = lightness(image, part);
      if (l > p.lightest) p.lightest = l, p.light = image;
      if (l >= 0 && l < p.darkest) p.darkest = l, p.dark = image;
      apptest::spin(230);
    }
    return p;
  }
  void keep(const QImage& image, const QString& name) { image.save(shotPath(name)); }
  // The whole screen as it is drawn now.
  QImage screen() {
    const QString path = tmp.filePath(QStringLiteral("screen.png"));
    x.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, 20000);
    QImage image(path);
    QFile::remove(path);
    return image;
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
  ASSERT_EQ(night::makeCrate(n.music, 2000), 2000);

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
  ASSERT_TRUE(n.press(n.find(text("push button"), text("Add a Folder"))));
  ASSERT_TRUE(apptest::waitFor([&] { return !n.windowNamed(QStringLiteral("Add a music folder")).isEmpty(); }, 10000));
  apptest::spin(500);
  n.picture(QStringLiteral("folder-picker"));
  n.type(n.music);
  n.key(QStringLiteral("Return"));
  ASSERT_TRUE(apptest::waitFor([&] { return n.windowNamed(QStringLiteral("Add a music folder")).isEmpty(); }, 10000));
  ASSERT_TRUE(n.find(text("label"), n.music));
  n.picture(QStringLiteral("folder-added"));

  // Scan Now: the status line tells the walk, the read and the upload as
  // they run, read as fast as a screen reader can.
  const QString songlist = n.data + QStringLiteral("/songlist.db");
  // The status area: two levels above its connection row's text.
  const QString readingPicture = n.shotPath(QStringLiteral("reading"));
  QProcessEnvironment watchEnv = n.bus.environment();
  watchEnv.insert(QStringLiteral("DISPLAY"), n.x.display());
  auto statusArea = std::make_unique<apptest::ScreenReaderWatch>(
      watchEnv, n.program.processId(), QStringLiteral("Connected"), 2, QStringLiteral("Reading songs:"),
      readingPicture);
  ASSERT_TRUE(statusArea->watching());
  ASSERT_TRUE(n.press(n.find(text("push button"), text("Scan Now"))));
  auto uploaded = [&] {
    for (const apptest::StandinRecord& r : n.standin.records())
      if (r.path.contains(QLatin1String("upload"))) return true;
    return false;
  };
  QStringList progress;  // the status line's texts of the pass, in order
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        progress.clear();
        for (const QStringList& texts : statusArea->seen())
          for (const QString& shown : texts) {
            const QString t = shown.trimmed();
            if (isProgress(t) && (progress.isEmpty() || progress.last() != t)) progress << t;
          }
        return uploaded() && !progress.isEmpty() && progress.last().startsWith(QLatin1String("Automatic upload:"));
      },
      90000))
      << progress.join(QLatin1Char('|')).toStdString();
  statusArea.reset();
  ASSERT_TRUE(uploaded());
  EXPECT_TRUE(n.find(text("label"), text("Automatic upload:")));
  n.picture(QStringLiteral("uploaded"));
  for (const QString& t : progress) std::cout << "status line: " << t.toStdString() << std::endl;
  EXPECT_TRUE(QFile::exists(readingPicture));
  auto heardAt = [&](const char* start) {
    for (int i = 0; i < progress.size(); ++i)
      if (progress[i].startsWith(QString::fromUtf8(start))) return i;
    return -1;
  };
  // The read with what is left, then the upload; the walk before and the
  // library done between them, when they lasted long enough to be read.
  const int walk = heardAt("Looking for songs…");
  const int reading = heardAt("Reading songs: ");
  const int done = heardAt("Your library is up to date.");
  const int upload = heardAt("Automatic upload: ");
  EXPECT_GE(reading, 0) << "the read pass's progress was not shown";
  EXPECT_GT(reading, walk);
  if (done >= 0) {
    EXPECT_GT(done, reading);
  }
  EXPECT_GT(upload, qMax(done, reading));
  if (reading >= 0) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Reading songs: [0-9,]+ to go")).match(progress[reading]).hasMatch())
        << progress[reading].toStdString();
  }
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
  ASSERT_TRUE(n.press(n.find(text("combo box"), text("Requests Off"))));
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
  auto request = [&](int i, const QString& name) {
    n.standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("guest%1").arg(i)},
                                                {QStringLiteral("name"), name},
                                                {QStringLiteral("terms"), QStringLiteral("Song number %1").arg(i)},
                                                {QStringLiteral("selfie"), songs.value(i)}});
  };
  for (int i = 0; i < guests.size(); ++i) {
    request(i, guests[i]);
    apptest::spin(600);
  }
  EXPECT_TRUE(apptest::waitFor([&] { return n.dunst->received().size() >= guests.size(); }, 20000))
      << n.dunst->received().size();
  const QJsonArray shownNotes = n.dunst->received();
  EXPECT_EQ(shownNotes.size(), guests.size());
  for (int i = 0; i < shownNotes.size(); ++i)
    std::cout << "notification: " << shownNotes[i].toObject().value(QLatin1String("summary")).toString().toStdString()
              << " / " << shownNotes[i].toObject().value(QLatin1String("body")).toString().toStdString() << std::endl;
  EXPECT_GT(n.headphones->peak(), 0.05f);
  EXPECT_LT(n.speakers->peak(), 0.001f);
  EXPECT_TRUE(apptest::waitFor([&] { return n.launcher->text().contains(QLatin1String("int64 10")); }, 5000))
      << n.launcher->text().right(600).toStdString();
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.picture(QStringLiteral("requests-arrived"));

  // The Requests tab pulses while the requests are unseen: pictures a beat
  // apart show it lighter and darker.
  const auto tab = n.find(text("push button"), text("Requests (10)"));
  ASSERT_TRUE(tab);
  const Night::Pulse unseen = n.watch(tab->place, 8);
  EXPECT_GT(unseen.lightest - unseen.darkest, 12.0) << unseen.lightest << " " << unseen.darkest;
  n.keep(unseen.light, QStringLiteral("requests-pulse-light"));
  n.keep(unseen.dark, QStringLiteral("requests-pulse-dark"));

  // A reply to the first guest: her row, the reply field, Return.
  ASSERT_TRUE(n.press(n.find(text("list item"), text("Ann,"))));
  const auto replyField = n.find(text("text"), QString());
  ASSERT_TRUE(n.press(replyField));
  n.type(QStringLiteral("Coming up next!"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(apptest::waitFor([&] { return !n.standin.account(QStringLiteral("dj")).replies.isEmpty(); }, 10000));
  EXPECT_TRUE(n.find(text("label"), text("Message sent to Ann.")));
  n.picture(QStringLiteral("replied"));

  // Three requests dragged into the DJ software, one by one: each file
  // arrives there and the request leaves the list.
  XClient dj(n.x, testProgram(QStringLiteral("x_window")),
             {QStringLiteral("--class"), QStringLiteral("djsoftware"), QStringLiteral("--accept-drops"),
              QStringLiteral("--place"), QStringLiteral("830,130,420,300")});
  ASSERT_FALSE(dj.waitForLine(QStringLiteral("ready "), 20000).isEmpty());
  const QPoint djSoftware(1040, 280);
  auto dragOut = [&](const apptest::Accessible& row) {
    return n.pointer(apptest::dragFromTo(QPoint(row.place.x() + 80, row.place.center().y()), djSoftware));
  };
  auto gone = [&](const QString& role, const QString& prefix) {
    return apptest::waitFor(
        [&] {
          for (const apptest::Accessible& a : n.shown())
            if (a.role == role && a.shown().startsWith(prefix)) return false;
          return true;
        },
        10000);
  };
  for (int i : {1, 2, 3}) {
    SCOPED_TRACE(guests[i].toStdString());
    const auto row = n.find(text("list item"), guests[i] + QLatin1Char(','));
    ASSERT_TRUE(row);
    ASSERT_TRUE(dragOut(*row));
    EXPECT_EQ(droppedFiles(dj.waitForLine(QStringLiteral("drop "))), QStringList{songs.value(i)});
    EXPECT_TRUE(gone(text("list item"), guests[i] + QLatin1Char(',')));
  }
  n.picture(QStringLiteral("dragged-out"));

  // Ctrl+Z brings the last one back.
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.key(QStringLiteral("ctrl+z"));
  EXPECT_TRUE(n.find(text("list item"), text("Dan,")));
  EXPECT_TRUE(n.find(text("label"), text("Brought back Dan's request.")));
  EXPECT_FALSE(n.find(text("list item"), text("Cleo,"), 500));
  n.picture(QStringLiteral("brought-back"));

  // Two singers into the rotation with their rows' » buttons.
  for (const QString& singer : {QStringLiteral("Eve"), QStringLiteral("Finn")}) {
    const auto row = n.findRow(singer);
    ASSERT_TRUE(row);
    ASSERT_TRUE(n.pointer(apptest::clickAt(QPoint(row->place.right() - 14, row->place.top() + 39))));
    EXPECT_TRUE(n.find(text("label"), singer + QStringLiteral(" added to the end of the Karaoke Queue.")))
        << singer.toStdString();
  }
  ASSERT_TRUE(n.press(n.find(text("push button"), text("Karaoke Queue"))));
  n.picture(QStringLiteral("queue-tab"));
  // Finn is bumped to #1 from his row's menu.
  const auto finn = n.findRow(QStringLiteral("Finn"));
  ASSERT_TRUE(finn);
  ASSERT_TRUE(n.pointer(apptest::clickAt(QPoint(finn->place.x() + 80, finn->place.center().y()), 3)));
  n.picture(QStringLiteral("queue-menu"));
  // The menu (Singing Now, Bump to #1, …) is not in the accessible tree:
  // the keyboard picks its second item.
  n.key(QStringLiteral("Down"));
  n.key(QStringLiteral("Down"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(n.find(text("label"), text("Finn is now #1 in the Karaoke Queue.")));
  EXPECT_TRUE(n.find(text("list item"), text("1. Finn,")));
  n.picture(QStringLiteral("queue"));

  // Each in turn: #1's song dragged into the DJ software puts them on stage;
  // Finn is alerted there; Done finishes them.
  for (int i : {5, 4}) {
    const QString singer = guests[i];
    SCOPED_TRACE(singer.toStdString());
    const auto first = n.find(text("list item"), QStringLiteral("1. ") + singer + QLatin1Char(','));
    ASSERT_TRUE(first);
    ASSERT_TRUE(dragOut(*first));
    EXPECT_EQ(droppedFiles(dj.waitForLine(QStringLiteral("drop "))), QStringList{songs.value(i)});
    EXPECT_TRUE(n.reader().waitFor(n.program.processId(), [&](const apptest::Accessible& a) {
      return a.role == QLatin1String("label") && a.name == singer;
    }));
    if (singer == QLatin1String("Finn")) {
      n.picture(QStringLiteral("on-stage"));
      const auto bell = n.reader().waitFor(n.program.processId(), [](const apptest::Accessible& a) {
        return a.role == QLatin1String("push button") && a.description.startsWith(QLatin1String("Alert Finn"));
      });
      ASSERT_TRUE(bell);
      ASSERT_TRUE(n.press(bell));
      EXPECT_TRUE(apptest::waitFor([&] { return n.standin.account(QStringLiteral("dj")).replies.size() == 2; }, 10000));
      n.picture(QStringLiteral("alerted"));
    }
    ASSERT_TRUE(n.press(n.find(text("push button"), text("Done"))));
    // The stage is free again.
    EXPECT_TRUE(n.reader().waitFor(n.program.processId(), [](const apptest::Accessible& a) {
      return a.role == QLatin1String("label") &&
             (a.name == QLatin1String("Nobody") || a.name == QLatin1String("Drag #1's song into your DJ software"));
    }));
  }
  n.picture(QStringLiteral("queue-finished"));

  // A search finds a song, and its row drags out into the DJ software.
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  n.key(QStringLiteral("ctrl+f"));
  // The search tab, with its field focused.
  ASSERT_TRUE(n.find(text("combo box"), text("All")));
  n.type(QStringLiteral("lame title"));
  const auto result = n.reader().waitFor(n.program.processId(), [](const apptest::Accessible& a) {
    return a.role == QLatin1String("list item") && a.name.contains(QLatin1String("Lame Title"));
  });
  n.picture(QStringLiteral("search"));
  ASSERT_TRUE(result);
  ASSERT_TRUE(dragOut(*result));
  const QStringList found = droppedFiles(dj.waitForLine(QStringLiteral("drop ")));
  ASSERT_EQ(found.size(), 1);
  EXPECT_TRUE(found[0].startsWith(n.music + QLatin1Char('/')) && found[0].endsWith(QLatin1String("lame_tags.mp3")))
      << found[0].toStdString();

  // The service fails for a while, then comes back: the banner and the
  // connection row say so.
  n.standin.fault(QStringLiteral("*"), {{QStringLiteral("status"), QStringLiteral("503")}}, 0);
  EXPECT_TRUE(n.find(text("label"), text("Offline"), 20000));
  EXPECT_TRUE(n.find(text("label"), text("Not connected since")));
  n.picture(QStringLiteral("offline"));
  n.standin.clearFaults();
  EXPECT_TRUE(n.find(text("label"), text("Connected"), 20000));
  EXPECT_TRUE(gone(text("label"), text("Not connected since")));
  n.picture(QStringLiteral("back-online"));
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
  ASSERT_FALSE(icon.first.isEmpty());

  // A guest's request while only the tray shows the program: its
  // notification; the icon's drop-down shows it and counts it as seen.
  request(10, QStringLiteral("Kai"));
  EXPECT_TRUE(apptest::waitFor([&] { return n.dunst->received().size() == guests.size() + 1; }, 20000))
      << n.dunst->received().size();
  n.picture(QStringLiteral("menu-bar-unseen"));
  ASSERT_TRUE(n.pointer(apptest::clickAt(icon.second.center())));
  ASSERT_TRUE(n.press(n.find(text("push button"), text("Requests ("))));
  EXPECT_TRUE(n.find(text("list item"), text("Kai,")));
  n.picture(QStringLiteral("menu-bar-drop-down"));

  // Back to a window from the drop-down's window button: the main window
  // shows again with the requests seen, its tab no longer pulsing.
  const auto account = n.find(text("push button"), text("dj"));
  ASSERT_TRUE(account);
  const auto modes = n.reader().waitFor(n.program.processId(), [&](const apptest::Accessible& a) {
    return a.role == QLatin1String("push button") && a.name.isEmpty() &&
           qAbs(a.place.center().y() - account->place.center().y()) < 6 && a.place.right() < account->place.left();
  });
  ASSERT_TRUE(n.press(modes));
  n.picture(QStringLiteral("drop-down-window-menu"));
  // Its menu is not in the accessible tree either: "Window", its first
  // item, lies just below the button.
  ASSERT_TRUE(n.pointer(apptest::clickAt(QPoint(modes->place.center().x(), modes->place.bottom() + 11))));
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        for (const apptest::Accessible& a : n.shown())
          if (a.role == QLatin1String("menu bar")) return true;
        return false;
      },
      10000));
  ASSERT_TRUE(n.findMainWindow());
  n.xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), n.window});
  const auto seenTab = n.find(text("push button"), text("Requests ("));
  ASSERT_TRUE(seenTab);
  EXPECT_TRUE(n.find(text("list item"), text("Kai,")));
  const Night::Pulse seen = n.watch(seenTab->place, 5);
  EXPECT_LT(seen.lightest - seen.darkest, 3.0) << seen.lightest << " " << seen.darkest;
  n.keep(seen.light, QStringLiteral("window-again"));

  // Requests off for the end of the night.
  ASSERT_TRUE(n.press(n.find(text("combo box"), text("Requests On"))));
  apptest::spin(500);
  n.key(QStringLiteral("Down"));
  n.key(QStringLiteral("Return"));
  EXPECT_TRUE(apptest::waitFor([&] { return n.standin.account(QStringLiteral("dj")).status == 2; }, 10000));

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
  const apptest::StandinAccount held = n.standin.account(QStringLiteral("dj"));
  EXPECT_EQ(held.status, 2);
  EXPECT_EQ(held.singerTexts, singerLists);
  // The rotation as the guests' phones saw it, each change once: Eve, then
  // Finn behind her, Finn bumped before her, Finn on stage, Eve on stage.
  QStringList rotations;
  for (const QString& list : singerLists) {
    QStringList singers;
    for (const QString& entry : list.split(QStringLiteral("||"), Qt::SkipEmptyParts))
      singers << entry.section(QLatin1Char('|'), 0, 0);
    const QString names = singers.join(QLatin1Char(','));
    if (rotations.isEmpty() || rotations.last() != names) rotations << names;
  }
  EXPECT_EQ(rotations, (QStringList{QString(), QStringLiteral("Eve"), QStringLiteral("Eve,Finn"),
                                    QStringLiteral("Finn,Eve"), QStringLiteral("Eve"), QString()}))
      << singerLists.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(held.replies,
            (QList<QPair<QString, QString>>{
                {QStringLiteral("guest0"), QStringLiteral("Coming up next!")},
                {QStringLiteral("guest5"), QStringLiteral("It's your turn to sing! Please come up to the stage.")}}));

  // Both databases whole after the night.
  EXPECT_EQ(night::sql(n.data + QStringLiteral("/ovc.db"), QStringLiteral("PRAGMA integrity_check")),
            QStringLiteral("ok"));
  EXPECT_EQ(night::sql(songlist, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}
