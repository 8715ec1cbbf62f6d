// The header's menu that sets what guests can do on the DJ's page: send
// requests, not send requests, or not use the page at all.
#pragma once

#include <QWidget>

class CoreModel;
class QComboBox;

class StatusPicker : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPicker(CoreModel& model, QWidget* parent = nullptr);

  void change(int status);
  bool busy() const { return busy_; }
  QComboBox* combo() const { return combo_; }
  // The status the picker shows (the item's value).
  int shown() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  void refreshIcons();

  CoreModel& model_;
  bool busy_ = false;
  QComboBox* combo_;
};
