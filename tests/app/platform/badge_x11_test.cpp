// The mini badge on a real X server with openbox and two monitors: its
// window-manager states, dragging it with the pointer (snapping to an edge),
// its place kept across a restart, a stored place off every screen brought
// back, and the focus staying with the DJ software throughout.
#include <gtest/gtest.h>

#include "support/modes_stage.h"
#include "support/view_testkit.h"

namespace {

// The second monitor stands to the right of the first, so it covers x from 1024 to 1823. It is 600
// high against 768, which leaves a strip of 168 rows under it that belongs to no monitor.
XServer::Options twoMonitors() {
  XServer::Options o;
  o.size = QSize(1024, 768);
  o.monitors = 2;
  o.second = QSize(800, 600);
  return o;
}

// Members are destroyed in reverse order, so the app goes before the stage whose server it runs
// on. Keep `app` declared after `stage`.
struct BadgeX11 : ::testing::Test {
  ModesStage stage{twoMonitors()};
  std::unique_ptr<ModesApp> app;
  void SetUp() override {
    ASSERT_TRUE(stage.server.start()) << stage.server.error().toStdString();
    ASSERT_TRUE(stage.openDJ());
  }
  // Turns each "key=value" into its own "--setting" pair. The new app is built before the
  // assignment drops the old one, so a test that restarts calls app.reset() first; otherwise two
  // would run at once for a moment. A failed ASSERT in here leaves this helper, not the test that
  // called it.
  void launch(const QStringList& settings) {
    QStringList args;
    for (const QString& s : settings) args << QStringLiteral("--setting") << s;
    app = std::make_unique<ModesApp>(stage.server, stage.appArgs(args));
    ASSERT_FALSE(app->waitFor(QStringLiteral("ready"), 20000).isEmpty());
  }
  // Polls the app's report until the badge is visible and the main window is hidden. When 5
  // seconds pass without that, it returns the last report instead of failing, and the caller's own
  // checks have to notice.
  QMap<QString, QString> badgeShown() {
    QMap<QString, QString> r;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
      r = app->report();
      if (ModesApp::field(r.value(QStringLiteral("badge")), QStringLiteral("visible")) == QLatin1String("1") &&
          ModesApp::field(r.value(QStringLiteral("main")), QStringLiteral("visible")) == QLatin1String("0"))
        break;
      QThread::msleep(100);
    }
    return r;
  }
  // Presses on the badge and moves the pointer in steps to `to`.
  void drag(QPoint from, QPoint to) {
    stage.xdo({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
               QStringLiteral("mousedown"), QStringLiteral("1")});
    // A small first move starts the drag, as a hand does.
    stage.xdo({QStringLiteral("mousemove"), QString::number(from.x() + 4), QString::number(from.y())});
    QThread::msleep(40);
    // Multiplying before dividing makes the last step land exactly on `to`: at i = 8 the whole
    // difference has been added.
    for (int i = 1; i <= 8; ++i) {
      const QPoint p = from + (to - from) * i / 8;
      stage.xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
      QThread::msleep(40);
    }
    stage.xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
  }
};

TEST_F(BadgeX11, DraggedItSnapsStaysOnTopTakesNoFocusAndComesBackAfterARestart) {
  launch({QStringLiteral("window_mode=mini")});
  QMap<QString, QString> r = badgeShown();
  QString badge = r.value(QStringLiteral("badge"));
  const QRect first = ModesApp::geom(badge);
  // Nothing stored: 20 inside the top-left corner of the primary monitor.
  EXPECT_EQ(first.topLeft(), QPoint(20, 20)) << badge.toStdString();
  EXPECT_EQ(r.value(QStringLiteral("mini_x")), QLatin1String("20"));
  EXPECT_EQ(r.value(QStringLiteral("mini_y")), QLatin1String("20"));
  const QString id = ModesApp::field(badge, QStringLiteral("id"));
  // The window manager sets these properties in its own time, so they are polled. The desktop
  // number is the sign to stop: 4294967295 is the value that puts a window on all desktops.
  QString states;
  QDeadlineTimer deadline(3000);
  while (!deadline.hasExpired()) {
    states = stage.xprop(id, {QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP"),
                              QStringLiteral("WM_HINTS")});
    if (states.contains(QLatin1String("4294967295"))) break;
    QThread::msleep(100);
  }
  EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << states.toStdString();
  EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))) << states.toStdString();
  // With this hint at False, the window asks the window manager not to give it the keyboard focus.
  EXPECT_TRUE(states.contains(QLatin1String("Client accepts input or input focus: False"))) << states.toStdString();

  // The DJ software keeps the focus while the badge shows and is dragged.
  ASSERT_TRUE(stage.activateDJ());
  // Onto the right monitor, ending 12 pixels short of its right edge.
  const QPoint grab = first.topLeft() + QPoint(30, first.height() / 2);
  const int rightEdge = 1024 + 800;
  // The pointer holds the badge 30 pixels in from its left edge, so the 30 is added back here. For
  // a badge 200 wide the pointer ends at 1824 - 12 - 200 + 30 = 1642, which puts the badge at 1612
  // to 1812, 12 short of 1824.
  const QPoint target(rightEdge - 12 - first.width() + 30, 300);
  drag(grab, target);
  // The place is read after the app says it has settled, since a report taken earlier could still
  // show the badge before it snapped.
  const QString settled = app->waitFor(QStringLiteral("settled "), 5000);
  ASSERT_FALSE(settled.isEmpty());
  r = app->report();
  badge = r.value(QStringLiteral("badge"));
  const QRect dropped = ModesApp::geom(badge);
  // QRect::right() is x + width - 1, so the edge is worked out from x and width.
  EXPECT_EQ(dropped.x() + dropped.width(), rightEdge) << "snapped flush to the right monitor's edge";
  EXPECT_EQ(r.value(QStringLiteral("mini_x")), QString::number(dropped.x()));
  EXPECT_EQ(r.value(QStringLiteral("mini_y")), QString::number(dropped.y()));
  EXPECT_TRUE(ModesStage::sameWindow(stage.activeWindow(), stage.djId)) << "the badge took no focus";
  stage.screenshot(viewtest::screenshotsDir() + QStringLiteral("/badge_x11_right_monitor.png"));
  // Copied out before the app goes, because the test itself hands these two values to the next
  // launch.
  const QString x = r.value(QStringLiteral("mini_x")), y = r.value(QStringLiteral("mini_y"));
  app.reset();

  // After a restart the stored place is used again.
  launch({QStringLiteral("window_mode=mini"), QStringLiteral("mini_x=") + x, QStringLiteral("mini_y=") + y});
  r = badgeShown();
  EXPECT_EQ(ModesApp::geom(r.value(QStringLiteral("badge"))).topLeft(), dropped.topLeft());
}

