// The request count on the program's launcher icon: the Unity launcher-entry
// signal, which docks and panels of several desktops understand.
#pragma once

#include <QDBusConnection>
#include <QObject>

class CoreModel;

class LauncherEntry : public QObject {
  Q_OBJECT
 public:
  // Follows the model's request count on the given bus (the session bus in
  // the program).
  explicit LauncherEntry(CoreModel& model, QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);
  // Sends the count when it differs from the last one sent.
  void show(int count);

  static inline const QString kAppUri = QStringLiteral("application://ovalis.desktop");
  static inline const QString kPath = QStringLiteral("/com/canonical/unity/launcherentry/ovalis");

 private:
  QDBusConnection bus_;
  int last_ = -1;
};
