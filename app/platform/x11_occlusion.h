// Whether other windows hide a window of this program completely, read from
// the window manager's stacking list. Qt knows no occlusion of its own.
#pragma once

#include <cstdint>
#include <optional>

class QWindow;
struct xcb_connection_t;

// Nothing when it cannot tell: not on X11, no stacking list, or the window
// not in it.
std::optional<bool> x11Covered(const QWindow* window);
// The same for a client window on a given connection and root.
std::optional<bool> x11Covered(xcb_connection_t* c, uint32_t root, uint32_t window);
