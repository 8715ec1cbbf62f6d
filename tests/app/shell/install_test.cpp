// `cmake --install` as a newcomer uses it: the folder it makes runs from
// where it is, its launcher entry lands where the application menu reads it,
// the entry passes desktop-file-validate, the desktop's own launcher (GIO's
// `gio launch`) starts the installed program from it on an X server of the
// test's own, and `xdg-desktop-menu uninstall` takes it out again. Every home,
// data and menu folder points into the test's own folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>

#include "support/x_server.h"

namespace {

const QString kBuildDir = QStringLiteral(OVALIS_BIN_DIR "/..");

struct Outcome {
  int code = -1;
  QString output;
};

Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int ms = 120000,
            const QString& workingDirectory = QString()) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (!workingDirectory.isEmpty()) p.setWorkingDirectory(workingDirectory);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  Outcome r;
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished(2000);
    r.output = QStringLiteral("(did not finish) ");
  } else if (p.exitStatus() == QProcess::NormalExit) {
    r.code = p.exitCode();
  }
  r.output += QString::fromLocal8Bit(p.readAll());
  return r;
}

// A home of the test's own: HOME, the user's data folder (XDG_DATA_HOME, away
// from HOME/.local/share so that the variable is seen to count) and a system
// data folder standing in for /usr/local/share.
struct Home {
  QTemporaryDir tmp;
  QString home = tmp.filePath(QStringLiteral("home"));
  QString dataHome = tmp.filePath(QStringLiteral("home/data"));
  QString systemData = tmp.filePath(QStringLiteral("system-data"));

  QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const {
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), systemData + QStringLiteral(":/usr/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.remove(QStringLiteral("DESTDIR"));
    env.remove(QStringLiteral("OVALIS_MENU_ENTRY"));
    env.remove(QStringLiteral("XDG_UTILS_INSTALL_MODE"));
    return env;
  }
  QString userEntry() const { return dataHome + QStringLiteral("/applications/ovalis.desktop"); }
  QString systemEntry() const { return systemData + QStringLiteral("/applications/ovalis.desktop"); }
  // Every place a menu entry could have gone.
  QStringList menuEntries() const {
    QStringList found;
    for (const QString& path : {userEntry(), systemEntry(), home + QStringLiteral("/.local/share/applications/ovalis.desktop")})
      if (QFileInfo::exists(path)) found << path;
    return found;
  }
};

// Installs into prefix, given as it stands or relative to `from`.
Outcome install(const QString& prefix, const QProcessEnvironment& env, const QString& from = QString()) {
  const QString given = from.isEmpty() ? prefix : QDir(from).relativeFilePath(prefix);
  return run(QStringLiteral("cmake"), {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"), given}, env,
             120000, from);
}

// One key of a desktop entry's main group, its string escapes undone.
QString entryValue(const QString& path, const QString& key) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QString prefix = key + QLatin1Char('=');
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (!line.startsWith(prefix)) continue;
    QString value;
    const QString raw = line.mid(prefix.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const QChar c = raw[++i];
      value += c == QLatin1Char('s')   ? QLatin1Char(' ')
               : c == QLatin1Char('n') ? QLatin1Char('\n')
               : c == QLatin1Char('t') ? QLatin1Char('\t')
               : c == QLatin1Char('r') ? QLatin1Char('\r')
                                       : c;
    }
    return value;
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

// A process that is not the test's child but comes to it when its parent
// ends (the test is a subreaper): its end can be waited for and its status read.
struct Adopted {
  pid_t pid = 0;
  ~Adopted() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // The exit status, or -1 when it did not end normally within ms.
  int waitForExit(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (done < 0) return -1;
      QThread::msleep(50);
    }
    return -1;
  }
};

QString visibleWindow(const XServer& x, const QString& title, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    const auto ids = x.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    if (ids && !ids->trimmed().isEmpty()) return ids->trimmed().split(QLatin1Char('\n')).first();
    QThread::msleep(200);
  }
  return QString();
}

