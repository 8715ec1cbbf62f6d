/*
 * Keeps at most one remembered window between take() and giveBack(). DropDownFocus turns
 * visibility changes of a drop-down into those two calls, and the hand-back runs later from a
 * timer, testing the state as it is by then. The desktop is reached through windows(), which may
 * be null; then nothing is remembered or activated.
 */
#include "platform/focus_handoff.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <unistd.h>

#include "platform/focus_handoff_x11.h"
#include "platform/x11_props.h"

FocusHandoff& FocusHandoff::shared() {
  static auto* handoff = new FocusHandoff;
  return *handoff;
}

void FocusHandoff::setWindows(std::shared_ptr<ActiveWindows> windows) {
  windows_ = std::move(windows);
  // Set for a null layer too, so windows() does not put the X11 one in its place.
  windowsChosen_ = true;
  previous_.reset();
}

ActiveWindows* FocusHandoff::windows() {
  if (!windowsChosen_) {
    windowsChosen_ = true;
    windows_ = X11ActiveWindows::forApplication();
  }
  return windows_.get();
}

bool FocusHandoff::isOwn(const ActiveWindows::Window& w) const {
  if (w.pid == qint64(::getpid())) return true;
  // A window whose pid is not known (0) can still be matched by its native id.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (const xcb_window_t id = x11props::nativeId(top); id && quint64(id) == w.id) return true;
  }
  return false;
}

void FocusHandoff::take(QWidget* window) {
  if (ActiveWindows* aw = windows()) {
    // An empty answer also overwrites the remembered window, so a later hand-back does nothing.
    const std::optional<ActiveWindows::Window> front = aw->frontmost();
    // When this program is in front already, the window before it stays
    // the one to go back to.
    if (!front || !isOwn(*front)) previous_ = front;
  }
  if (window) {
    window->raise();
    window->activateWindow();
  }
}

void FocusHandoff::giveBack() {
  QTimer::singleShot(kGiveBackMs, this, [this] {
    if (!previous_) return;
    const ActiveWindows::Window w = *previous_;
    // Cleared before the checks below: a hand-back they refuse is not tried again later.
    previous_.reset();
    ActiveWindows* aw = windows();
    if (!aw || !aw->exists(w)) return;
    // The user may have moved to another program during the delay; its focus is left alone.
    if (!aw->thisProgramActive()) return;
    if (titledWindowShown()) return;
    aw->activate(w);
    emit gaveBack();
  });
}

bool FocusHandoff::titledWindowShown() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isWindow() || !top->isVisible()) continue;
    const Qt::WindowType type = top->windowType();
    if (type != Qt::Window && type != Qt::Dialog) continue;
    if (top->windowFlags().testFlag(Qt::FramelessWindowHint)) continue;
    return true;
  }
  return false;
}

DropDownFocus::DropDownFocus(QWidget* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
  // A window already visible at this point gets no Show event, so it takes the focus here.
  check();
}

bool DropDownFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) check();
  return false;
}

void DropDownFocus::check() {
  if (!window_) return;
  const bool visible = window_->isVisible();
  if (visible == shown_) return;
  shown_ = visible;
  if (visible) FocusHandoff::shared().take(window_);
  else FocusHandoff::shared().giveBack();
}
