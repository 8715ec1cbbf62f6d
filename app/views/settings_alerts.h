// AlertSettings: the Alerts tab of the settings window. The notification
// mode, the output device of the chime and a button that plays it there.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "platform/chime_audio.h"

class CoreModel;
class QComboBox;
class QPushButton;

class AlertSettings : public QWidget {
  Q_OBJECT
 public:
  explicit AlertSettings(CoreModel& model, QWidget* parent = nullptr);

  static constexpr int kPollMs = 1000;
  static QString notConnectedText() { return QStringLiteral("(not connected)"); }

  const QString& notifyMode() const { return notify_; }
  const QString& chime() const { return chime_; }
  const QList<Chime::Device>& devices() const { return devices_; }
  QComboBox* notifyPicker() const { return notifyPicker_; }
  QComboBox* soundPicker() const { return soundPicker_; }
  QPushButton* testButton() const { return test_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void showSounds();
  void followDevices();

  CoreModel& model_;
  QString notify_ = QStringLiteral("hidden");
  QString chime_;
  QList<Chime::Device> devices_;
  class QTimer* poll_ = nullptr;
  QComboBox* notifyPicker_ = nullptr;
  QComboBox* soundPicker_ = nullptr;
  QPushButton* test_ = nullptr;
};
