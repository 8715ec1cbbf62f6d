/*
 * Decides whether a window is hidden by subtracting the rectangles of the windows stacked above it
 * from its own until nothing is left. The QWindow overload finds the connection and root and hands
 * over to the other, which reads the stacking list and asks placeOf() about the windows above. The
 * requests wait for the X server's replies one after another.
 */
#include "platform/x11_occlusion.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates replies with malloc, so they need free() rather than delete.
struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The 1 asks for existing atoms only: a name nobody has registered gives XCB_ATOM_NONE and is not
// created.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's place on the root window, or nothing when it is not on screen.
std::optional<QRect> placeOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
  Reply<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  // A window's own geometry is relative to its parent, often the window manager's frame, so its
  // origin is translated to the root.
  Reply<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
  if (!geo || !at) return std::nullopt;
  return QRect(at->dst_x, at->dst_y, geo->width, geo->height);
}

// Looks at the first listed type only; a window without the property counts as an ordinary one.
bool isDesktop(xcb_connection_t* c, xcb_window_t w, xcb_atom_t typeAtom, xcb_atom_t desktop) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, typeAtom, XCB_ATOM_ATOM, 0, 1), nullptr));
  if (!r || r->type != XCB_ATOM_ATOM || xcb_get_property_value_length(r.get()) < 4) return false;
  return *static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get())) == desktop;
}

}  // namespace

std::optional<bool> x11Covered(xcb_connection_t* c, uint32_t root, uint32_t window) {
  const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
  if (stacking == XCB_ATOM_NONE) return std::nullopt;
  Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, stacking, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
  if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32) return std::nullopt;
  // The length is in bytes: 12 bytes are 3 windows.
  const int count = xcb_get_property_value_length(list.get()) / 4;
  const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
  int ours = -1;
  for (int i = 0; i < count; ++i) {
    if (ids[i] == window) ours = i;
  }
  if (ours < 0) return std::nullopt;
  const auto place = placeOf(c, root, window);
  if (!place) return true;  // not on screen at all
  const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t desktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
  // The stacking list runs bottom to top: what follows ours lies over it.
  QRegion left(*place);
  for (int i = ours + 1; i < count && !left.isEmpty(); ++i) {
    // A desktop window is background, so it never counts as cover.
    if (isDesktop(c, ids[i], type, desktop)) continue;
    // Covers add up: two windows of 400x600 side by side hide one of 800x600. Each counts as a
    // full rectangle, whatever its shape or transparency.
    if (const auto over = placeOf(c, root, ids[i])) left -= *over;
  }
  return left.isEmpty();
}

std::optional<bool> x11Covered(const QWindow* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!window || !x11 || !x11->connection()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  if (!it.rem) return std::nullopt;
  return x11Covered(c, it.data->root, uint32_t(window->winId()));
}
