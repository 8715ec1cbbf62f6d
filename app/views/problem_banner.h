// The banner under the header when the account is in use on another computer
// or the connection to the service is lost.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class CoreModel;
class QLabel;
class QPushButton;
struct AppState;

class ProblemBanner : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { none, takenOver, connection };

  explicit ProblemBanner(CoreModel& model, QWidget* parent = nullptr);

  static Kind kindFor(const AppState& state);
  static QString offlineTitle(const AppState& state);
  static QString takenOverText(const AppState& state);
  static QString connectionText(const AppState& state);

  Kind kind() const { return kind_; }
  QString title() const;
  QString text() const;
  QPushButton* button() const { return button_; }
  bool busy() const { return busy_; }
  void takeOver();

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QColor tone() const;

  CoreModel& model_;
  Kind kind_ = Kind::none;
  bool busy_ = false;
  QLabel* icon_;
  QLabel* title_;
  QLabel* text_;
  QPushButton* button_;
};