TEST_F(BadgeX11, AStoredPlaceOffEveryScreenIsBroughtBack) {
  // The stored place is kept as text so that a case can pass something that is no number.
  struct Case {
    const char* what;
    QString x, y;
    QPoint at;
  };
  // The right monitor is only 600 high: below it lies no screen.
  for (const Case& c : {Case{"below the right monitor", QStringLiteral("1500"), QStringLiteral("700"), {20, 20}},
                        Case{"far off", QStringLiteral("5000"), QStringLiteral("5000"), {20, 20}},
                        Case{"not numbers", QStringLiteral("left"), QStringLiteral("top"), {20, 20}},
                        Case{"on the right monitor", QStringLiteral("1500"), QStringLiteral("200"), {1500, 200}}}) {
    SCOPED_TRACE(c.what);
    // The place (1500, 700) lies inside the 1824 by 768 box around both monitors and yet on
    // neither, so checking against that box alone would wrongly accept it.
    launch({QStringLiteral("window_mode=mini"), QStringLiteral("mini_x=") + c.x, QStringLiteral("mini_y=") + c.y});
    const QMap<QString, QString> r = badgeShown();
    EXPECT_EQ(ModesApp::geom(r.value(QStringLiteral("badge"))).topLeft(), c.at);
    // The reported setting must follow the correction too: for the far-off case it reads 20, not
    // the 5000 passed in.
    EXPECT_EQ(r.value(QStringLiteral("mini_x")), QString::number(c.at.x()));
    app.reset();
  }
}

TEST_F(BadgeX11, ItsPopoverTakesTheFocusAndGivesItBack) {
  // This place is on the left monitor, with room below for the popover and far from the later
  // click at (40, 720).
  launch({QStringLiteral("window_mode=mini"), QStringLiteral("mini_x=600"), QStringLiteral("mini_y=60")});
  QMap<QString, QString> r = badgeShown();
  const QRect badge = ModesApp::geom(r.value(QStringLiteral("badge")));
  // The DJ software must be active before the click, as the window in front at that moment is the
  // one expected to get the focus back.
  ASSERT_TRUE(stage.activateDJ());
  stage.clickAt(badge.center());
  QString popover;
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    popover = app->report().value(QStringLiteral("popover"));
    if (ModesApp::field(popover, QStringLiteral("visible")) == QLatin1String("1")) break;
    QThread::msleep(100);
  }
  ASSERT_EQ(ModesApp::field(popover, QStringLiteral("visible")), QLatin1String("1"));
  // Below the badge.
  EXPECT_EQ(ModesApp::geom(popover).y(), badge.y() + badge.height());
  EXPECT_TRUE(stage.waitActive(ModesApp::field(popover, QStringLiteral("id"))));
  stage.screenshot(viewtest::screenshotsDir() + QStringLiteral("/badge_x11_popover.png"));
  // A click away from both the badge and the popover closes the popover, and the app reports the
  // hand-back once it is done.
  stage.clickAt(QPoint(40, 720));
  EXPECT_FALSE(app->waitFor(QStringLiteral("gaveback"), 5000).isEmpty());
  EXPECT_TRUE(stage.waitActive(stage.djId));
  r = app->report();
  EXPECT_NE(ModesApp::field(r.value(QStringLiteral("popover")), QStringLiteral("visible")), QLatin1String("1"));
}

}  // namespace

namespace {

TEST_F(BadgeX11, AMonitorThatGoesDoesNotTakeTheBadgeWithIt) {
  launch({QStringLiteral("window_mode=mini"), QStringLiteral("mini_x=1500"), QStringLiteral("mini_y=200")});
  QMap<QString, QString> r = badgeShown();
  ASSERT_EQ(ModesApp::geom(r.value(QStringLiteral("badge"))).topLeft(), QPoint(1500, 200));
  // Deleting the monitor leaves the X screen at its size, so x = 1500 is still a valid coordinate
  // and the badge moves only if the app moves it.
  ASSERT_TRUE(stage.server.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")}));
  QRect now;
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    now = ModesApp::geom(app->report().value(QStringLiteral("badge")));
    // True once the whole badge is left of x = 1024. A badge 200 wide would have to go from 1500
    // to 824.
    if (now.x() + now.width() <= 1024) break;
    QThread::msleep(100);
  }
  // Onto the remaining monitor, flush with its right edge.
  EXPECT_EQ(now.x() + now.width(), 1024);
  // The height 200 also exists on the remaining monitor, so the move changes x alone.
  EXPECT_EQ(now.y(), 200);
}

}  // namespace
