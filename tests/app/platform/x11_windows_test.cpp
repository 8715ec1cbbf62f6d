// The file-manager-or-desktop decision over real windows, under a private X
// server with a window manager.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QThread>
#include <memory>

#include "model/drag_out.h"
#include "platform/x11_windows.h"
#include "support/app_testkit.h"
#include "support/x_clients.h"
#include "support/x_server.h"

namespace {

// One private X server with its connection, the window list under test and the client programs
// that own the windows.
struct Desk {
  XServer server;
  xcb_connection_t* c = nullptr;
  std::unique_ptr<X11Windows> windows;
  std::vector<std::unique_ptr<XClient>> clients;

  explicit Desk(XServer::Options o) : server(o) {}
  ~Desk() {
    clients.clear();
    // The connection stays null when the server itself did not start. One that failed to connect
    // is still an object that has to be released.
    if (c) xcb_disconnect(c);
  }
  bool start() {
    if (!server.start()) return false;
    c = xcb_connect(server.display().toLatin1().constData(), nullptr);
    // xcb_connect returns an object even on failure, so the error has to be asked for separately.
    if (xcb_connection_has_error(c)) return false;
    windows = std::make_unique<X11Windows>(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
    return true;
  }
  // Starts a window and waits until it is mapped and in the window list.
  QString open(const QString& cls, const QString& type, QRect r) {
    clients.push_back(std::make_unique<XClient>(
        server, testProgram(QStringLiteral("x_window")),
        QStringList{QStringLiteral("--class"), cls, QStringLiteral("--type"), type, QStringLiteral("--place"),
                    QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())}));
    const QString ready = clients.back()->waitForLine(QStringLiteral("ready "));
    EXPECT_FALSE(ready.isEmpty()) << cls.toStdString();
    // Being mapped is not enough, because the window manager updates its list on its own time. The
    // match is by class and size, so two windows that share both cannot be told apart here.
    const bool listed = apptest::waitFor(
        [&] {
          const auto list = windows->frontToBack();
          if (!list) return false;
          for (const auto& w : *list)
            if (w.classNames.contains(cls) && w.frame.size() == r.size()) return true;
          return false;
        },
        10000);
    EXPECT_TRUE(listed) << cls.toStdString();
    return ready.mid(6);
  }
  // The list is read afresh on each call, so a change in the stacking shows up at once, and the
  // point is first converted to the list's own coordinates.
  bool onFinder(QPoint p) { return DragOut::decideFinder(windows->frontToBack(), windows->toListPoint(p)); }
};

XServer::Options withWindowManager(int monitors = 1) {
  XServer::Options o;
  o.windowManager = true;
  o.monitors = monitors;
  return o;
}

}  // namespace

