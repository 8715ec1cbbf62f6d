// The mini badge offscreen: its placing rules as tables over one and two
// screens, the stored place, fitting to the pill, the pop-over's side, and
// the pill's texts, colours and glow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/mini_badge.h"
#include "views/view_style.h"

namespace {

using Screen = MiniBadge::Screen;

// One screen 1440 × 900 with a 32-pixel panel along its top.
const Screen kMain{QRect(0, 0, 1440, 900), QRect(0, 32, 1440, 868)};
// A second screen to the right of it, a little lower, with no panel.
const Screen kRight{QRect(1440, 100, 1280, 800), QRect(1440, 100, 1280, 800)};
// And one to the left of the main one, where places are negative.
const Screen kLeft{QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024)};

// The expected places below follow from this size: flush right on the main screen is 1440 - 200 =
// 1240, flush at the bottom 900 - 34 = 866.
const QSize kBadge{200, 34};

// The badge's centre decides which screen's free area counts. A badge that sticks out of that area
// is pulled back in, and an edge less than 20 pixels from the area's edge is moved onto it.
TEST(MiniBadgePlacing, SettlingSnapsToNearEdgesAndKeepsTheBadgeOnItsScreen) {
  struct Case {
    const char* what;
    QPoint origin;
    QSize size;
    QList<Screen> screens;
    std::optional<QPoint> settled;
  };
  // The limit is exclusive: 19 snaps and 20 stays. Across the seam at 1440, a badge at 1300 has
  // its centre at 1400 and goes back to 1240, while one at 1400 has it at 1500 and moves on to
  // 1440. A badge too large for the area keeps its right or top edge inside and runs over on the
  // other side, as with 1440 - 1600 = -160.
  const Case cases[] = {
      {"in the open: stays", {400, 300}, kBadge, {kMain}, QPoint(400, 300)},
      {"right edge 15 from the edge: flush", {1440 - 15 - 200, 300}, kBadge, {kMain}, QPoint(1240, 300)},
      {"right edge 25 from the edge: stays", {1440 - 25 - 200, 300}, kBadge, {kMain}, QPoint(1215, 300)},
      {"left edge 19 in: flush", {19, 300}, kBadge, {kMain}, QPoint(0, 300)},
      {"left edge 20 in: stays", {20, 300}, kBadge, {kMain}, QPoint(20, 300)},
      {"near the top of the free area: under the panel", {400, 32 + 12}, kBadge, {kMain}, QPoint(400, 32)},
      {"near the bottom: flush", {400, 900 - 34 - 10}, kBadge, {kMain}, QPoint(400, 866)},
      {"in a corner: both edges", {1440 - 210, 900 - 40}, kBadge, {kMain}, QPoint(1240, 866)},
      {"partly off the right: pulled back", {1400, 300}, kBadge, {kMain}, QPoint(1240, 300)},
      {"partly off the top, over the panel: below it", {400, 5}, kBadge, {kMain}, QPoint(400, 32)},
      {"wider than the screen: right edge on the right edge", {100, 300}, QSize(1600, 34), {kMain},
       QPoint(1440 - 1600, 300)},
      {"taller than the free area: top edge on the top edge", {100, 300}, QSize(200, 1000), {kMain},
       QPoint(100, 32)},
      {"centre on the second screen: its edges", {1440 + 1280 - 210, 150}, kBadge, {kMain, kRight},
       QPoint(1440 + 1280 - 200, 150)},
      {"near the second screen's top", {2000, 110}, kBadge, {kMain, kRight}, QPoint(2000, 100)},
      {"across the seam, centre on the main one", {1300, 400}, kBadge, {kMain, kRight}, QPoint(1240, 400)},
      {"across the seam, centre on the second", {1400, 400}, kBadge, {kMain, kRight}, QPoint(1440, 400)},
      {"on the main screen beside the second: the main's edges", {1000, 60}, kBadge, {kMain, kRight},
       QPoint(1000, 60)},
      {"centre on no screen: the primary's free area", {3000, 2000}, kBadge, {kMain, kRight}, QPoint(1240, 866)},
      {"on a screen left of the main one", {-1270, 500}, kBadge, {kMain, kLeft}, QPoint(-1280, 500)},
      {"no screen at all", {10, 10}, kBadge, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MiniBadge::settled(QRect(c.origin, c.size), c.screens), c.settled);
  }
}

