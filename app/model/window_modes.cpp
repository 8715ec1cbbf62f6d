// Window modes: normal, always on top, the tray item and the mini badge.
#include <QTimer>

#include "model/core_model.h"
#include "platform/tray.h"
#include "platform/x11_window_state.h"
#include "views/mini_badge.h"

QString CoreModel::windowModeRaw(WindowMode m) {
  switch (m) {
    case WindowMode::top: return QStringLiteral("top");
    case WindowMode::menubar: return QStringLiteral("menubar");
    case WindowMode::mini: return QStringLiteral("mini");
    case WindowMode::normal: break;
  }
  return QStringLiteral("normal");
}

CoreModel::WindowMode CoreModel::windowModeFromRaw(const QString& raw) {
  for (WindowMode m : {WindowMode::normal, WindowMode::top, WindowMode::menubar, WindowMode::mini}) {
    if (windowModeRaw(m) == raw) return m;
  }
  return WindowMode::normal;
}

QList<CoreModel::WindowMode> CoreModel::offeredWindowModes() const {
  QList<WindowMode> modes{WindowMode::normal, WindowMode::top};
  // Without a tray the item would have nowhere to show, and the hidden main
  // window could not be reached again.
  if (MenuBarExtra::available() || windowMode_ == WindowMode::menubar) modes.append(WindowMode::menubar);
  modes.append(WindowMode::mini);
  return modes;
}

void CoreModel::setWindowMode(WindowMode v) {
  if (windowMode_ != v) {
    windowMode_ = v;
    emit windowModeChanged();
  }
  setSetting(QStringLiteral("window_mode"), windowModeRaw(v));
  applyWindowMode();
}

void CoreModel::restoreWindowMode(const QString& stored) {
  WindowMode m = windowModeFromRaw(stored);
  if (m == WindowMode::menubar && !MenuBarExtra::available()) m = WindowMode::normal;
  if (windowMode_ != m) {
    windowMode_ = m;
    emit windowModeChanged();
  }
  applyWindowMode();
}

void CoreModel::applyWindowMode() {
  const WindowMode m = windowMode_;
  // The tray item exists exactly in the tray mode; leaving it also folds its
  // drop-down.
  if (m == WindowMode::menubar) MenuBarExtra::shared().show(*this);
  else MenuBarExtra::shared().remove();
  if (m == WindowMode::mini) MiniBadge::shared().show(*this);
  else MiniBadge::shared().hide();

  QWidget* w = mainWindow();
  if (!w) return;
  if (m == WindowMode::menubar || m == WindowMode::mini) {
    w->hide();
    return;
  }
  const bool top = m == WindowMode::top;
  if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
    // Changing a flag takes the window off the screen; it is shown again below.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
  }
  X11WindowState::setStates(w, top, top);
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->show();
  w->raise();
  w->activateWindow();
}

void CoreModel::mainWindowFound(QWidget* window) {
  if (!window || mainWindow() == window) return;
  setMainWindow(window);
  if (windowMode_ == WindowMode::menubar || windowMode_ == WindowMode::mini) {
    // The window is about to be shown by whoever made it: keep it unseen
    // until it is taken off the screen.
    window->setWindowOpacity(0.0);
    QPointer<QWidget> w(window);
    QTimer::singleShot(kHideFoundWindowMs, this, [this, w] {
      if (!w) return;
      if (windowMode_ == WindowMode::menubar || windowMode_ == WindowMode::mini) w->hide();
      w->setWindowOpacity(1.0);
    });
  }
  applyWindowMode();
}

CoreModel::WindowModesRelease::~WindowModesRelease() {
  MenuBarExtra::modelGone(model);
  MiniBadge::modelGone(model);
}
