// The banner under the problem banner while a downloaded update is ready.
#pragma once

#include <QWidget>

class CoreModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

class UpdateBanner : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateBanner(CoreModel& model, QWidget* parent = nullptr);

  // Shown for a ready update the DJ has not put off.
  bool shown() const;
  QString title() const;
  QStringList lines() const;
  QPushButton* updateNowButton() const { return now_; }
  QPushButton* laterButton() const { return later_; }
  QLabel* whatsNew() const { return whatsNew_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void refresh();

  CoreModel& model_;
  QLabel* icon_;
  QLabel* title_;
  QVBoxLayout* lines_;
  QPushButton* now_;
  QPushButton* later_;
  QLabel* whatsNew_;
};