TEST(MiniBadgePlacing, TheFirstPlaceIsTheStoredOneWhileItIsOnAScreen) {
  struct Case {
    const char* what;
    std::optional<QPoint> stored;
    QList<Screen> screens;
    std::optional<QPoint> placed;
  };
  // 20 pixels in from the left and from the top of the free area, which begins under the panel at
  // 32.
  const QPoint corner(20, 32 + 20);
  // The probe point lies 10 pixels right of and 10 above the badge's lower left corner. For x 1429
  // it is at 1439, the screen's last column; for x 1430 it is at 1440 and off. In the panel row
  // the badge's y is 7, so the probe is at 7 + 34 - 10 = 31, one above the free area. A stored
  // place that fails falls back to the corner; one that passes is used as it is.
  const Case cases[] = {
      {"nothing stored: inside the top-left corner", std::nullopt, {kMain}, corner},
      {"stored on the main screen", QPoint(700, 500), {kMain}, QPoint(700, 500)},
      {"stored on the second screen", QPoint(2000, 600), {kMain, kRight}, QPoint(2000, 600)},
      {"stored at a negative x on a screen to the left", QPoint(-900, 300), {kMain, kLeft}, QPoint(-900, 300)},
      {"that screen is gone", QPoint(-900, 300), {kMain}, corner},
      {"second screen gone", QPoint(2000, 600), {kMain}, corner},
      {"only the corner's probe point counts: just on", QPoint(1440 - 11, 500), {kMain}, QPoint(1429, 500)},
      {"probe point just off the right", QPoint(1440 - 10, 500), {kMain}, corner},
      {"probe point in the panel, above the free area", QPoint(100, 32 - 34 + 10 - 1), {kMain}, corner},
      {"no screens", QPoint(5, 5), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MiniBadge::placed(c.stored, kBadge, c.screens), c.placed);
  }
}

TEST(MiniBadgePlacing, OnlyNumbersMakeAStoredPlace) {
  struct Case {
    const char* x;
    const char* y;
    std::optional<QPoint> place;
  };
  // Fractions are cut towards zero, so 12.7 gives 12 and -0.5 gives 0. Both parts have to be
  // numbers from end to end. \"nan\" and \"inf\" can be parsed as floating-point values, so they
  // have to be refused separately: neither converts to a pixel.
  const Case cases[] = {
      {"12", "340", QPoint(12, 340)}, {"-300", "40", QPoint(-300, 40)}, {"12.7", "-0.5", QPoint(12, 0)},
      {"", "40", std::nullopt},      {"12", "", std::nullopt},         {"abc", "40", std::nullopt},
      {"12px", "40", std::nullopt},  {"nan", "40", std::nullopt},      {"inf", "40", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + "," + c.y);
    EXPECT_EQ(MiniBadge::storedPlace(QString::fromLatin1(c.x), QString::fromLatin1(c.y)), c.place);
  }
}

