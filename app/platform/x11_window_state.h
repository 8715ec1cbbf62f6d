// Window-manager states of the program's own windows on X11 that Qt's flags
// do not fully reach: staying above other windows and being shown on every
// workspace; and whether a compositing manager draws translucent windows.
// Nothing happens off X11.
#pragma once

class QWidget;

namespace X11WindowState {

// Keeps the window above others or not, and shows it on every workspace or
// on the current one only: the EWMH sticky state and the all-desktops number
// both, since window managers offer one or the other. A hidden window gets
// the states for its next showing, and again once the window manager has it.
void setStates(QWidget* window, bool above, bool allDesktops);

// True when a compositing manager runs, so that the translucent parts of a
// window are seen through.
bool compositing();

}  // namespace X11WindowState
