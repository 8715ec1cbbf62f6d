// The Updates and Account tabs of the settings window.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class CoreModel;
class Note;
class QLabel;
class QPushButton;
class WebLink;

class UpdateSettings : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateSettings(CoreModel& model, QWidget* parent = nullptr);

  // The one sentence about the update checks.
  QString status() const;
  // How long ago `then` was, in words ("2 hours ago", "yesterday").
  static QString relativeTime(const QDateTime& then, const QDateTime& now = QDateTime::currentDateTime());

  QPushButton* checkButton() const { return check_; }
  QPushButton* updateNowButton() const { return now_; }
  Note* statusNote() const { return status_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void refresh();

  CoreModel& model_;
  QPushButton* check_;
  QPushButton* now_;
  Note* status_;
};

class AccountSettings : public QWidget {
  Q_OBJECT
 public:
  explicit AccountSettings(CoreModel& model, QWidget* parent = nullptr);

  QLabel* userLabel() const { return user_; }
  WebLink* guestPage() const { return guestPage_; }
  WebLink* appSettings() const { return appSettings_; }
  QPushButton* signOutButton() const { return signOut_; }

 private:
  void refresh();

  CoreModel& model_;
  QLabel* user_;
  WebLink* guestPage_;
  WebLink* appSettings_;
  QPushButton* signOut_;
};