TEST(MiniBadgePlacing, FittingKeepsTheLowerLeftCornerOrTheRightEdgeAgainstTheScreen) {
  const QRect v = kMain.available;
  struct Case {
    const char* what;
    QRect frame;
    QSize want;
    QRect fitted;
  };
  // Growing by 20 keeps x at 100 in the open, but a badge whose right edge is at 1440 keeps that
  // edge and moves to 1220. Six pixels more height move the top from 300 to 294, and the bottom
  // stays at 334. A wanted width of 0 leaves the frame alone.
  const Case cases[] = {
      {"grows to the right", QRect(100, 300, 200, 34), QSize(220, 34), QRect(100, 300, 220, 34)},
      {"against the right edge: grows to the left", QRect(1240, 300, 200, 34), QSize(220, 34),
       QRect(1220, 300, 220, 34)},
      {"taller: the bottom edge stays", QRect(100, 300, 200, 34), QSize(200, 40), QRect(100, 294, 200, 40)},
      {"same size: unchanged", QRect(100, 300, 200, 34), QSize(200, 34), QRect(100, 300, 200, 34)},
      {"nothing to fit to: unchanged", QRect(100, 300, 200, 34), QSize(0, 34), QRect(100, 300, 200, 34)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MiniBadge::fitted(c.frame, c.want, v), c.fitted);
  }
}

TEST(MiniBadgePlacing, ThePopoverOpensBelowTheBadgeUnlessThereIsNoRoom) {
  const QRect v = kMain.available;
  // Centred on the badge: 600 + 100 - 230 = 470, with the top at the badge's lower edge, 52 + 34 =
  // 86. A badge at 866 ends at the bottom of the screen, so the pop-over goes above it, at 866 -
  // 640 = 226.
  EXPECT_EQ(MiniBadge::popoverGeometry(QRect(600, 52, 200, 34), v), QRect(470, 86, 460, 640));
  EXPECT_EQ(MiniBadge::popoverGeometry(QRect(600, 866, 200, 34), v), QRect(470, 226, 460, 640));
  // At the left edge it stays on the screen.
  EXPECT_EQ(MiniBadge::popoverGeometry(QRect(0, 52, 200, 34), v), QRect(0, 86, 460, 640));
}

struct BadgeViewTest : ::testing::Test, viewtest::ModelFixture {
  // Holds a plain pointer to the model. As a member of the derived struct it is destroyed first,
  // while the model still exists.
  BadgeView view;
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test sees a model that did
    // not start.
    ASSERT_EQ(model->start(), 1);
    signedIn();
    view.setModel(model.get());
  }
  QueueState waiting(int n) {
    QueueState q;
    for (int i = 0; i < n; ++i) {
      QueueItem it;
      it.id = 100 + i;
      q.waiting.append(it);
    }
    return q;
  }
  QList<RequestItem> requests(int n) {
    QList<RequestItem> out;
    for (int i = 0; i < n; ++i) {
      RequestItem r;
      r.id = i + 1;
      out.append(r);
    }
    return out;
  }
};

TEST_F(BadgeViewTest, ShowsTheCountsAndTheConnection) {
  model->setRequests(requests(3));
  model->setQueue(waiting(2));
  EXPECT_EQ(view.requestsText(), QStringLiteral("Requests 3"));
  EXPECT_EQ(view.queueText(), QStringLiteral("Queue 2"));
  EXPECT_EQ(view.toolTip(), QStringLiteral("Ovalis"));
  EXPECT_EQ(view.dot(), ViewStyle::green(view.palette()));
  AppState s = model->state();
  s.connected = false;
  model->setState(s);
  EXPECT_EQ(view.dot(), ViewStyle::orange(view.palette()));
  EXPECT_EQ(view.toolTip(), QStringLiteral("Not connected"));
  // connected is still false in this state, so the problem outranks the lost connection in both
  // the dot and the tool tip.
  s.problem = QStringLiteral("taken_over");
  model->setState(s);
  EXPECT_EQ(view.dot(), ViewStyle::yellow(view.palette()));
  EXPECT_EQ(view.toolTip(), QStringLiteral("Signed in on another computer"));
}