TEST(Install, TheFolderRunsFromTheApplicationMenuAndLeavesItOnUninstall) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* label;
    QString under;      // "home" or "outside": where the folder lies
    QString path;       // below that
    bool updates;       // counts as installed for updates
    bool relative = false;  // --prefix given relative to the folder cmake runs in
  };
  const Case cases[] = {
      {"~/Applications/Ovalis", QStringLiteral("home"), QStringLiteral("Applications/Ovalis"), true},
      // Spaces and the characters an Exec line must escape.
      {"a folder name that needs quoting", QStringLiteral("home"),
       QStringLiteral("Applications/DJ's \"night\" $HOME `set`/Ovalis"), true},
      // Outside the home (as /opt/Ovalis would be): root puts it in every
      // user's menu, anyone else in their own. It is not updated from here.
      {"a folder outside the home", QStringLiteral("outside"), QStringLiteral("opt/Ovalis"), false},
      {"a prefix relative to the working folder", QStringLiteral("home"), QStringLiteral("Applications/Ovalis"), true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Home home;
    ASSERT_TRUE(QDir().mkpath(home.home));
    // xdg-desktop-menu in system mode also wants the menu's folder of
    // submenus writable, as a desktop's /usr/share has it.
    ASSERT_TRUE(QDir().mkpath(home.systemData + QStringLiteral("/desktop-directories")));
    const QString prefix = (c.under == QLatin1String("home") ? home.home : home.tmp.path()) + QLatin1Char('/') + c.path;
    const QProcessEnvironment env = home.environment();
    const Outcome installed = install(prefix, env, c.relative ? home.tmp.path() : QString());
    ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
    for (const char* path : {"bin/ovalis", "lib/libovc.so.0", "share/ovalis/License", "share/ovalis/Logo.svg",
                             "share/applications/ovalis.desktop"})
      EXPECT_TRUE(QFile::exists(prefix + QLatin1Char('/') + QString::fromLatin1(path))) << path;

    const bool systemWide = root && c.under == QLatin1String("outside");
    const QString entry = systemWide ? home.systemEntry() : home.userEntry();
    ASSERT_EQ(home.menuEntries(), QStringList{entry}) << installed.output.toStdString();
    const Outcome valid = run(QStringLiteral("desktop-file-validate"), {entry}, env);
    EXPECT_EQ(valid.code, 0) << valid.output.toStdString();
    EXPECT_EQ(valid.output.trimmed(), QString()) << "warnings";
    const QString icon = entryValue(entry, QStringLiteral("Icon"));
    EXPECT_EQ(icon, prefix + QStringLiteral("/share/ovalis/Logo.svg"));
    EXPECT_TRUE(QSvgRenderer(icon).isValid()) << icon.toStdString();

    // The desktop's launcher starts the folder's program, on the folder's core.
    XServer x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    const Outcome launched = run(QStringLiteral("gio"), {QStringLiteral("launch"), entry}, home.environment(x.environment()), 30000);
    ASSERT_EQ(launched.code, 0) << launched.output.toStdString();
    const QString window = visibleWindow(x, QStringLiteral("Ovalis"), 60000);
    ASSERT_FALSE(window.isEmpty()) << "no window";
    const auto pidText = x.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window});
    ASSERT_TRUE(pidText);
    Adopted program{pid_t(pidText->trimmed().toInt())};
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(program.pid)).symLinkTarget(),
              prefix + QStringLiteral("/bin/ovalis"));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.pid));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains((prefix + QStringLiteral("/lib/libovc.so")).toUtf8()));
    const auto wmClass = x.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")});
    ASSERT_TRUE(wmClass);
    EXPECT_TRUE(wmClass->contains(QLatin1Char('"') + entryValue(entry, QStringLiteral("StartupWMClass")) +
                                  QLatin1Char('"')))
        << wmClass->toStdString();

    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(program.waitForExit(30000), 0);
    // Its data folder is the user's own; the core heard whether it may update.
    const QString log = logText(home.dataHome + QStringLiteral("/Ovl"));
    EXPECT_TRUE(log.contains(QStringLiteral("[stop] shutting down"))) << log.toStdString();
    EXPECT_EQ(log.contains(QStringLiteral("[update] this version: ")), c.updates) << log.toStdString();

    const Outcome removed = run(QStringLiteral("xdg-desktop-menu"),
                            {QStringLiteral("uninstall"), QStringLiteral("--noupdate"), QStringLiteral("--mode"),
                             systemWide ? QStringLiteral("system") : QStringLiteral("user"), QStringLiteral("ovalis.desktop")},
                            env);
    EXPECT_EQ(removed.code, 0) << removed.output.toStdString();
    EXPECT_EQ(home.menuEntries(), QStringList());
  }
}

TEST(Install, AStagedOrOptedOutInstallLeavesTheMenuAlone) {
  struct Case {
    const char* label;
    const char* variable;
    bool staged;
  };
  const Case cases[] = {
      {"DESTDIR, as a package build stages it", "DESTDIR", true},
      {"OVALIS_MENU_ENTRY=OFF", "OVALIS_MENU_ENTRY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Home home;
    ASSERT_TRUE(QDir().mkpath(home.home));
    const QString prefix = home.home + QStringLiteral("/Applications/Ovalis");
    const QString stage = home.tmp.filePath(QStringLiteral("stage"));
    QProcessEnvironment env = home.environment();
    env.insert(QString::fromLatin1(c.variable), c.staged ? stage : QStringLiteral("OFF"));
    const Outcome installed = install(prefix, env);
    ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
    const QString folder = c.staged ? stage + prefix : prefix;
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/bin/ovalis")));
    // The folder's own entry names the program where it will run.
    EXPECT_EQ(entryValue(folder + QStringLiteral("/share/applications/ovalis.desktop"), QStringLiteral("Exec")),
              QLatin1Char('"') + prefix + QStringLiteral("/bin/ovalis\""));
    EXPECT_EQ(home.menuEntries(), QStringList());
    if (c.staged) {
      EXPECT_FALSE(QFileInfo::exists(prefix));
    }
  }
}

}  // namespace
