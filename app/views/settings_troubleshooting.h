// The Troubleshooting tab of the settings window: where to report problems,
// a mail link to support, and saving the support archive to Downloads.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "platform/support_archive.h"

class CoreModel;
class Note;
class QLabel;
class QPushButton;

class TroubleshootingSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TroubleshootingSettings(CoreModel& model, QWidget* parent = nullptr);

  static QString supportAddress();
  // "mailto:" + the address + "?subject=" + "Ovalis <version> for Linux".
  static QString mailLink(const QString& versionText);
  static QString reassurance() { return QStringLiteral("The log never contains your password or what your guests wrote."); }

  // Builds the archive in Downloads and says how it went.
  void save();
  const QString& saved() const { return saved_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* mailLabel() const { return mail_; }

  // Where the system's crash reports come from (coredumpctl unless a test
  // says otherwise), where Downloads is, and how a file is shown.
  std::function<QList<SupportArchive::CrashReport>()> crashReports = [] { return SupportArchive::coredumpReports(); };
  QString downloadsDir;
  std::function<void(const QString&)> reveal;

 private:
  CoreModel& model_;
  QString saved_ = reassurance();
  QLabel* mail_;
  QPushButton* save_;
  Note* note_;
};
