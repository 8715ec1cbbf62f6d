// SettingsView: the settings window's content, a tab view 560 wide with six
// tabs. It tells the model when the window opens and closes, so reading
// songs waits while it is open and changed folders are scanned after.
#pragma once

#include <QList>
#include <QWidget>

class CoreModel;
class QTabWidget;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsView(CoreModel& model, QWidget* parent = nullptr);

  static constexpr int kWidth = 560;
  QTabWidget* tabs() const { return tabs_; }
  // The content of the tab at index (the tab view holds it in a frame).
  QWidget* page(int index) const;
  // The content height of each tab, in tab order.
  static const QList<int>& contentHeights();

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void fitTab(int index);
  void refit();
  void paintIcons();

  CoreModel& model_;
  QTabWidget* tabs_ = nullptr;
  bool open_ = false;
  bool refitPending_ = false;
};
