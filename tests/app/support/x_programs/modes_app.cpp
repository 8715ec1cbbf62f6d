// The program's shell over the fake core, for the window-mode tests on a
// private X server: signed in, with the settings and requests given, and
// driven line by line on standard input.
//   modes_app --data DIR [--setting KEY=VALUE]... [--requests N]
// Commands: "mode NAME", "requests N", "queue N", "connected 0|1",
// "close main", "report". A report prints "KEY VALUE..." lines and "end";
// "ready" comes once the main window was found, "quit" at the end,
// "opened" and "folded" as the drop-down comes and goes,
// "gaveback" after each focus hand-back and "settled X Y" when the badge
// settles.
#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

#include "model/core_model.h"
#include "platform/focus_handoff.h"
#include "platform/tray.h"
#include "shell/shell.h"
#include "support/fake_core.h"
#include "support/view_testkit.h"
#include "views/icons.h"
#include "views/mini_badge.h"

namespace {

// Flushed line by line, because output to a pipe is otherwise held back in a buffer and the
// waiting test would not see it in time.
void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QString rect(QRect r) { return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// Gives "0" until the native window exists. The handle is checked first because winId() would
// create the window, and a report must not change what it reports.
QString hexId(const QWidget* w) {
  if (!w || !w->windowHandle() || !w->windowHandle()->handle()) return QStringLiteral("0");
  return QStringLiteral("0x") + QString::number(quint64(w->windowHandle()->winId()), 16);
}

// Prints one line per window, such as "main visible=1 id=0x1a00007 ontop=0 opacity=1 geom=40 40
// 520 340", or "main none" for a null widget. The geometry includes the window manager's frame.
void window(const QString& name, const QWidget* w) {
  if (!w) {
    say(name + QStringLiteral(" none"));
    return;
  }
  say(name + QStringLiteral(" visible=%1 id=%2 ontop=%3 opacity=%4 geom=")
                 .arg(w->isVisible() ? 1 : 0)
                 .arg(hexId(w))
                 .arg(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0)
                 .arg(w->windowOpacity()) +
      rect(w->frameGeometry()));
}

// Ids run from 1 to n, so 2 gives "Guest 1" and "Guest 2". Zero or less gives "[]", which is also
// what a count that is not a number leads to, as toInt() then returns 0.
std::string requestsJson(int n) {
  std::string out = "[";
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ',';
    out += "{\"id\":" + std::to_string(i) + ",\"name\":\"Guest " + std::to_string(i) +
           "\",\"kind\":\"song\",\"title\":\"Song " + std::to_string(i) + "\",\"artist\":\"Artist\"}";
  }
  return out + "]";
}

// Waiting ids start at 101, apart from the request ids as long as those stay at 100 or below.
// Nobody is singing: "now" is null.
std::string queueJson(int n) {
  std::string out = "{\"now\":null,\"waiting\":[";
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ',';
    out += "{\"id\":" + std::to_string(100 + i) + ",\"singer\":\"Singer " + std::to_string(i) + "\"}";
  }
  return out + "]}";
}

