/*
 * Turns the model's requestsWritten into a broadcast D-Bus signal, to which no reply comes.
 */
#include "platform/launcher_entry.h"

#include <QDBusMessage>
#include <QVariantMap>

#include "model/core_model.h"

LauncherEntry::LauncherEntry(CoreModel& model, QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  connect(&model, &CoreModel::requestsWritten, this, &LauncherEntry::show);
}

void LauncherEntry::show(int count) {
  // last_ starts at -1, so a first count of 0 is sent too, with count-visible false.
  if (count == last_) return;
  last_ = count;
  QVariantMap props;
  props.insert(QStringLiteral("count"), qint64(count));
  props.insert(QStringLiteral("count-visible"), count > 0);
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  signal << kAppUri << props;
  bus_.send(signal);
}
