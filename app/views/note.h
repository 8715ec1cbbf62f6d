// Note: the explanatory text under a setting, smaller and dimmed.
#pragma once

#include <QLabel>

class Note : public QLabel {
  Q_OBJECT
 public:
  explicit Note(const QString& text, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void applyColour();
  bool applying_ = false;
};
