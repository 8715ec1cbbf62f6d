// The X11 window list: the window manager's stacking list with each client
// window's place on the root window, its WM_CLASS and its EWMH type.
#pragma once

#include <memory>

#include "model/drag_out.h"

struct xcb_connection_t;

class X11Windows : public WindowList {
 public:
  // The list for the running application's display; nothing when the
  // application is not on X11.
  static std::shared_ptr<X11Windows> forApplication();

  X11Windows(xcb_connection_t* connection, unsigned root);
  std::optional<QList<Window>> frontToBack() override;
  QPoint toListPoint(QPoint global) const override;

 private:
  xcb_connection_t* c_;
  unsigned root_;
};
