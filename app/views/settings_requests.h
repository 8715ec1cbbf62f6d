// RequestSettings: the Requests tab of the settings window. Where new
// requests appear, whether a dragged request leaves the list, the karaoke
// queue switch and the text the alert button sends to the singer.
#pragma once

#include <QPalette>
#include <QString>
#include <QWidget>

class CoreModel;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class SettingToggle;

class RequestSettings : public QWidget {
  Q_OBJECT
 public:
  explicit RequestSettings(CoreModel& model, QWidget* parent = nullptr);

  // Stores the edited alert text: trimmed, or empty when it is the built-in
  // text.
  void saveAlert();

  // The alert text's row while the queue is off.
  static constexpr double kOffOpacity = 0.4;
  static QPalette faded(const QPalette& p, double opacity);

  QComboBox* orderPicker() const { return order_; }
  SettingToggle* removeOnDrag() const { return removeOnDrag_; }
  QCheckBox* queueSwitch() const { return queue_; }
  QPlainTextEdit* alertField() const { return alert_; }
  QWidget* alertRow() const { return alertRow_; }

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void showQueueOn(bool on);
  void fitAlertField();

  CoreModel& model_;
  QComboBox* order_ = nullptr;
  SettingToggle* removeOnDrag_ = nullptr;
  QCheckBox* queue_ = nullptr;
  QPlainTextEdit* alert_ = nullptr;
  QWidget* alertRow_ = nullptr;
};