TEST_F(BadgeViewTest, TheQueueOffAndANewDigitChangeTheWidth) {
  model->setRequests(requests(9));
  model->setQueue(waiting(1));
  // Each comparison changes one thing: first the queue part goes, then 9 becomes 10. The widths
  // are therefore measured again in between.
  const int withQueue = view.sizeHint().width();
  model->setQueueOn(false);
  EXPECT_TRUE(view.queueText().isEmpty());
  EXPECT_LT(view.sizeHint().width(), withQueue);
  const int nine = view.sizeHint().width();
  model->setRequests(requests(10));
  EXPECT_GT(view.sizeHint().width(), nine);
  model->setRequests(requests(0));
  const int zero = view.sizeHint().width();
  model->setRequests(requests(1));
  EXPECT_EQ(view.sizeHint().width(), zero) << "same number of digits, same width";
  model->setQueueOn(true);
}

TEST_F(BadgeViewTest, GlowsWhileRequestsAreUnseen) {
  EXPECT_EQ(view.glowTarget(), 0.0);
  model->setUnseen(true);
  EXPECT_EQ(view.glowTarget(), 0.55);
  // Both targets are set before the event loop runs, so the glow has hardly left 0 when it is sent
  // to 0.18. That is why it is expected between the two after 200 ms, not coming down from 0.55.
  model->setPulseOn(false);
  EXPECT_EQ(view.glowTarget(), 0.18);
  // The glow moves there over 0.8 s, not at once.
  apptest::spin(200);
  EXPECT_GT(view.glow(), 0.0);
  EXPECT_LT(view.glow(), 0.18);
  // The glow is a floating-point value, so it is compared with a small tolerance, and the wait
  // ends as soon as it arrives.
  EXPECT_TRUE(apptest::waitFor([&] { return std::abs(view.glow() - 0.18) < 1e-6; }, 2000));
  model->setUnseen(false);
  EXPECT_EQ(view.glowTarget(), 0.0);
}

TEST_F(BadgeViewTest, AClickIsAClickAndAMoveOfThreeIsADrag) {
  view.resize(view.sizeHint());
  view.show();
  QSignalSpy clicks(&view, &BadgeView::clicked), moves(&view, &BadgeView::dragMoved),
      ends(&view, &BadgeView::dragEnded);
  const QPoint at(40, 17);
  QTest::mousePress(&view, Qt::LeftButton, {}, at);
  // The move is built by hand so that it carries the held left button and a global position
  // matching the local one.
  QMouseEvent nudge(QEvent::MouseMove, at + QPoint(2, 0), view.mapToGlobal(at + QPoint(2, 0)), Qt::NoButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(&view, &nudge);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(2, 0));
  // Two pixels are still a click and report no movement.
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(moves.count(), 0);
  QTest::mousePress(&view, Qt::LeftButton, {}, at);
  QMouseEvent far(QEvent::MouseMove, at + QPoint(3, 0), view.mapToGlobal(at + QPoint(3, 0)), Qt::NoButton,
                  Qt::LeftButton, {});
  QApplication::sendEvent(&view, &far);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(3, 0));
  // The spies keep counting, so 1 is the click from before: a move of three pixels gives one move
  // and one end, and no click on release.
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(ends.count(), 1);
}

TEST_F(BadgeViewTest, Screenshots) {
  const QString dir = viewtest::screenshotsDir();
  model->setRequests(requests(3));
  model->setQueue(waiting(2));
  // The view is not in a layout, so it has to be given its size by hand. The wanted size follows
  // the texts, which is why this is done again once the queue is off.
  view.resize(view.sizeHint());
  view.grab().save(dir + QStringLiteral("/badge_pill.png"));
  model->setUnseen(true);
  // The target is 0.55, so this takes the picture near full glow without waiting for the very end
  // of the fade.
  EXPECT_TRUE(apptest::waitFor([&] { return view.glow() > 0.5; }, 2000));
  view.grab().save(dir + QStringLiteral("/badge_pill_unseen.png"));
  model->setUnseen(false);
  model->setQueueOn(false);
  AppState s = model->state();
  s.connected = false;
  model->setState(s);
  view.resize(view.sizeHint());
  view.grab().save(dir + QStringLiteral("/badge_pill_offline_noqueue.png"));
  model->setQueueOn(true);
}

}  // namespace
