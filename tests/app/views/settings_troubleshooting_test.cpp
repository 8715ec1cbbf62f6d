// The support archive, read back by three unrelated zip readers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <ctime>
#include <sys/resource.h>

#include "model/updater.h"
#include "platform/support_archive.h"
#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/settings_troubleshooting.h"

namespace {

using SupportArchive::CrashReport;

// Makes the parent folders first, so callers can name a path in a folder that does not exist yet.
// The function returns void because ASSERT_TRUE needs that. A failed open ends only this function:
// the failure is recorded and the calling test runs on. The bytes are surely on disk only when f
// closes at the end.
void spit(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The code stays -1 when the program could not start, ran out of time or crashed, so a check for 0
// covers those cases as well as an ordinary error exit.
struct Ran {
  int code = -1;
  QString out;
};
// Waits at most thirty seconds. The output is all of standard output followed by all of standard
// error, not the two as they were interleaved, which puts a tool's complaint into the failure
// message.
Ran run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// The archive as Python's zipfile reads it: its names, one a line, after a
// line "ok" when every entry's checksum holds.
QStringList pythonNames(const QString& zip) {
  const Ran r = run(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                                          "print('ok' if z.testzip() is None else 'bad')\n"
                                                          "print('\\n'.join(z.namelist()))\n"),
                     zip});
  EXPECT_EQ(r.code, 0) << r.out.toStdString();
  // Each print ends in a newline; without SkipEmptyParts the last one would add an empty name to
  // the list.
  return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Does not go through run(), which decodes the output as text and mixes in standard error. Here
// the entry's bytes come back unchanged, and an entry that cannot be read gives an empty array.
QByteArray pythonRead(const QString& zip, const QString& name) {
  QProcess p;
  p.start(QStringLiteral("python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
           zip, name});
  p.waitForFinished(30000);
  return p.readAllStandardOutput();
}

// Out of order on purpose of the selection: by date the newest three are 103 (+500 s), 105 (+400
// s) and 104 (+300 s). The oldest, 101, and the undated 102 are the two that the archive must
// leave out.
QList<CrashReport> fiveReports() {
  const QDateTime base = QDateTime::fromSecsSinceEpoch(1740000000);
  return {
      {QStringLiteral("ovalis-101.txt"), base.addSecs(100), "first"},
      {QStringLiteral("ovalis-102.txt"), QDateTime(), "no date"},
      {QStringLiteral("ovalis-103.txt"), base.addSecs(500), "newest"},
      {QStringLiteral("ovalis-104.txt"), base.addSecs(300), "third"},
      {QStringLiteral("ovalis-105.txt"), base.addSecs(400), "second"},
  };
}

// Gives each test a data folder with two logs and one crash file, a path for the archive, and a
// temporary folder of its own, so that whatever a save leaves behind can be listed.
struct SupportArchiveTest : ::testing::Test, viewtest::ModelFixture {
  QString data, downloads, temp;
  // Member initialisers run before the constructor's body, so this still reads the value from
  // before the change.
  QByteArray oldTmp = qgetenv("TMPDIR");

  SupportArchiveTest() {
    data = model->dataDir();
    // Only the path is set and the folder is not created, so the first save has to make it.
    downloads = tmp.filePath(QStringLiteral("Downloads"));
    temp = tmp.filePath(QStringLiteral("tmp"));
    // TMPDIR must name a folder that exists before anything is staged there.
    QDir().mkpath(temp);
    qputenv("TMPDIR", temp.toUtf8());
    spit(data + QStringLiteral("/logs/ovalis-2025-03-01.log"), "a day of logging\n");
    spit(data + QStringLiteral("/logs/update.log"), "2025-03-01 21:04:00 updated /opt/Ovalis\n");
    spit(data + QStringLiteral("/crashes/crash-1740000000.txt"), "the core's crash report\n");
  }
  ~SupportArchiveTest() override {
    // qgetenv gives an empty array for a variable that is not set, so empty is taken to mean unset
    // and the variable is removed again.
    if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
  }

