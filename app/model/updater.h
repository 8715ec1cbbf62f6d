// The program's version and where it is installed.
#pragma once

#include <QString>

namespace Updater {

// An installed copy: the folder holding bin/ovalis lies under "/opt/" or
// under the home folder + "/Applications/". programDir is the bin folder.
bool installed(const QString& programDir);
// The program's version, compiled in.
QString versionText();
// major × 1000 + minor × 100 + patch, each piece read as a signed 32-bit
// decimal (0 when it does not read).
int versionNumber(const QString& text);

}  // namespace Updater
