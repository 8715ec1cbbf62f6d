// Telling the DJ of new requests through the desktop's notification server
// (org.freedesktop.Notifications). Which batches are announced and with what
// texts is decided here too; the posting goes through a Notifier, so tests
// can record it.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "model/records.h"

class QDBusPendingCallWatcher;
class QWidget;

struct Notification {
  QString title;
  QString body;
  bool operator==(const Notification&) const = default;
};

// Posts notifications: asks the server whether it may, then posts the batch
// silently. Nothing waits for the server.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void post(const QList<Notification>& batch) = 0;
};

namespace Alerts {

// Whether the DJ sees the main window: not in tray mode, the window there,
// shown, not minimised and exposed on screen.
bool windowSeen(QWidget* window, bool menuBar);
// "always", "never", anything else as "hidden" (only while the window is not seen).
bool decide(const QString& when, QWidget* window, bool menuBar);
// One notification per request up to three, else one summary of the names.
QList<Notification> texts(const QList<RequestItem>& requests);
// The decision, then the batch through the notifier.
void notify(Notifier& notifier, const QList<RequestItem>& requests, const QString& when, QWidget* window,
            bool menuBar);
// &, < and > written as entities, for a server that reads bodies as markup.
QString escapeMarkup(const QString& text);

}  // namespace Alerts

// The notification server on a D-Bus connection (the session bus in the
// program, a private bus in tests).
class DBusNotifier : public QObject, public Notifier {
  Q_OBJECT
 public:
  // log gets the one line written when notifications are not allowed;
  // activate runs on the main thread when the DJ clicks a notification.
  DBusNotifier(QDBusConnection bus, std::function<void(const QString&)> log, std::function<void()> activate,
               QObject* parent = nullptr);
  ~DBusNotifier() override;

  void post(const QList<Notification>& batch) override;

  static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

 signals:
  // A notification was handed to the server and has this id.
  void posted(uint id);

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  void send(const Notification& n, bool markup);

  QDBusConnection bus_;
  std::function<void(const QString&)> log_;
  std::function<void()> activate_;
  QSet<uint> ours_;
};
