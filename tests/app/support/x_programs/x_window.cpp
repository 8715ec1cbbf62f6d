// A window of another program, for tests under a private X server: placed
// where asked, with a given WM_CLASS and window type, and optionally taking
// drops of file addresses, which it prints.
//   x_window --class NAME [--type normal|dialog|dock|desktop|toolbar]
//            [--place X,Y,W,H] [--accept-drops]
// Prints "ready 0x<window>" once mapped and "drop <action> <url>..." per drop.
#include <xcb/xcb.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>

namespace {

class Target : public QWidget {
 public:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    QByteArray line = "drop " + QByteArray::number(int(e->dropAction()));
    for (const QUrl& u : e->mimeData()->urls()) line += ' ' + u.toEncoded();
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
    e->acceptProposedAction();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color);
  }
  QColor color{0x4a, 0x6f, 0x8a};
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  QByteArray cls = "x_window", type = "normal";
  QRect geometry(100, 100, 300, 200);
  bool drops = false;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a = argv[i];
    if (a == "--class" && i + 1 < argc) cls = argv[++i];
    else if (a == "--type" && i + 1 < argc) type = argv[++i];
    else if (a == "--place" && i + 1 < argc) {
      const QList<QByteArray> g = QByteArray(argv[++i]).split(',');
      if (g.size() == 4) geometry = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
    } else if (a == "--accept-drops") drops = true;
  }
  // The instance part of WM_CLASS.
  qputenv("RESOURCE_NAME", cls);
  QApplication app(argc, argv);
  Target w;
  w.setWindowTitle(QString::fromLatin1(cls));
  w.setAcceptDrops(drops);
  w.setGeometry(geometry);
  if (type != "normal") w.color = QColor(0x8a, 0x6f, 0x4a);
  w.winId();

  auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11->connection();
  const QByteArray typeName = "_NET_WM_WINDOW_TYPE_" + type.toUpper();
  const xcb_atom_t t = atom(c, typeName.constData());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w.winId()),
                      atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &t);
  // Both parts of WM_CLASS name the program asked for.
  const QByteArray wmClass = cls + '\0' + cls + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w.winId()), XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(wmClass.size()), wmClass.constData());
  xcb_flush(c);
  w.show();

  QTimer ready;
  ready.setInterval(20);
  QObject::connect(&ready, &QTimer::timeout, [&] {
    if (!w.windowHandle() || !w.windowHandle()->isExposed()) return;
    ready.stop();
    std::printf("ready 0x%llx\n", static_cast<unsigned long long>(w.winId()));
    std::fflush(stdout);
  });
  ready.start();
  return app.exec();
}
