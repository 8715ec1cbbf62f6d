/*
 * Answers each question afresh: every method fetches the display and reads the X properties again,
 * keeping nothing between calls. Without a display the queries answer none or false, and
 * activate() does nothing. Windows are told apart by X id, with the pid as a second sign of whose
 * they are.
 */
#include "platform/focus_handoff_x11.h"

#include <QApplication>
#include <QWidget>
#include <unistd.h>

#include "platform/x11_props.h"

namespace {
// The source indication of a pager: the window manager follows it without
// weighing it against the user's last input.
constexpr uint32_t kSourcePager = 2;

std::optional<xcb_window_t> activeWindow(const x11props::Display& d) {
  const auto w = x11props::value(d.c, d.root, x11props::atom(d.c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  // An unreadable property and the value None both count as no active window.
  if (!w || *w == XCB_WINDOW_NONE) return std::nullopt;
  return *w;
}
}  // namespace

std::shared_ptr<X11ActiveWindows> X11ActiveWindows::forApplication() {
  if (!x11props::display()) return nullptr;
  return std::make_shared<X11ActiveWindows>();
}

std::optional<ActiveWindows::Window> X11ActiveWindows::frontmost() {
  const x11props::Display d = x11props::display();
  if (!d) return std::nullopt;
  const std::optional<xcb_window_t> id = activeWindow(d);
  if (!id) return std::nullopt;
  Window w;
  w.id = *id;
  // A window without a readable pid gets 0, the "not known" value of Window.
  w.pid = x11props::value(d.c, *id, x11props::atom(d.c, "_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0);
  return w;
}

bool X11ActiveWindows::exists(const Window& w) {
  const x11props::Display d = x11props::display();
  return d && x11props::windowExists(d.c, static_cast<xcb_window_t>(w.id));
}

bool X11ActiveWindows::thisProgramActive() {
  const x11props::Display d = x11props::display();
  if (!d) return false;
  const std::optional<xcb_window_t> id = activeWindow(d);
  // Answering false here would stop giveBack() in the case where folding the drop-down left
  // nothing active.
  if (!id) return true;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // activeWindow() has already dropped the null id, so a nativeId() of 0 cannot match.
    if (x11props::nativeId(top) == *id) return true;
  }
  const auto pid = x11props::value(d.c, *id, x11props::atom(d.c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
  return pid && qint64(*pid) == qint64(::getpid());
}

void X11ActiveWindows::activate(const Window& w) {
  const x11props::Display d = x11props::display();
  if (!d) return;
  x11props::tellWindowManager(d, static_cast<xcb_window_t>(w.id), x11props::atom(d.c, "_NET_ACTIVE_WINDOW"),
                              kSourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE);
}
