// The desktop's active window on X11: the root window's _NET_ACTIVE_WINDOW
// with that window's _NET_WM_PID, and giving the focus to a window with a
// _NET_ACTIVE_WINDOW message as a pager sends it.
#pragma once

#include <memory>

#include "platform/focus_handoff.h"

class X11ActiveWindows : public ActiveWindows {
 public:
  // The layer for the application's display; none when not on X11.
  static std::shared_ptr<X11ActiveWindows> forApplication();

  std::optional<Window> frontmost() override;
  bool exists(const Window& w) override;
  bool thisProgramActive() override;
  void activate(const Window& w) override;
};
