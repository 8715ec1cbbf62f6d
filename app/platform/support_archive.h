// The support archive: one zip in the Downloads folder with the core's logs
// and crash reports, the newest system crash reports of the program and a
// short text about the program and the machine.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace SupportArchive {

// One system crash report of the program: a file name, when it happened
// (invalid when unknown) and its text. Never a core file: those hold the
// program's memory, with passwords and guests' texts.
struct CrashReport {
  QString name;
  QDateTime time;
  QByteArray text;
};

struct Sources {
  QString dataDir;       // holds logs/ and crashes/
  QString downloadsDir;  // where the archive goes
  QDateTime now = QDateTime::currentDateTime();
  QString versionText;
  QString systemName;  // the system's PRETTY_NAME
  int screens = 0;
  // Every system crash report of the program, in any order.
  std::function<QList<CrashReport>()> crashReports;
};

// "yyyy-MM-dd-HHmm" in local time throughout.
QString stamp(const QDateTime& when);
QString aboutText(const Sources& s);
// The system's PRETTY_NAME from os-release ("Linux" when there is none).
QString systemName();
// The program's crash reports that systemd-coredump keeps, as the text of
// `coredumpctl info` for each; none when the tool is missing.
QList<CrashReport> coredumpReports(int newest = 3);

// Builds the archive; answers its path, or an empty text when it could not
// be written. A failed save leaves the previous archive of the same name.
QString save(const Sources& s);

}  // namespace SupportArchive