// Windows opened later lie in front of earlier ones, apart from the desktop window, which is
// opened last and still has to come out at the back.
TEST(X11Windows, TheFrontmostOrdinaryWindowUnderThePointDecides) {
  Desk d(withWindowManager());
  ASSERT_TRUE(d.start()) << d.server.error().toStdString();

  EXPECT_TRUE(d.onFinder({500, 400})) << "no window at all: the desktop";
  d.open(QStringLiteral("nautilus"), QStringLiteral("normal"), {100, 100, 400, 300});
  const QString dj = d.open(QStringLiteral("djsoftware"), QStringLiteral("normal"), {300, 250, 400, 300});
  d.open(QStringLiteral("plank"), QStringLiteral("dock"), {120, 120, 100, 60});       // over the file manager
  d.open(QStringLiteral("tint2"), QStringLiteral("dock"), {600, 450, 80, 60});        // over the DJ software
  d.open(QStringLiteral("palette"), QStringLiteral("utility"), {140, 300, 100, 40});  // a floating panel
  d.open(QStringLiteral("pcmanfm"), QStringLiteral("normal"), {750, 100, 200, 150});
  d.open(QStringLiteral("xfdesktop"), QStringLiteral("desktop"), {0, 0, 1024, 768});

  // The window list names each window's class and type as they were set.
  const auto list = d.windows->frontToBack();
  ASSERT_TRUE(list);
  int desktops = 0, others = 0;
  for (const auto& w : *list) {
    if (w.kind == WindowList::Kind::Desktop) ++desktops;
    if (w.kind == WindowList::Kind::Other) ++others;
  }
  EXPECT_EQ(desktops, 1);
  // These are the two docks and the utility palette; the three normal windows are of another kind
  // and are not counted.
  EXPECT_EQ(others, 3);
  EXPECT_EQ(list->back().kind, WindowList::Kind::Desktop) << "the desktop lies behind everything";

  // Points are picked where windows overlap. (350, 300) lies in both nautilus, x 100 to 500, and
  // the DJ window, x 300 to 700, and the front one wins. At (130, 130) the dock is passed over and
  // nautilus beneath it decides; at (620, 470) the dock is passed over too, but the DJ window lies
  // below.
  struct Case {
    const char* what;
    QPoint at;
    bool finder;
  } cases[] = {
      {"a file manager's window", {150, 200}, true},
      {"another file manager", {800, 150}, true},
      {"the DJ software in front of the file manager", {350, 300}, false},
      {"the DJ software alone", {650, 400}, false},
      {"a dock over the file manager", {130, 130}, true},
      {"a dock over the DJ software", {620, 470}, false},
      {"a floating panel over the file manager", {150, 310}, true},
      {"the desktop window", {900, 700}, true},
      {"the desktop's edge", {0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(d.onFinder(c.at), c.finder);
  }

  // A minimised window no longer hides the file manager behind it.
  ASSERT_TRUE(d.server.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), dj}));
  // The same point gave false in the table above. It is polled because minimising reaches the
  // window list with a delay.
  EXPECT_TRUE(apptest::waitFor([&] { return d.onFinder({350, 300}); }, 5000));
  EXPECT_TRUE(d.onFinder({650, 400})) << "nothing lies there but the desktop window";
}

TEST(X11Windows, TwoMonitorsShareTheRootCoordinates) {
  Desk d(withWindowManager(2));
  ASSERT_TRUE(d.start()) << d.server.error().toStdString();
  const auto monitors = d.server.run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
  ASSERT_TRUE(monitors);
  EXPECT_TRUE(monitors->startsWith(QLatin1String("Monitors: 2"))) << monitors->toStdString();

  // The right monitor is shorter than the left: a point near its top must
  // not be turned upside down by either monitor's height.
  d.open(QStringLiteral("Thunar"), QStringLiteral("normal"), {1100, 20, 300, 150});
  d.open(QStringLiteral("djsoftware"), QStringLiteral("normal"), {1450, 400, 300, 150});
  // It has the same size as the window before it, so it needs a class of its own; with the same
  // one, open() would find the earlier window and return too soon.
  d.open(QStringLiteral("djsoftware2"), QStringLiteral("normal"), {100, 600, 300, 150});
  struct Case {
    const char* what;
    QPoint at;
    bool finder;
  } cases[] = {
      {"file manager on the second monitor", {1200, 60}, true},
      {"DJ software on the second monitor", {1500, 450}, false},
      {"bare second monitor", {1300, 300}, true},
      {"DJ software low on the first monitor", {200, 700}, false},
      {"bare first monitor", {500, 100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(d.onFinder(c.at), c.finder);
  }
}

// A missing list differs from a list with no windows in it: the empty screen in the first test
// counts as the desktop, while here the answer must be false.
TEST(X11Windows, WithoutAWindowManagerThereIsNoList) {
  Desk d(XServer::Options{});
  ASSERT_TRUE(d.start()) << d.server.error().toStdString();
  EXPECT_FALSE(d.windows->frontToBack());
  EXPECT_FALSE(d.onFinder({10, 10})) << "an unreadable list counts as other software";
}