std::string stateJson(bool connected) {
  return std::string("{\"signed_in\":true,\"user\":\"dj.nova\",\"base\":\"https://tunedeck.example/dj/nova\","
                     "\"connected\":") +
         (connected ? "true" : "false") + ",\"app_status\":1}";
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object exists, because Qt's X11 platform plugin takes the instance
  // part of WM_CLASS from it.
  qputenv("RESOURCE_NAME", "ovalis");
  QApplication app(argc, argv);
  Icons::setShareDir(viewtest::resourcesDir());
  QStringList args = app.arguments();
  FakeCore fake;
  // The fake's answers are filled in before the shell is built over it, so that its first reads
  // already find a signed-in account and a library.
  fake.stateJson = stateJson(true);
  fake.libraryJson = "{\"total\":12,\"readable\":12,\"unreadable\":0,\"pending\":0,\"music\":12,\"karaoke\":0,"
                     "\"video\":0}";
  QStringList modelArgs{QStringLiteral("ovalis")};
  for (int i = 1; i < args.size(); ++i) {
    // An option counts only when a value follows it; the value is consumed with it, and a trailing
    // option without one is ignored.
    if (args[i] == QLatin1String("--setting") && i + 1 < args.size()) {
      const QString kv = args[++i];
      // Split at the first "=", so "a=b=c" stores "b=c" under "a".
      const qsizetype eq = kv.indexOf(QLatin1Char('='));
      fake.setSettingValue(kv.left(eq).toStdString(), kv.mid(eq + 1).toStdString());
    } else if (args[i] == QLatin1String("--requests") && i + 1 < args.size()) {
      fake.requestsJson = requestsJson(args[++i].toInt());
    } else if (args[i] == QLatin1String("--data") && i + 1 < args.size()) {
      modelArgs << args[i] << args[i + 1];
      ++i;
    }
  }

  Shell shell(FakeCore::api(), modelArgs, QCoreApplication::applicationDirPath());
  CoreModel& model = shell.model();
  // Connected before launch, so that signals sent while the shell starts are printed as well.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say(QStringLiteral("quit")); });
  QObject::connect(&FocusHandoff::shared(), &FocusHandoff::gaveBack, [] { say(QStringLiteral("gaveback")); });
  QObject::connect(&MiniBadge::shared(), &MiniBadge::settledAt,
                   [](QPoint p) { say(QStringLiteral("settled %1 %2").arg(p.x()).arg(p.y())); });
  QObject::connect(&MenuBarExtra::shared(), &MenuBarExtra::opened, [] { say(QStringLiteral("opened")); });
  QObject::connect(&MenuBarExtra::shared(), &MenuBarExtra::folded, [] { say(QStringLiteral("folded")); });
  // A failed launch ends with status 1 and without a "ready" line.
  if (shell.launch() != 0) return 1;
  shell.showScenes();
  say(QStringLiteral("ready"));

  // Captures locals of main by reference; they outlive each call because the event loop runs
  // inside main. Reads the state at the moment it runs, and the closing "end" tells the reader
  // that the report is complete.
  const auto report = [&] {
    say(QStringLiteral("mode ") + CoreModel::windowModeRaw(model.windowMode()));
    QStringList offered;
    for (CoreModel::WindowMode m : model.offeredWindowModes()) offered << CoreModel::windowModeRaw(m);
    say(QStringLiteral("offered ") + offered.join(QLatin1Char(',')));
    say(QStringLiteral("trayavailable %1").arg(MenuBarExtra::available() ? 1 : 0));
    window(QStringLiteral("main"), model.mainWindow());
    MenuBarExtra& extra = MenuBarExtra::shared();
    QString tip = extra.icon() ? extra.icon()->toolTip() : QString();
    // A line break in the tooltip would split the report line, so "a\nb" is printed as "a|b". The
    // tip goes last because it may contain spaces.
    tip.replace(QLatin1Char('\n'), QLatin1Char('|'));
    say(QStringLiteral("tray present=%1 geom=").arg(extra.present() ? 1 : 0) +
        rect(extra.icon() ? extra.icon()->geometry() : QRect()) + QStringLiteral(" tip=") + tip);
    window(QStringLiteral("dropdown"), extra.dropDown());
    window(QStringLiteral("badge"), MiniBadge::shared().panel());
    window(QStringLiteral("popover"), MiniBadge::shared().popover());
    QWidget* active = QApplication::activeWindow();
    say(QStringLiteral("active ") + (active ? active->objectName() : QStringLiteral("none")));
    // A setting that is not stored prints "-", which keeps it apart from one stored as an empty
    // value.
    for (const char* key : {"window_mode", "mini_x", "mini_y"}) {
      say(QStringLiteral("setting %1 %2")
              .arg(QLatin1String(key),
                   fake.hasSetting(key) ? QString::fromStdString(fake.settingValue(key)) : QStringLiteral("-")));
    }
    say(QStringLiteral("unseen %1").arg(model.unseen() ? 1 : 0));
    say(QStringLiteral("end"));
  };

  // Commands arrive through the event loop, so the shell goes on painting and answering between
  // them.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // A closed input stays readable, so the notifier would fire without end if left on. The
    // program itself keeps running.
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buf, n);
    qsizetype nl;
    // One read may bring part of a line or several lines. After "queue 2\nrep" the first command
    // runs and "rep" waits in `pending` for its remainder.
    while ((nl = pending.indexOf('\n')) >= 0) {
      const QStringList cmd = QString::fromUtf8(pending.left(nl)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      pending.remove(0, nl + 1);
      if (cmd.isEmpty()) continue;
      if (cmd[0] == QLatin1String("mode") && cmd.size() == 2) {
        model.setWindowMode(CoreModel::windowModeFromRaw(cmd[1]));
      } else if (cmd[0] == QLatin1String("requests") && cmd.size() == 2) {
        // Raises the full list as a core event: "requests 3" carries ids 1 to 3, whatever was sent
        // before.
        fake.raise(CoreModel::eventRequests, requestsJson(cmd[1].toInt()));
      } else if (cmd[0] == QLatin1String("queue") && cmd.size() == 2) {
        fake.raise(CoreModel::eventQueue, queueJson(cmd[1].toInt()));
      } else if (cmd[0] == QLatin1String("connected") && cmd.size() == 2) {
        fake.raise(CoreModel::eventState, stateJson(cmd[1] == QLatin1String("1")));
      } else if (cmd[0] == QLatin1String("close") && model.mainWindow()) {
        // Only the first word is looked at here. Without a main window the command matches no
        // branch and is ignored.
        model.mainWindow()->close();
      } else if (cmd[0] == QLatin1String("report")) {
        // After the events queued before it.
        QTimer::singleShot(50, report);
      }
    }
  });
  return app.exec();
}
