#include "views/pending_model_calls.h"

#include <QCoreApplication>

#include "model/core_model.h"

namespace pending {

void dismissUpdate(CoreModel& model) {
  const QString version = QString::number(model.update().version);
  model.setUpdateDismissed(version);
  model.setSetting(QStringLiteral("update_dismissed"), version);
}

void updateNow(CoreModel& model) {
  if (!model.update().ready) return;
  model.setUpdatingNow(true);
  QCoreApplication::quit();
}

}  // namespace pending
