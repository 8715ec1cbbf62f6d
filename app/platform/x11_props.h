// Small reads and writes of X properties over the application's own xcb
// connection (the one Qt opened), for the program's X11 layers.
#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace x11props {

// The application's connection and root window; null off X11.
struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  explicit operator bool() const { return c != nullptr; }
};

inline Display display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return {};
  xcb_connection_t* c = x11->connection();
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  if (!it.rem) return {};
  return {c, it.data->root};
}

// The X window a widget is on now: a change of flags can give the widget's
// window a new one, which the widget's own cached id does not follow.
inline xcb_window_t nativeId(const QWidget* w) {
  if (!w) return XCB_WINDOW_NONE;
  if (const QWindow* h = w->windowHandle(); h && h->handle()) return static_cast<xcb_window_t>(h->winId());
  return static_cast<xcb_window_t>(w->internalWinId());
}

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// A 32-bit property as its values; nothing when absent or of another form.
inline std::optional<std::vector<uint32_t>> values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                                   xcb_atom_t type) {
  if (prop == XCB_ATOM_NONE) return std::nullopt;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1024), nullptr);
  if (!r) return std::nullopt;
  std::optional<std::vector<uint32_t>> out;
  if (r->type == type && r->format == 32) {
    const int n = xcb_get_property_value_length(r) / 4;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    out = std::vector<uint32_t>(v, v + n);
  }
  std::free(r);
  return out;
}

inline std::optional<uint32_t> value(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  auto v = values(c, w, prop, type);
  if (!v || v->empty()) return std::nullopt;
  return v->front();
}

// A client message about `w` to the root window, as EWMH asks of clients
// that want the window manager to change something.
inline void tellWindowManager(const Display& d, xcb_window_t w, xcb_atom_t type, uint32_t d0, uint32_t d1 = 0,
                              uint32_t d2 = 0, uint32_t d3 = 0) {
  xcb_client_message_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = w;
  e.type = type;
  e.data.data32[0] = d0;
  e.data.data32[1] = d1;
  e.data.data32[2] = d2;
  e.data.data32[3] = d3;
  xcb_send_event(d.c, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(d.c);
}

inline bool windowExists(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool ok = r != nullptr;
  std::free(r);
  return ok;
}

}  // namespace x11props
