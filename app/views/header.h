// The top of the main window: the logo, the request-status picker, the
// window-mode menu and the account menu.
#pragma once

#include <QWidget>

class CoreModel;
class QLabel;
class QMenu;
class QToolButton;
class StatusPicker;

class Header : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNameWidth = 140;

  Header(CoreModel& model, bool inMenuBar, QWidget* parent = nullptr);

  StatusPicker* picker() const { return picker_; }
  QToolButton* modeButton() const { return mode_; }
  QToolButton* accountButton() const { return account_; }
  QLabel* productName() const { return product_; }
  // The account menu shows the user name beside its icon, or the icon alone
  // when the name does not fit.
  bool accountShowsName() const { return showsName_; }
  static QString symbolFor(int windowMode);
  // The account menu's items for the current state, built fresh when opened.
  void fillAccountMenu(QMenu& menu);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  void refreshIcons();
  void fitAccount();
  int widthWithName() const;
  int iconOnlyWidth() const;

  CoreModel& model_;
  QLabel* logo_;
  QLabel* product_ = nullptr;
  StatusPicker* picker_;
  QToolButton* mode_;
  QToolButton* account_;
  bool showsName_ = true;
};
