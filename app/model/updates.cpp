// The update banner's actions and the hand-off of a ready update at quit.
#include <QCoreApplication>

#include "model/core_model.h"
#include "model/updater.h"

namespace {

Updater::Launch launchFor(const CoreModel& model) {
  Updater::Launch how;
  how.programDir = model.programDir();
  how.passOn = model.arguments().mid(1);
  how.log = [&model](const QString& text) { model.log(QStringLiteral("update"), text); };
  return how;
}

}  // namespace

void CoreModel::dismissUpdate() {
  const QString version = QString::number(update().version);
  setUpdateDismissed(version);
  setSetting(QStringLiteral("update_dismissed"), version);
}

void CoreModel::updateNow() {
  if (!update().ready) return;
  setUpdatingNow(true);
  Updater::launch(update(), true, dataDir() + QStringLiteral("/logs"), launchFor(*this));
  // Quits whether or not the updater could start.
  QCoreApplication::quit();
}

void CoreModel::updateOnQuit() {
  if (updatingNow()) return;
  if (!update().ready || !Updater::installed(programDir())) return;
  if (setting(QStringLiteral("update_on_close")) == QLatin1String("0")) return;
  Updater::launch(update(), false, dataDir() + QStringLiteral("/logs"), launchFor(*this));
}