  // Fixed values instead of the machine's own, so that about.txt can be compared word for word.
  // The source of system crash reports is left at its default unless a test sets it.
  SupportArchive::Sources sources(const QDateTime& now = QDateTime::currentDateTime()) const {
    SupportArchive::Sources s;
    s.dataDir = data;
    s.downloadsDir = downloads;
    s.now = now;
    s.versionText = QStringLiteral("1.2.4");
    s.systemName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    s.screens = 2;
    return s;
  }
};

TEST_F(SupportArchiveTest, TheTabSavesTheArchiveToDownloadsAndShowsIt) {
  TroubleshootingSettings tab(*model);
  EXPECT_EQ(tab.saved(), QStringLiteral("The log never contains your password or what your guests wrote."));
  EXPECT_EQ(TroubleshootingSettings::mailLink(QStringLiteral("1.2.4")),
            QStringLiteral("mailto:") + TroubleshootingSettings::supportAddress() +
                QStringLiteral("?subject=Ovalis%201.2.4%20for%20Linux"));
  // The spaces on both sides of the version remain when it is empty, hence %20 twice in a row.
  EXPECT_EQ(TroubleshootingSettings::mailLink(QString()),
            QStringLiteral("mailto:") + TroubleshootingSettings::supportAddress() +
                QStringLiteral("?subject=Ovalis%20%20for%20Linux"));
  // These replacements must be in place before the click: the archive goes into the test's folder,
  // the reports are the five above, and the path to be shown is noted in a list.
  tab.downloadsDir = downloads;
  tab.crashReports = fiveReports;
  QStringList revealed;
  tab.reveal = [&](const QString& p) { revealed.append(p); };
  // Another user planted a link at the staging folder's old fixed name.
  const QString victim = tmp.filePath(QStringLiteral("victim"));
  spit(victim + QStringLiteral("/precious"), "keep\n");
  // The stamp goes down to the minute, so it is taken right before the click to give the link the
  // name that belongs to the same minute.
  const QString stampNow = SupportArchive::stamp(QDateTime::currentDateTime());
  ASSERT_TRUE(QFile::link(victim, temp + QStringLiteral("/Ovalis-log-") + stampNow));

  tab.saveButton()->click();
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(revealed.size(), 1);
  const QString zip = revealed[0];
  // The file name without .zip is also the name of the one folder that holds all the entries.
  const QString top = QFileInfo(zip).completeBaseName();
  EXPECT_EQ(tab.saved(), QStringLiteral("Saved to ") + zip + QStringLiteral(". Attach it to your email."));
  EXPECT_EQ(QFileInfo(zip).path(), downloads);
  EXPECT_TRUE(top.startsWith(QStringLiteral("Ovalis-log-")));

  // Written in sorted order, since the names read back are sorted before the comparison. Folders
  // have entries of their own, ending in a slash, and so come just before their contents.
  const QStringList expected{
      top + QStringLiteral("/"),
      top + QStringLiteral("/about.txt"),
      top + QStringLiteral("/crashes/"),
      top + QStringLiteral("/crashes/crash-1740000000.txt"),
      top + QStringLiteral("/logs/"),
      top + QStringLiteral("/logs/ovalis-2025-03-01.log"),
      top + QStringLiteral("/logs/update.log"),
      top + QStringLiteral("/system-crash-reports/"),
      top + QStringLiteral("/system-crash-reports/ovalis-103.txt"),
      top + QStringLiteral("/system-crash-reports/ovalis-104.txt"),
      top + QStringLiteral("/system-crash-reports/ovalis-105.txt"),
  };
  QStringList names = pythonNames(zip);
  ASSERT_FALSE(names.isEmpty());
  // Takes the checksum line off the front, which leaves only entry names.
  EXPECT_EQ(names.takeFirst(), QStringLiteral("ok"));
  names.sort();
  EXPECT_EQ(names, expected);
  const Ran listed = run(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
  EXPECT_EQ(listed.code, 0) << listed.out.toStdString();
  for (const QString& n : expected) EXPECT_TRUE(listed.out.contains(n)) << n.toStdString();
  const Ran tested = run(QStringLiteral("7zz"), {QStringLiteral("t"), zip});
  EXPECT_EQ(tested.code, 0) << tested.out.toStdString();
  EXPECT_TRUE(tested.out.contains(QStringLiteral("Everything is Ok")));
  // Contents are compared as well as names, which would catch a report stored under another one's
  // name.
  EXPECT_EQ(pythonRead(zip, top + QStringLiteral("/system-crash-reports/ovalis-103.txt")), QByteArray("newest"));
  EXPECT_EQ(pythonRead(zip, top + QStringLiteral("/logs/update.log")), slurp(data + QStringLiteral("/logs/update.log")));

  // about.txt: the program, the system's own name, the screens, the time.
  const QStringList about = QString::fromUtf8(pythonRead(zip, top + QStringLiteral("/about.txt"))).split(QLatin1Char('\n'));
  // Four lines, each ended by a newline, split into five parts, the last of them empty.
  ASSERT_EQ(about.size(), 5);
  EXPECT_EQ(about[0], QStringLiteral("Ovalis ") + Updater::versionText() + QStringLiteral(" for Linux"));
  // The shell reads the system's name by itself, so the expected text does not come from the code
  // under test.
  const Ran pretty = run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                QStringLiteral(". /etc/os-release; printf '%s' \"$PRETTY_NAME\"")});
  EXPECT_EQ(about[1], QStringLiteral("Linux: ") + pretty.out);
  // Holds where the tests run with a single screen.
  EXPECT_EQ(about[2], QStringLiteral("Screens: 1"));
  EXPECT_TRUE(about[3].startsWith(QStringLiteral("Saved: "))) << about[3].toStdString();
  EXPECT_TRUE(about[3].contains(QString::number(QDate::currentDate().year())));
  EXPECT_EQ(about[4], QString());

