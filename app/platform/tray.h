// The tray item of the tray mode: a QSystemTrayIcon (StatusNotifierItem or
// XEmbed, as the desktop offers) with the request count painted into its
// icon and the count and state in its tooltip. Activating it opens the
// drop-down, a frameless tool window with the main content in its tray form,
// placed at the icon and kept on the screen; it folds away when it loses the
// focus, and the focus goes back to the program that had it before.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class CoreModel;
class QSystemTrayIcon;

// The drop-down window. Its class name tells it from the program's other
// windows.
class MenuBarExtraWindow : public QWidget {
  Q_OBJECT
 public:
  MenuBarExtraWindow();

 signals:
  void focusLost();

 protected:
  bool event(QEvent* e) override;
};

class MenuBarExtra : public QObject {
  Q_OBJECT
 public:
  static constexpr QSize kDropDownSize{460, 640};

  static MenuBarExtra& shared();
  // Whether the desktop has a tray to hold the item.
  static bool available();
  // The model is going: the item and the drop-down let go of it.
  static void modelGone(CoreModel* model);

  // Puts the item in the tray for the model (again).
  void show(CoreModel& model);
  // Takes the item out of the tray and folds the drop-down.
  void remove();

  // Opens the drop-down at the icon, or folds it when it is open.
  void toggle();
  void open();
  void fold();

  QSystemTrayIcon* icon() const { return icon_; }
  MenuBarExtraWindow* dropDown() const { return window_; }
  bool present() const;

  // Where the drop-down goes for an icon at `icon` on a screen whose free
  // area is `available`: below an icon in the upper half of the screen,
  // above one in the lower half, centred on it, and kept inside `available`.
  static QRect dropDownGeometry(QRect icon, QRect available, QSize size = kDropDownSize);

 signals:
  void opened();
  void folded();

 private:
  MenuBarExtra() = default;
  void refresh();
  void buildContent();
  QRect iconArea() const;

  QPointer<CoreModel> model_;
  QSystemTrayIcon* icon_ = nullptr;
  QPointer<MenuBarExtraWindow> window_;
  QPointer<QWidget> content_;
  QList<QMetaObject::Connection> watching_;
  // A click on the icon that took the focus from the open drop-down folded
  // it; the activation that follows must not open it again.
  QElapsedTimer foldedByFocus_;
};
