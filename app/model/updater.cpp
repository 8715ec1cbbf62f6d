/*
 * Tells the program's version and whether it sits in an install folder, and hands a ready update
 * to a shell script that outlives the program. launch writes the built-in script and the given
 * certificate into a fresh temporary folder, then starts /bin/sh detached. It returns the script's
 * path once the shell has started, or an empty text on failure; how the update itself ends is not
 * known here.
 */
#include "model/updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <limits>

#include "model/records.h"
#include "updater_texts.h"

namespace Updater {

bool installed(const QString& programDir) {
  // The install folder is the parent of bin/.
  const QString folder = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath() + QStringLiteral("/.."));
  // The path is cleaned as text, without following links: "/opt/ovalis/bin" gives "/opt/ovalis/"
  // and passes, "/usr/bin" gives "/usr/" and does not.
  const QString withSlash = folder + QLatin1Char('/');
  return withSlash.startsWith(QLatin1String("/opt/")) ||
         withSlash.startsWith(QDir::homePath() + QStringLiteral("/Applications/"));
}

QString versionText() {
#ifdef OVALIS_VERSION_TEXT
  return QStringLiteral(OVALIS_VERSION_TEXT);
#else
  return QStringLiteral("0.0.0");
#endif
}

int versionNumber(const QString& text) {
  QList<qint64> values;
  for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
    qsizetype i = 0;
    bool negative = false;
    if (piece[0] == QLatin1Char('+') || piece[0] == QLatin1Char('-')) {
      negative = piece[0] == QLatin1Char('-');
      i = 1;
    }
    qint64 n = 0;
    bool ok = i < piece.size();
    for (; ok && i < piece.size(); ++i) {
      const QChar c = piece[i];
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) ok = false;
      else n = n * 10 + (c.unicode() - '0');
      // Stops before n can overflow 64 bits. One above the int maximum is let through because the
      // sign comes later: -2147483648 is a valid int, while +2147483648 is turned into 0 below.
      if (n > qint64(std::numeric_limits<int>::max()) + 1) ok = false;
    }
    if (negative) n = -n;
    if (!ok || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) n = 0;
    values.append(n);
  }
  while (values.size() < 3) values.append(0);
  // "2.3.15" gives 2000 + 300 + 15 = 2315. A missing or malformed piece counts as 0, so "2" gives
  // 2000 and "1.x.5" gives 1005; pieces after the third are ignored.
  const qint64 r = values[0] * 1000 + values[1] * 100 + values[2];
  return int(std::clamp<qint64>(r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QByteArray scriptText() { return QByteArray(kUpdaterScript); }

QByteArray rootCertificate() { return QByteArray(kUpdateRootPem); }

QString signerOrganisation() { return QStringLiteral(OVC_UPDATE_SIGNER_ORG); }

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode, QString& error) {
  QSaveFile file(path);
  // The mode is set before commit() moves the file into place, so it does not appear at path with
  // other rights. Without the commit the written bytes are discarded.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.setPermissions(mode) ||
      !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

QString launch(const UpdateState& update, bool relaunch, const QString& logFolder, const Launch& how) {
  if (!update.ready || update.installer.isEmpty() || !QFileInfo(update.installer).isFile()) return {};
  auto say = [&how](const QString& text) {
    if (how.log) how.log(text);
  };
  // A folder of its own (mode 0700): no other user can plant a link at the
  // script's name or swap the script before the shell reads it.
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovc-update-XXXXXX"));
  if (!folder.isValid()) {
    say(QStringLiteral("couldn't start the update: ") + folder.errorString());
    return {};
  }
  // The shell reads the script after this function has returned, so the folder must stay. From
  // here on each failure has to remove it by hand.
  folder.setAutoRemove(false);
  const QString script = folder.filePath(QStringLiteral("ovc-update.sh"));
  QString error;
  const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!writeFile(script, scriptText(), owner, error) ||
      !writeFile(folder.filePath(QStringLiteral("root.pem")), how.rootPem, owner, error)) {
    say(QStringLiteral("couldn't start the update: ") + error);
    folder.remove();
    return {};
  }
  const QString installFolder = QDir::cleanPath(QFileInfo(how.programDir).absoluteFilePath() + QStringLiteral("/.."));
  // The script reads these by position: it is $0 itself, the process id is $1, the installer $2,
  // and so on to the log path as $6; passOn starts at $7.
  QStringList args{script,
                   QString::number(how.pid ? how.pid : QCoreApplication::applicationPid()),
                   QFileInfo(update.installer).absoluteFilePath(),
                   installFolder,
                   relaunch ? QStringLiteral("1") : QStringLiteral("0"),
                   how.organisation,
                   logFolder + QStringLiteral("/update.log")};
  args += how.passOn;
  QProcess process;
  process.setProgram(QStringLiteral("/bin/sh"));
  process.setArguments(args);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!process.startDetached()) {
    say(QStringLiteral("couldn't start the update: ") + process.errorString());
    folder.remove();
    return {};
  }
  say(QStringLiteral("installing ") + update.display + QStringLiteral(" after quitting (") +
      (relaunch ? QStringLiteral("Update now") : QStringLiteral("on quit")) + QLatin1Char(')'));
  return script;
}

}  // namespace Updater
