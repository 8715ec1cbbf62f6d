// The updater script run for real: a temporary install folder whose program
// is a stub that records how it was started, packages signed at test time
// with the test PKI, and the script exactly as the program writes it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "model/core_model.h"
#include "model/records.h"
#include "model/updater.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"

namespace {

QString pki(const char* name) { return QStringLiteral(OVC_FIXTURES_DIR "/pki/") + QLatin1String(name); }

QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void spit(const QString& path, const QByteArray& bytes, bool executable = false) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
}

int run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A pid that no process has any more.
qint64 endedPid() {
  QProcess p;
  p.start(QStringLiteral("/bin/true"), {});
  p.waitForStarted();
  const qint64 pid = p.processId();
  p.waitForFinished();
  return pid;
}

struct UpdaterScriptTest : ::testing::Test {
  QTemporaryDir tmp;
  QString apps, dest, package, logFile, started, opened, scriptDir, tools;
  QString root = pki("root.pem");
  QStringList passOn{QStringLiteral("--data"), QStringLiteral("/srv/dj data/it's \"mine\""), QStringLiteral("*")};

  void SetUp() override {
    ASSERT_TRUE(QFileInfo::exists(pki("signer.key"))) << "the test PKI is made by tests/fixtures/gen/pki.sh";
    apps = tmp.filePath(QStringLiteral("opt dir"));
    dest = apps + QStringLiteral("/Ovalis");
    started = tmp.filePath(QStringLiteral("started"));
    opened = tmp.filePath(QStringLiteral("opened"));
    logFile = tmp.filePath(QStringLiteral("data/logs/update.log"));
    tools = tmp.filePath(QStringLiteral("tools"));
    makeCopy(dest, "old");
    package = tmp.filePath(QStringLiteral("data/update/Ovalis-1.2.4.tar.gz"));
    makePackage(QStringLiteral("Ovalis"), "new", "signer");
    // Opening a folder for the DJ is recorded, never shown.
    spit(tools + QStringLiteral("/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.toUtf8() + "'\n", true);
  }
  void TearDown() override {
    run(QStringLiteral("chattr"), {QStringLiteral("-i"), apps});
    QFile::setPermissions(apps, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // An install folder whose program writes its name and arguments to `started`.
  void makeCopy(const QString& folder, const char* name) {
    spit(folder + QStringLiteral("/bin/ovalis"),
         QByteArray("#!/bin/sh\n{ echo ") + name + " ; printf '%s\\n' \"$@\"; } > '" + started.toUtf8() +
             ".part' && mv '" + started.toUtf8() + ".part' '" + started.toUtf8() + "'\n",
         true);
    spit(folder + QStringLiteral("/share/ovalis/version"), QByteArray(name) + "\n");
  }

  // A package holding `top` (an install folder), signed by `signer`.
  void makePackage(const QString& top, const char* name, const char* signer) {
    const QString staging = tmp.filePath(QStringLiteral("staging-") + QLatin1String(name));
    makeCopy(staging + QLatin1Char('/') + top, name);
    QDir().mkpath(QFileInfo(package).path());
    ASSERT_EQ(run(QStringLiteral("tar"), {QStringLiteral("-czf"), package, QStringLiteral("-C"), staging, top}), 0);
    sign(signer);
  }

  void sign(const char* signer) {
    ASSERT_EQ(run(QStringLiteral("openssl"),
                  {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-md"),
                   QStringLiteral("sha256"), QStringLiteral("-in"), package, QStringLiteral("-signer"),
                   pki(signer) + QStringLiteral(".pem"),
                   QStringLiteral("-inkey"), pki(signer) + QStringLiteral(".key"), QStringLiteral("-certfile"),
                   pki("intermediate.pem"), QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
                   package + QStringLiteral(".p7s")}),
              0);
  }

  // Writes the script and the root beside it into a private folder, as the
  // program does, and runs it to its end.
  int runScript(qint64 pid, bool relaunch, const QStringList& env = {}) {
    QTemporaryDir* folder = new QTemporaryDir(tmp.filePath(QStringLiteral("script-XXXXXX")));
    folders.emplace_back(folder);
    scriptDir = folder->path();
    const QString script = folder->filePath(QStringLiteral("ovc-update.sh"));
    spit(script, Updater::scriptText());
    spit(folder->filePath(QStringLiteral("root.pem")), slurp(root));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + e.value(QStringLiteral("PATH")));
    e.insert(QStringLiteral("TMPDIR"), tmp.path());
    for (const QString& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args{script,
                     QString::number(pid),
                     package,
                     dest,
                     relaunch ? QStringLiteral("1") : QStringLiteral("0"),
                     Updater::signerOrganisation(),
                     logFile};
    p.start(QStringLiteral("/bin/sh"), args + passOn);
    if (!p.waitForFinished(90000)) return -1;
    return p.exitCode();
  }

  QString installed() const { return QString::fromUtf8(slurp(dest + QStringLiteral("/share/ovalis/version"))).trimmed(); }
  // The log's lines without their time stamps, which must read as local time.
  QStringList logLines() const {
    QStringList out;
    for (const QString& line : QString::fromUtf8(slurp(logFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      EXPECT_TRUE(QDateTime::fromString(line.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
          << line.toStdString();
      out.append(line.mid(20));
    }
    return out;
  }
  // How the program was started again: its copy's name, then its arguments.
  QStringList startedWith() const {
    apptest::waitFor([this] { return QFileInfo::exists(started); }, 5000);
    return QString::fromUtf8(slurp(started)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool leftovers() const {
    return QFileInfo::exists(apps + QStringLiteral("/.Ovalis-new")) ||
           QFileInfo::exists(apps + QStringLiteral("/.Ovalis-old")) ||
           !QDir(tmp.path()).entryList({QStringLiteral("ovc-update.*")}, QDir::AllEntries | QDir::Hidden).isEmpty();
  }

  std::vector<std::unique_ptr<QTemporaryDir>> folders;
};

TEST_F(UpdaterScriptTest, AGoodPackageInstallsAndTheProgramStartsAgainWithItsArguments) {
  EXPECT_EQ(runScript(endedPid(), true), 0);
  EXPECT_EQ(installed(), QStringLiteral("new"));
  EXPECT_EQ(logLines(), QStringList{QStringLiteral("updated ") + dest});
  EXPECT_EQ(startedWith(), QStringList{QStringLiteral("new")} + passOn);
  EXPECT_FALSE(leftovers());
  // The package stays for the core to tidy; the script stays too.
  EXPECT_TRUE(QFileInfo::exists(package));
  EXPECT_TRUE(QFileInfo::exists(scriptDir + QStringLiteral("/ovc-update.sh")));
}

TEST_F(UpdaterScriptTest, WithoutRelaunchNothingStarts) {
  EXPECT_EQ(runScript(endedPid(), false), 0);
  EXPECT_EQ(installed(), QStringLiteral("new"));
  apptest::spin(500);
  EXPECT_FALSE(QFileInfo::exists(started));
}

TEST_F(UpdaterScriptTest, AProgramThatKeepsRunningLeavesEverythingUntouched) {
  QProcess program;
  program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  ASSERT_TRUE(program.waitForStarted());
  // Five polls of 0.2 s stand in for the minute the program is given.
  EXPECT_EQ(runScript(program.processId(), true, {QStringLiteral("OVALIS_UPDATER_WAIT_TICKS=5")}), 1);
  program.kill();
  program.waitForFinished();
  EXPECT_EQ(installed(), QStringLiteral("old"));
  EXPECT_EQ(logLines(), QStringList{QStringLiteral("Ovalis didn't quit: no update")});
  apptest::spin(300);
  EXPECT_FALSE(QFileInfo::exists(started));
  EXPECT_FALSE(leftovers());
}

// Each refusal leaves the old copy, logs its reason and starts the old copy
// again when asked. `shown`: the checked package's folder is opened for an
// install by hand.
struct Refusal {
  const char* name;
  std::function<void(UpdaterScriptTest&)> arrange;
  QString reason;
  bool shown;
};

TEST_F(UpdaterScriptTest, RefusalsKeepTheOldCopyAndSayWhy) {
  const QString org = Updater::signerOrganisation();
  const std::vector<Refusal> refusals = {
      {"package changed after signing",
       [](UpdaterScriptTest& t) {
         QFile f(t.package);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("x");
       },
       QStringLiteral("the app's signature isn't valid"), false},
      {"signed under a foreign root", [](UpdaterScriptTest& t) { t.root = pki("foreign.pem"); },
       QStringLiteral("the app's signature isn't valid"), false},
      {"signature missing", [](UpdaterScriptTest& t) { QFile::remove(t.package + QStringLiteral(".p7s")); },
       QStringLiteral("the package won't open"), false},
      {"another organisation", [](UpdaterScriptTest& t) { t.sign("other"); },
       QStringLiteral("the app isn't signed by ") + org, false},
      {"a signer without code signing", [](UpdaterScriptTest& t) { t.sign("email"); },
       QStringLiteral("the app's signature isn't valid"), false},
      {"no Ovalis folder", [](UpdaterScriptTest& t) { t.makePackage(QStringLiteral("Other"), "other", "signer"); },
       QStringLiteral("no Ovalis folder in the package"), false},
      {"unwritable parent folder",
       [](UpdaterScriptTest& t) {
         QFile::setPermissions(t.apps, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         // Permissions do not hold back the superuser; an immutable folder does.
         if (geteuid() == 0) {
           ASSERT_EQ(run(QStringLiteral("chattr"), {QStringLiteral("+i"), t.apps}), 0);
         }
       },
       QStringLiteral("can't write to %parent"), true},
      {"the new copy can't be moved in",
       [](UpdaterScriptTest& t) {
         // mv fails only for the staging copy, after the old copy went aside.
         spit(t.tools + QStringLiteral("/mv"),
              "#!/bin/sh\ncase \"$1\" in */.Ovalis-new) exit 1;; esac\nexec /bin/mv \"$@\"\n", true);
       },
       QStringLiteral("can't put the new version in place"), true},
  };
  for (const Refusal& r : refusals) {
    for (bool relaunch : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (relaunch ? ", relaunch" : ", no relaunch"));
      // Fresh folders for every case.
      TearDown();
      QDir(tmp.path()).removeRecursively();
      QDir().mkpath(tmp.path());
      root = pki("root.pem");
      SetUp();
      r.arrange(*this);
      const QString reason = QString(r.reason).replace(QStringLiteral("%parent"), apps);
      EXPECT_EQ(runScript(endedPid(), relaunch), 1);
      TearDown();
      EXPECT_EQ(installed(), QStringLiteral("old"));
      EXPECT_EQ(logLines(), QStringList{QStringLiteral("update failed: ") + reason});
      if (relaunch) {
        EXPECT_EQ(startedWith(), QStringList{QStringLiteral("old")} + passOn);
      } else {
        apptest::spin(300);
        EXPECT_FALSE(QFileInfo::exists(started));
      }
      apptest::spin(100);
      const bool wasShown = QFileInfo::exists(opened);
      EXPECT_EQ(wasShown, r.shown && relaunch);
      if (wasShown) {
        EXPECT_EQ(QString::fromUtf8(slurp(opened)).trimmed(), QFileInfo(package).path());
      }
      EXPECT_FALSE(leftovers());
      QFile::remove(tools + QStringLiteral("/mv"));
    }
  }
}

// The program's side: the script goes into a private folder of its own,
// never a fixed name in the shared temporary folder.
TEST(UpdaterLaunch, WritesTheScriptIntoAPrivateFolderAndLogsTheHandOff) {
  QTemporaryDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toUtf8());
  qputenv("OVALIS_UPDATER_WAIT_TICKS", "1");
  // Another user planted links at the names a fixed scheme would use.
  const QString victim = tmp.filePath(QStringLiteral("victim"));
  spit(victim, "keep\n");
  ASSERT_TRUE(QFile::link(victim, tmp.filePath(QStringLiteral("ovc-update.sh"))));
  QDir().mkpath(tmp.filePath(QStringLiteral("victim-folder")));
  spit(tmp.filePath(QStringLiteral("victim-folder/file")), "keep\n");
  ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("victim-folder")), tmp.filePath(QStringLiteral("ovc-update"))));

  UpdateState update;
  update.ready = true;
  update.display = QStringLiteral("1.2.4");
  update.installer = tmp.filePath(QStringLiteral("Ovalis-1.2.4.tar.gz"));
  spit(update.installer, "package");
  QStringList logged;
  Updater::Launch how;
  how.programDir = tmp.filePath(QStringLiteral("Ovalis/bin"));
  how.log = [&logged](const QString& line) { logged.append(line); };
  const QString logs = tmp.filePath(QStringLiteral("logs"));
  const QString script = Updater::launch(update, false, logs, how);
  ASSERT_FALSE(script.isEmpty());
  EXPECT_EQ(logged, QStringList{QStringLiteral("installing 1.2.4 after quitting (on quit)")});
  const QFileInfo folder(QFileInfo(script).path());
  EXPECT_EQ(folder.path(), tmp.path());
  EXPECT_FALSE(folder.isSymLink());
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(slurp(script), Updater::scriptText());
  EXPECT_EQ(slurp(folder.filePath() + QStringLiteral("/root.pem")), Updater::rootCertificate());
  EXPECT_EQ(slurp(victim), QByteArray("keep\n"));
  EXPECT_EQ(slurp(tmp.filePath(QStringLiteral("victim-folder/file"))), QByteArray("keep\n"));
  // The script waits for this test's process, gives up and says so.
  EXPECT_TRUE(apptest::waitFor([&] { return slurp(logs + QStringLiteral("/update.log")).contains("didn't quit"); },
                               10000));
  EXPECT_EQ(slurp(victim), QByteArray("keep\n"));

  // A package that has gone: nothing starts, nothing is logged.
  logged.clear();
  update.installer = tmp.filePath(QStringLiteral("gone.tar.gz"));
  EXPECT_TRUE(Updater::launch(update, true, logs, how).isEmpty());
  EXPECT_TRUE(logged.isEmpty());
  if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", oldTmp);
  qunsetenv("OVALIS_UPDATER_WAIT_TICKS");
}

}  // namespace
