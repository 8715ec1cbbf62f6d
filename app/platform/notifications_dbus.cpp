/*
 * Turns a batch of new requests into desktop notifications. notify() decides whether to show them
 * at all, builds the texts and hands them to a Notifier. DBusNotifier first asks the server for
 * its capabilities and, once that is answered, sends one Notify call per text. The ids that come
 * back are kept in ours_, by which later click and close signals are matched.
 */
#include "platform/notifications_dbus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include "platform/x11_occlusion.h"

namespace Alerts {

// A missing, hidden, minimised or unexposed window counts as not seen. An unknown stacking order
// goes the other way: value_or(false) takes the window as uncovered, so it counts as seen.
bool windowSeen(QWidget* window, bool menuBar) {
  if (menuBar || !window) return false;
  if (QGuiApplication::applicationState() == Qt::ApplicationHidden) return false;
  if (window->isMinimized() || !window->isVisible()) return false;
  const QWindow* handle = window->windowHandle();
  if (!handle || !handle->isExposed()) return false;
  // Hidden behind other windows counts as not seen, where the window
  // manager tells the stacking order.
  return !x11Covered(handle).value_or(false);
}

// Any value other than the two named here, an empty one included, leaves the choice to
// windowSeen().
bool decide(const QString& when, QWidget* window, bool menuBar) {
  if (when == QLatin1String("always")) return true;
  if (when == QLatin1String("never")) return false;
  return !windowSeen(window, menuBar);
}

// Up to three requests give one notification each; from four on they are folded into one. Requests
// from Ann, Bob, Ann and Cy give the title "4 new requests" and the body "Ann, Bob, Cy": the
// number counts requests, while each name appears once, in order of first appearance.
QList<Notification> texts(const QList<RequestItem>& requests) {
  QList<Notification> out;
  if (requests.size() >= 4) {
    QStringList names;
    for (const RequestItem& r : requests) {
      if (!names.contains(r.name)) names.append(r.name);
    }
    out.append({QString::number(requests.size()) + QStringLiteral(" new requests"),
                names.join(QStringLiteral(", "))});
    return out;
  }
  for (const RequestItem& r : requests) {
    if (r.kind == QLatin1String("song")) {
      QString body = r.headline();
      // A key of 0 is left out of the text. The message, if there is one, goes on a line of its
      // own.
      if (r.key != 0) body += QStringLiteral(" (") + r.keyText() + QLatin1Char(')');
      if (!r.message.isEmpty()) body += QLatin1Char('\n') + r.message;
      out.append({QStringLiteral("Song request from ") + r.name, body});
    } else if (r.kind == QLatin1String("selfie")) {
      out.append({QStringLiteral("Selfie from ") + r.name, r.message});
    } else if (r.kind == QLatin1String("server")) {
      out.append({QStringLiteral("Ovalis"), r.message});
    } else {
      // Any other kind lands here, so a new kind is shown as a message until it has its own
      // branch.
      out.append({QStringLiteral("Message from ") + r.name, r.message});
    }
  }
  return out;
}

void notify(Notifier& notifier, const QList<RequestItem>& requests, const QString& when, QWidget* window,
            bool menuBar) {
  if (requests.isEmpty() || !decide(when, window, menuBar)) return;
  notifier.post(texts(requests));
}

// Works in one pass over the input, so the ampersands it writes itself are not escaped again.
QString escapeMarkup(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('&')) out += QStringLiteral("&amp;");
    else if (c == QLatin1Char('<')) out += QStringLiteral("&lt;");
    else if (c == QLatin1Char('>')) out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

}  // namespace Alerts

DBusNotifier::DBusNotifier(QDBusConnection bus, std::function<void(const QString&)> log,
                           std::function<void()> activate, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), log_(std::move(log)), activate_(std::move(activate)) {
  // Matched on the service name, so only the owner of the notification
  // service is heard, never another client of the bus.
  bus_.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

DBusNotifier::~DBusNotifier() = default;

void DBusNotifier::post(const QList<Notification>& batch) {
  if (batch.isEmpty()) return;
  // Asking for the server's capabilities is the permission step: a server
  // that answers may be used.
  QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
  // The handler holds its own copy of the batch, because the reply arrives after post() has
  // returned.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, batch](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QStringList> reply = *w;
    // An error drops the whole batch with a single log line. The next post() asks again, so a
    // server that appears later is used.
    if (reply.isError()) {
      const QString why = reply.error().message();
      log_(why.isEmpty() ? QStringLiteral("notifications not allowed")
                         : QStringLiteral("notifications not allowed: ") + why);
      return;
    }
    const bool markup = reply.value().contains(QStringLiteral("body-markup"));
    for (const Notification& n : batch) send(n, markup);
  });
}

void DBusNotifier::send(const Notification& n, bool markup) {
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ovalis"));
  hints.insert(QStringLiteral("suppress-sound"), true);
  // The summary is plain text by the protocol; the body is markup when the
  // server says so, and guests write what they like.
  const QString body = markup ? Alerts::escapeMarkup(n.body) : n.body;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The 0 means that no earlier notification is replaced, and -1 leaves the expiry time to the
  // server. The actions are pairs of key and label; the key "default" must stay the one
  // onActionInvoked() tests for.
  call << QStringLiteral("Ovalis") << uint(0) << QString() << n.title << body
       << QStringList{QStringLiteral("default"), QStringLiteral("Show Ovalis")} << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) return;  // a notification that could not be added is let go
    // The server chooses the id, so it is known only from this reply.
    ours_.insert(reply.value());
    emit posted(reply.value());
  });
}

void DBusNotifier::onActionInvoked(uint id, const QString& action) {
  // The service's signals also tell of other programs' notifications, so an id not in ours_ is
  // ignored.
  if (!ours_.contains(id) || action != QLatin1String("default")) return;
  if (activate_) activate_();
}

// Forgets the id whatever the reason for closing, so ours_ does not grow with each notification
// closed.
void DBusNotifier::onClosed(uint id, uint) { ours_.remove(id); }
