// The two rows at the foot of the main window: the progress of library and
// upload work, and the connection with the last status message.
#pragma once

#include <QLabel>
#include <QWidget>

class CoreModel;
class QProgressBar;
class QPushButton;
struct AppState;

// A one-line label that cuts its text at the end with an ellipsis; while it
// is cut, its tooltip holds the whole text.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  bool elided() const;
  // The text as drawn at the label's present width.
  QString shownText() const;
  // The width the whole text needs.
  int naturalWidth() const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
};

// The connection row: the dot, the connection text at the left and the last
// status message at the right. When both do not fit, each keeps its whole
// text if that takes no more than half the room, and the other has the rest;
// two long texts share the room evenly.
class ConnectionRow : public QWidget {
 public:
  ConnectionRow(QLabel* dot, ElidedLabel* connection, ElidedLabel* status, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void place();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QLabel* dot_;
  ElidedLabel* connection_;
  ElidedLabel* status_;
};

// A small spinning ring for work without measurable progress.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int angle_ = 0;
  int timer_ = 0;
};

class StatusArea : public QWidget {
  Q_OBJECT
 public:
  explicit StatusArea(CoreModel& model, QWidget* parent = nullptr);

  static QString connectionText(const AppState& state);

  QWidget* progressRow() const { return progressRow_; }
  QLabel* progressLabel() const { return progressText_; }
  Spinner* spinner() const { return spinner_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* pauseButton() const { return pause_; }
  QLabel* connectionLabel() const { return connection_; }
  QLabel* statusLabel() const { return status_; }
  QColor dotColor() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();

  CoreModel& model_;
  QWidget* progressRow_;
  ElidedLabel* progressText_;
  Spinner* spinner_;
  QProgressBar* bar_;
  QPushButton* pause_;
  QLabel* dot_;
  ElidedLabel* connection_;
  ElidedLabel* status_;
  ConnectionRow* connectionRow_;
};
