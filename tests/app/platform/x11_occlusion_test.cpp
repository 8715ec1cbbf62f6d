// Whether a window is hidden behind others, over real windows under a
// private X server with a window manager.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

#include "platform/x11_occlusion.h"
#include "support/app_testkit.h"
#include "support/x_clients.h"
#include "support/x_server.h"

namespace {

// Every step changes what lies over the same window, which spans x 100 to 400 and y 100 to 300.
TEST(X11Occlusion, OnlyWindowsInFrontThatLeaveNothingShowingHideIt) {
  XServer::Options o;
  o.windowManager = true;
  XServer server(o);
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  xcb_connection_t* c = xcb_connect(server.display().toLatin1().constData(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::vector<std::unique_ptr<XClient>> clients;
  // Returns the window id that follows the six characters of "ready ". It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  auto open = [&](const QString& cls, QRect r) {
    clients.push_back(std::make_unique<XClient>(
        server, testProgram(QStringLiteral("x_window")),
        QStringList{QStringLiteral("--class"), cls, QStringLiteral("--type"), QStringLiteral("normal"),
                    QStringLiteral("--place"),
                    QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())}));
    const QString ready = clients.back()->waitForLine(QStringLiteral("ready "));
    EXPECT_FALSE(ready.isEmpty()) << cls.toStdString();
    return ready.mid(6);
  };
  auto covered = [&](const QString& id) { return x11Covered(c, root, id.toUInt(nullptr, 16)); };
  // The answer is compared as an optional, so "not known" equals neither true nor false and the
  // wait goes on until the window manager has caught up.
  auto settlesTo = [&](const QString& id, bool want) {
    return apptest::waitFor([&] { return covered(id) == std::optional<bool>(want); }, 5000);
  };

  const QString ours = open(QStringLiteral("ovalis"), {100, 100, 300, 200});
  EXPECT_TRUE(settlesTo(ours, false)) << "alone on screen";
  EXPECT_EQ(x11Covered(c, root, 0x1234567u), std::nullopt) << "a window the manager does not list";

  // Reaches from x 50 to 270, so our window still shows from 270 to 400.
  open(QStringLiteral("left"), {50, 50, 220, 300});
  EXPECT_TRUE(settlesTo(ours, false)) << "half of it still shows";
  // Reaches from x 260 to 460. Neither window covers ours alone, but together they span 50 to 460
  // and the full height, so the answer must come from their union.
  const QString right = open(QStringLiteral("right"), {260, 60, 200, 300});
  EXPECT_TRUE(settlesTo(ours, true)) << "two windows together leave nothing";

  ASSERT_TRUE(server.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), right}));
  EXPECT_TRUE(settlesTo(ours, false)) << "a minimised window hides nothing";

  // Brought to the front, it is seen again whatever lay over it.
  open(QStringLiteral("big"), {0, 0, 600, 500});
  EXPECT_TRUE(settlesTo(ours, true));
  ASSERT_TRUE(server.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), ours}));
  EXPECT_TRUE(settlesTo(ours, false));

  clients.clear();
  xcb_disconnect(c);
}

}  // namespace
