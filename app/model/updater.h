// The program's version, where it is installed, and the hand-off of a
// downloaded update to the updater script.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct UpdateState;

namespace Updater {

// An installed copy: the folder holding bin/ovalis lies under "/opt/" or
// under the home folder + "/Applications/". programDir is the bin folder.
bool installed(const QString& programDir);
// The program's version, compiled in.
QString versionText();
// major × 1000 + minor × 100 + patch, each piece read as a signed 32-bit
// decimal (0 when it does not read).
int versionNumber(const QString& text);

// The script that installs a package once the program has quit.
QByteArray scriptText();
// The root certificate (PEM) that must anchor a package's signature, and the
// organisation its signer must name: both compiled in.
QByteArray rootCertificate();
QString signerOrganisation();

struct Launch {
  // The folder holding the running executable (bin/ of the install folder).
  QString programDir;
  // The program's own arguments without the program path, passed on to the
  // copy that starts again.
  QStringList passOn;
  // Writes a line to the program's log under the tag "update".
  std::function<void(const QString&)> log;
  // The program's process; the script waits for it to end.
  qint64 pid = 0;
  QByteArray rootPem = rootCertificate();
  QString organisation = signerOrganisation();
};

// Writes the script and the root certificate into a private folder of their
// own and starts the script detached, so it outlives the program. Nothing
// happens when the update is not ready or its package has gone. Answers the
// script's path when it started, else an empty text.
QString launch(const UpdateState& update, bool relaunch, const QString& logFolder, const Launch& how);

}  // namespace Updater
