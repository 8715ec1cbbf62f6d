#include "platform/x11_window_state.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/x11_props.h"

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kRemove = 0, kAdd = 1, kFromApplication = 1;
constexpr int kRetryMs = 50;
constexpr int kRetries = 60;

bool managedOnScreen(QWidget* w) { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }

// For a window the window manager holds: ask it.
void ask(const x11props::Display& d, xcb_window_t id, bool above, bool allDesktops) {
  const xcb_atom_t state = x11props::atom(d.c, "_NET_WM_STATE");
  x11props::tellWindowManager(d, id, state, above ? kAdd : kRemove, x11props::atom(d.c, "_NET_WM_STATE_ABOVE"), 0,
                              kFromApplication);
  x11props::tellWindowManager(d, id, state, allDesktops ? kAdd : kRemove,
                              x11props::atom(d.c, "_NET_WM_STATE_STICKY"), 0, kFromApplication);
  uint32_t desktop = kAllDesktops;
  if (!allDesktops) {
    desktop = x11props::value(d.c, d.root, x11props::atom(d.c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL)
                  .value_or(0);
  }
  x11props::tellWindowManager(d, id, x11props::atom(d.c, "_NET_WM_DESKTOP"), desktop, kFromApplication);
}

// For a window not yet mapped: the properties the window manager reads when
// it takes the window on.
void preset(const x11props::Display& d, xcb_window_t id, bool above, bool allDesktops) {
  const xcb_atom_t state = x11props::atom(d.c, "_NET_WM_STATE");
  const xcb_atom_t aboveAtom = x11props::atom(d.c, "_NET_WM_STATE_ABOVE");
  const xcb_atom_t sticky = x11props::atom(d.c, "_NET_WM_STATE_STICKY");
  std::vector<uint32_t> atoms = x11props::values(d.c, id, state, XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{});
  const auto set = [&atoms](xcb_atom_t a, bool on) {
    atoms.erase(std::remove(atoms.begin(), atoms.end(), a), atoms.end());
    if (on) atoms.push_back(a);
  };
  set(aboveAtom, above);
  set(sticky, allDesktops);
  xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                      atoms.data());
  const xcb_atom_t desktop = x11props::atom(d.c, "_NET_WM_DESKTOP");
  if (allDesktops) {
    xcb_change_property(d.c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
  } else {
    xcb_delete_property(d.c, id, desktop);
  }
  xcb_flush(d.c);
}

}  // namespace

namespace X11WindowState {

void setStates(QWidget* window, bool above, bool allDesktops) {
  const x11props::Display d = x11props::display();
  if (!d || !window) return;
  window->winId();  // made now if need be
  const xcb_window_t id = x11props::nativeId(window);
  // Only the latest wish counts.
  delete window->findChild<QTimer*>(QStringLiteral("x11StatesRetry"), Qt::FindDirectChildrenOnly);
  if (managedOnScreen(window)) {
    ask(d, id, above, allDesktops);
    return;
  }
  preset(d, id, above, allDesktops);
  // Qt may rewrite the states as it maps the window, and a window manager
  // that is still letting go of the window's last showing may drop them: ask
  // again once the window is on the screen.
  auto* retry = new QTimer(window);
  retry->setObjectName(QStringLiteral("x11StatesRetry"));
  retry->setInterval(kRetryMs);
  auto left = std::make_shared<int>(kRetries);
  QPointer<QWidget> w(window);
  QObject::connect(retry, &QTimer::timeout, retry, [retry, w, above, allDesktops, left] {
    if (!w || --*left <= 0) {
      retry->stop();
      retry->deleteLater();
      return;
    }
    if (!managedOnScreen(w)) return;
    retry->stop();
    retry->deleteLater();
    const x11props::Display now = x11props::display();
    if (now) ask(now, x11props::nativeId(w), above, allDesktops);
  });
  retry->start();
}

bool compositing() {
  const x11props::Display d = x11props::display();
  if (!d) return false;
  xcb_get_selection_owner_reply_t* r =
      xcb_get_selection_owner_reply(d.c, xcb_get_selection_owner(d.c, x11props::atom(d.c, "_NET_WM_CM_S0")), nullptr);
  const bool on = r && r->owner != XCB_WINDOW_NONE;
  std::free(r);
  return on;
}

}  // namespace X11WindowState