  // Nothing planted was followed; no staging folder is left behind.
  EXPECT_EQ(slurp(victim + QStringLiteral("/precious")), QByteArray("keep\n"));
  // The planted link is the only entry expected in the temporary folder. Hidden entries are listed
  // too, so a leftover whose name starts with a dot would also be found.
  EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("Ovalis-log-") + stampNow});
}

TEST_F(SupportArchiveTest, WithoutCrashReportsOrCrashesThoseFoldersAreLeftOut) {
  // Both sources are emptied, the data folder's crashes here and the system's reports below, and
  // neither folder may then appear, not even as an empty entry.
  QDir(data + QStringLiteral("/crashes")).removeRecursively();
  SupportArchive::Sources s = sources();
  s.crashReports = [] { return QList<CrashReport>{}; };
  const QString zip = SupportArchive::save(s);
  ASSERT_FALSE(zip.isEmpty());
  const QString top = QFileInfo(zip).completeBaseName();
  QStringList names = pythonNames(zip);
  // Drops the checksum line so that only names are compared.
  names.removeFirst();
  names.sort();
  EXPECT_EQ(names, (QStringList{top + QStringLiteral("/"), top + QStringLiteral("/about.txt"),
                                top + QStringLiteral("/logs/"), top + QStringLiteral("/logs/ovalis-2025-03-01.log"),
                                top + QStringLiteral("/logs/update.log")}));
  const QByteArray about = pythonRead(zip, top + QStringLiteral("/about.txt"));
  // Compared only up to the time of saving, which is not fixed here.
  EXPECT_TRUE(about.startsWith("Ovalis 1.2.4 for Linux\nLinux: Debian GNU/Linux 12 (bookworm)\nScreens: 2\nSaved: "));
  // An empty version is written as a question mark.
  s.versionText.clear();
  EXPECT_TRUE(SupportArchive::aboutText(s).startsWith(QStringLiteral("Ovalis ? for Linux\n")));
}

