/*
 * Makes one asynchronous ShowItems call per request and settles it in the reply handler. An error,
 * a timeout included, or a bus that is not connected leads to openFolder() instead. Both ways end
 * in shown().
 */
#include "platform/file_manager_dbus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager started on demand by the bus may take a moment.
constexpr int kTimeoutMs = 5000;
}  // namespace

FileManagerDBus::FileManagerDBus(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void FileManagerDBus::showItem(const QString& path) {
  // Without a bus, shown() is emitted before this method returns, so a caller must be connected to
  // it beforehand.
  if (!bus_.isConnected()) {
    openFolder(path);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
  // The file's URI, and no startup notification.
  call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
       << QString();
  // The watcher is a child of this object: if the object goes first, the answer is dropped and
  // shown() is not emitted.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher* w) {
    const bool ok = !w->isError();
    w->deleteLater();
    if (ok) emit shown(path, true);
    else openFolder(path);
  });
}

void FileManagerDBus::openFolder(const QString& path) {
  // For /music/a.mp3 this opens /music.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  emit shown(path, false);
}
