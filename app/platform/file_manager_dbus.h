// Showing a file in the desktop's file manager: the file selected in a file
// manager window through org.freedesktop.FileManager1, and when no file
// manager answers there, its folder opened as the desktop opens folders.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class FileManagerDBus : public QObject {
  Q_OBJECT
 public:
  explicit FileManagerDBus(QDBusConnection bus, QObject* parent = nullptr);

  // Asks the file manager and returns at once; shown() follows.
  void showItem(const QString& path);

 signals:
  // viaFileManager: the file manager took the call; false: the folder was
  // opened instead.
  void shown(const QString& path, bool viaFileManager);

 private:
  void openFolder(const QString& path);
  QDBusConnection bus_;
};
