/*
 * Lists the windows on the screen, front to back, by asking the X server over the connection Qt
 * already holds. The factory finds that connection and the first screen's root window; the listing
 * reads the stacking order from the root, then asks about one window at a time. Frames come out in
 * the root's native pixels, so a point from Qt has to pass through toListPoint before it is
 * compared with them. Every query waits for its reply, so the cost grows with the number of
 * windows.
 */
#include "platform/x11_windows.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Owns one xcb reply, which the library allocates with malloc, hence free and not delete. A failed
// request yields a null reply: test it before using the arrow. Copying is barred so that no reply
// is freed twice.
template <class Reply>
struct Freed {
  Reply* r;
  explicit Freed(Reply* reply) : r(reply) {}
  ~Freed() { std::free(r); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  Reply* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

// The 1 asks for existing atoms only: a name that no client has interned gives XCB_ATOM_NONE, as a
// failed request does.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Freed<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property's value as bytes; empty when absent.
QByteArray property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  if (prop == XCB_ATOM_NONE) return {};
  // The length counts 32-bit units, so at most 65536 of them (256 KiB) are read.
  Freed<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1 << 16), nullptr));
  if (!r || r->type == XCB_ATOM_NONE) return {};
  const int bytes = xcb_get_property_value_length(r.r);
  return QByteArray(static_cast<const char*>(xcb_get_property_value(r.r)), bytes);
}

// Bytes beyond a whole number of atoms are dropped: 8 bytes give two atoms, and so would 10.
std::vector<xcb_atom_t> atoms(const QByteArray& bytes) {
  std::vector<xcb_atom_t> out(static_cast<size_t>(bytes.size()) / sizeof(xcb_atom_t));
  if (!out.empty()) memcpy(out.data(), bytes.constData(), out.size() * sizeof(xcb_atom_t));
  return out;
}

}  // namespace

// The connection stays Qt's: it is borrowed here and not closed, so the list must not be used
// after the application object is gone.
std::shared_ptr<X11Windows> X11Windows::forApplication() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  xcb_connection_t* c = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  if (!it.rem) return nullptr;
  return std::make_shared<X11Windows>(c, it.data->root);
}

X11Windows::X11Windows(xcb_connection_t* connection, unsigned root) : c_(connection), root_(root) {}

// With a screen at (1920, 0) and scale 2, the point (2020, 50) lies (100, 50) from the origin and
// becomes (2120, 100). A point on no screen comes back unchanged.
QPoint X11Windows::toListPoint(QPoint global) const {
  // Qt's global coordinates are the root's, divided by the screen's scale;
  // each screen keeps its native top-left corner as its origin.
  const QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen || screen->devicePixelRatio() == 1.0) return global;
  const QPoint origin = screen->geometry().topLeft();
  return origin + (global - origin) * screen->devicePixelRatio();
}

// No value means that the stacking list could not be read; an empty list means that it was read
// and no window qualified.
std::optional<QList<WindowList::Window>> X11Windows::frontToBack() {
  const xcb_atom_t stacking = atom(c_, "_NET_CLIENT_LIST_STACKING");
  const xcb_atom_t windowType = atom(c_, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t typeNormal = atom(c_, "_NET_WM_WINDOW_TYPE_NORMAL");
  const xcb_atom_t typeDialog = atom(c_, "_NET_WM_WINDOW_TYPE_DIALOG");
  const xcb_atom_t typeDesktop = atom(c_, "_NET_WM_WINDOW_TYPE_DESKTOP");

  Freed<xcb_get_property_reply_t> list(xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, root_, stacking, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
  if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32) return std::nullopt;
  const int count = xcb_get_property_value_length(list.r) / 4;
  // Points into the reply's own memory, so `list` must outlive the loop.
  const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.r));

  QList<Window> out;
  // The stacking list runs bottom to top.
  for (int i = count - 1; i >= 0; --i) {
    const xcb_window_t w = ids[i];
    // A window can vanish after the list was read. Its queries then give null replies, and it is
    // skipped without spoiling the rest.
    Freed<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr));
    // Minimised windows stay in the list but are not on screen.
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    Freed<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    if (!geo) continue;
    // The geometry's own x and y are relative to the parent, often a frame added by the window
    // manager, so the window's corner is translated to the root instead.
    Freed<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
    if (!at) continue;

    Window win;
    win.frame = QRect(at->dst_x, at->dst_y, geo->width, geo->height);
    // WM_CLASS is two NUL-terminated texts: the instance, then the class.
    const QByteArray cls = property(c_, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // "term\0Term\0" splits into "term", "Term" and an empty tail, which is dropped.
    for (const QByteArray& part : cls.split('\0'))
      if (!part.isEmpty()) win.classNames.append(QString::fromLocal8Bit(part));
    // A window's first type is its own (the rest are fallbacks for older
    // window managers); a window that names none is an ordinary one.
    win.kind = WindowList::Kind::Ordinary;
    for (xcb_atom_t t : atoms(property(c_, w, windowType, XCB_ATOM_ATOM))) {
      if (t == typeNormal || t == typeDialog) {
        win.kind = WindowList::Kind::Ordinary;
      } else if (t == typeDesktop) {
        win.kind = WindowList::Kind::Desktop;
      } else {
        win.kind = WindowList::Kind::Other;
      }
      break;
    }
    out.append(win);
  }
  return out;
}