TEST_F(SupportArchiveTest, TheStampIsLocalTimeThroughout) {
  const QByteArray oldTz = qgetenv("TZ");
  // Fourteen hours ahead of UTC: the local day is already the next one.
  qputenv("TZ", "Etc/GMT-14");
  // Makes the C library take up the changed TZ.
  tzset();
  // In Etc zone names the sign is reversed, so GMT-14 is ahead of UTC: 20:30 on the 1st plus
  // fourteen hours is 10:30 on the 2nd.
  const QDateTime utc(QDate(2025, 3, 1), QTime(20, 30), Qt::UTC);
  EXPECT_EQ(SupportArchive::stamp(utc), QStringLiteral("2025-03-02-1030"));
  const QString zip = SupportArchive::save(sources(utc));
  EXPECT_EQ(QFileInfo(zip).fileName(), QStringLiteral("Ovalis-log-2025-03-02-1030.zip"));
  qputenv("TZ", oldTz);
  tzset();
  // 21:04 UTC is expected as 2104, so the zone put back has to be one that equals UTC on that day.
  EXPECT_EQ(SupportArchive::stamp(QDateTime(QDate(2025, 3, 1), QTime(21, 4), Qt::UTC)),
            QStringLiteral("2025-03-01-2104"));
}

TEST_F(SupportArchiveTest, TwoSavesInOneMinuteLeaveTheSecondArchive) {
  // 21:04:10 and, thirty seconds later, 21:04:40 share the stamp 2104. Both saves therefore have
  // the same file name, and the second must replace the first.
  const QDateTime now(QDate(2025, 3, 1), QTime(21, 4, 10));
  const QString first = SupportArchive::save(sources(now));
  spit(data + QStringLiteral("/logs/update.log"), "second save\n");
  const QString second = SupportArchive::save(sources(now.addSecs(30)));
  EXPECT_EQ(first, second);
  // One file in all, hidden ones included: no second copy and no half-written file beside it.
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(second).fileName()});
  EXPECT_EQ(pythonRead(second, QStringLiteral("Ovalis-log-2025-03-01-2104/logs/update.log")),
            QByteArray("second save\n"));
}

TEST_F(SupportArchiveTest, AFailedSaveKeepsThePreviousArchive) {
  const QDateTime now(QDate(2025, 3, 1), QTime(21, 4));
  const QString zip = SupportArchive::save(sources(now));
  ASSERT_FALSE(zip.isEmpty());
  // Kept to show later that the failed save did not change a byte of the archive.
  const QByteArray before = slurp(zip);
  // Logs that do not compress, each small enough to stage, together more
  // than a file may hold: the archive's writing fails part way.
  for (int i = 0; i < 3; ++i) {
    QFile random(QStringLiteral("/dev/urandom"));
    ASSERT_TRUE(random.open(QIODevice::ReadOnly));
    spit(data + QStringLiteral("/logs/big-%1.log").arg(i), random.read(150 * 1024));
  }
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Three logs of 150 KiB each stay below 256 KiB, but together they come to 450 KiB, and random
  // bytes do not shrink. Only the soft limit is lowered, because a process without privileges
  // could not raise the hard one again.
  small.rlim_cur = 256 * 1024;
  // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
  // the write returns an error that the save can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const QString failed = SupportArchive::save(sources(now));
  // The limit and the handler hold for the whole process, so they are put back before anything
  // else writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_EQ(slurp(zip), before);
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(zip).fileName()});
  EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});

  // The tab says so.
  TroubleshootingSettings tab(*model);
  // Without a folder to save to, the attempt fails, and the tab must show that instead of a path.
  tab.downloadsDir = QString();
  tab.crashReports = [] { return QList<CrashReport>{}; };
  tab.save();
  EXPECT_EQ(tab.saved(), QStringLiteral("The log couldn't be saved."));
}

}  // namespace
