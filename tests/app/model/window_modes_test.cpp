// Window modes over the fake core, offscreen (where no tray exists): the
// stored mode at start, switching, the main window's flags and visibility,
// the mode menu's items, the tray item's label and the badge's showing.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "platform/tray.h"
#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/mini_badge.h"
#include "views/window_mode_menu.h"

namespace {

using Mode = CoreModel::WindowMode;

// A base fixture supplies the fake core and a model that is not yet started, so each test chooses
// what is stored before calling start(). The badge and the tray are reached through shared()
// instead, so they do not belong to any one model, and a badge left showing would outlast the test
// that opened it.
struct WindowModes : ::testing::Test, viewtest::ModelFixture {
  // The stored mode has to go in before model->start(), which is when the model takes it up.
  // Clearing the calls afterwards leaves fake.calls() with only what the test itself causes, so
  // tests can compare the whole list. Null stores nothing, while an empty string would be stored
  // as a value.
  void start(const char* stored = nullptr) {
    if (stored) fake.setSettingValue("window_mode", stored);
    ASSERT_EQ(model->start(), 1);
    fake.clearCalls();
  }
  // Lists the menu as the user would see it: hidden actions are skipped and " *" marks the checked
  // one. An index into this list therefore need not match the same index in menu.actions().
  QStringList items(QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions())
      if (a->isVisible()) out << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
    return out;
  }
};

// The match is case-sensitive and nothing is trimmed: "Top" and " top" both fall back to normal,
// as do an empty and an unknown word.
TEST_F(WindowModes, TheStoredModeCountsOnlyWhenSpelledExactly) {
  struct Case {
    const char* stored;
    Mode mode;
  };
  for (const Case& c : {Case{"top", Mode::top}, Case{"mini", Mode::mini}, Case{"normal", Mode::normal},
                        Case{"Top", Mode::normal}, Case{" top", Mode::normal}, Case{"", Mode::normal},
                        Case{"floating", Mode::normal}}) {
    SCOPED_TRACE(c.stored);
    fake.setSettingValue("window_mode", c.stored);
    fake.clearCalls();
    // Every case gets a model and data folder of its own, since the mode is read at start; the
    // fixture's own model stays unstarted here.
    QTemporaryDir dir;
    CoreModel m(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path()}, dir.path());
    ASSERT_EQ(m.start(), 1);
    EXPECT_EQ(m.windowMode(), c.mode);
    // The text stops before the value, so a write of any mode would match. A misspelled mode must
    // stay in the store as it was.
    EXPECT_FALSE(fake.called("set_setting(\"window_mode\"")) << "reading the mode writes nothing";
    m.shutdown();
  }
}

TEST_F(WindowModes, WithoutATrayAStoredTrayModeOpensTheWindowAndIsKept) {
  // Precondition for the rest: with a tray at hand the stored mode could be honoured and the
  // expectations below would not apply.
  ASSERT_FALSE(MenuBarExtra::available());
  start("menubar");
  EXPECT_EQ(model->windowMode(), Mode::normal);
  EXPECT_EQ(fake.settingValue("window_mode"), "menubar") << "kept for a run with a tray";
  EXPECT_FALSE(MenuBarExtra::shared().present());
  QMainWindow w;
  model->mainWindowFound(&w);
  EXPECT_TRUE(w.isVisible());
  // Only a window about to be hidden is made transparent when found; here it must be opaque at
  // once.
  EXPECT_EQ(w.windowOpacity(), 1.0);
  const QList<Mode> offered = model->offeredWindowModes();
  EXPECT_EQ(offered, (QList<Mode>{Mode::normal, Mode::top, Mode::mini}));
}

TEST_F(WindowModes, TheMenuOffersTheModesAndSwitchesOnlyToAnother) {
  start();
  QMenu menu;
  WindowModeMenu::addTo(menu, *model);
  EXPECT_EQ(items(menu), (QStringList{QStringLiteral("Window *"), QStringLiteral("Float on Top"),
                                      QStringLiteral("Mini Badge")}))
      << "no tray here: the tray mode is not offered";
  for (QAction* a : menu.actions()) EXPECT_TRUE(a->shortcut().isEmpty());
  // This relies on start() having emptied the call list: even storing the same mode again would
  // show up as a call.
  menu.actions().at(0)->trigger();
  EXPECT_TRUE(fake.calls().empty()) << "the checked item changes nothing";
  menu.actions().at(1)->trigger();
  EXPECT_EQ(model->windowMode(), Mode::top);
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"set_setting(\"window_mode\",\"top\")"});
  EXPECT_EQ(items(menu), (QStringList{QStringLiteral("Window"), QStringLiteral("Float on Top *"),
                                      QStringLiteral("Mini Badge")}));
  // Set some other way, the tray mode shows as the one in force.
  model->setWindowMode(Mode::menubar);
  // Index 2 held "Mini Badge" in the lists above. The tray item now takes that place, in a menu
  // that was not built again.
  EXPECT_EQ(items(menu).at(2), QStringLiteral("Menu Bar *"));
  model->setWindowMode(Mode::normal);
}

TEST_F(WindowModes, SettingAModeStoresItEveryTimeAndSignalsOnlyAChange) {
  start();
  QSignalSpy changed(model.get(), &CoreModel::windowModeChanged);
  // Three calls follow from a start in normal: normal, top, top. All three are stored, giving one
  // write of normal and two of top, but only the step from normal to top signals.
  model->setWindowMode(Mode::normal);
  model->setWindowMode(Mode::top);
  model->setWindowMode(Mode::top);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(fake.countCalls("set_setting(\"window_mode\",\"normal\")"), 1);
  EXPECT_EQ(fake.countCalls("set_setting(\"window_mode\",\"top\")"), 2);
  model->setWindowMode(Mode::normal);
}

TEST_F(WindowModes, EachModeSetsUpTheMainWindow) {
  start();
  QMainWindow w;
  model->mainWindowFound(&w);
  // onTop is compared only for modes that show the window, so its value for mini and menubar plays
  // no part.
  struct Case {
    Mode mode;
    bool visible;
    bool onTop;
  };
  // From top back to normal too: the window is back at the normal level.
  for (const Case& c : {Case{Mode::top, true, true}, Case{Mode::normal, true, false}, Case{Mode::mini, false, false},
                        Case{Mode::top, true, true}, Case{Mode::menubar, false, true},
                        Case{Mode::normal, true, false}}) {
    SCOPED_TRACE(CoreModel::windowModeRaw(c.mode).toStdString());
    model->setWindowMode(c.mode);
    // QWidget::setWindowFlags hides a shown window, so going between normal and top must end with
    // the window shown again.
    EXPECT_EQ(w.isVisible(), c.visible);
    if (c.visible) {
      EXPECT_EQ(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
    }
    // The panel may not exist before the first switch to mini; a null panel counts as not visible.
    EXPECT_EQ(MiniBadge::shared().panel() && MiniBadge::shared().panel()->isVisible(), c.mode == Mode::mini);
  }
}

TEST_F(WindowModes, AWindowFoundInTheBadgeModeIsHiddenAfterAMomentUnseen) {
  start("mini");
  QMainWindow w;
  model->mainWindowFound(&w);
  w.show();  // as the shell does right after
  // The window is made transparent when found, so the show() that follows does not flash it on
  // screen before the delayed hide.
  EXPECT_EQ(w.windowOpacity(), 0.0);
  EXPECT_TRUE(apptest::waitFor([&] { return !w.isVisible(); }, 2000));
  // Opacity must come back once the window is hidden, or a later switch to a visible mode would
  // show an invisible window.
  EXPECT_EQ(w.windowOpacity(), 1.0);
  EXPECT_EQ(model->mainWindow(), &w);
  // Finding the same window again changes nothing.
  w.show();
  model->mainWindowFound(&w);
  // Waits past the hiding delay, so a second hide started by the repeated find would have struck
  // by now.
  apptest::spin(CoreModel::kHideFoundWindowMs + 100);
  EXPECT_TRUE(w.isVisible());
  w.hide();
}

TEST_F(WindowModes, ChangingToTheWindowWithinTheMomentKeepsItVisibleAndOpaque) {
  start("mini");
  QMainWindow w;
  model->mainWindowFound(&w);
  w.show();
  model->setWindowMode(Mode::normal);
  // The hide from the badge mode was still pending at the switch. Waiting beyond its delay shows
  // that it no longer takes effect.
  apptest::spin(CoreModel::kHideFoundWindowMs + 150);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowOpacity(), 1.0);
}

TEST_F(WindowModes, TheBadgeComesBackWhereItWas) {
  start();
  model->setWindowMode(Mode::mini);
  BadgePanel* panel = MiniBadge::shared().panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
  // Stands in for the user dragging the badge away from where it was first placed.
  panel->move(panel->pos() + QPoint(40, 30));
  const QPoint moved = panel->pos();
  model->setWindowMode(Mode::normal);
  EXPECT_FALSE(panel->isVisible());
  model->setWindowMode(Mode::mini);
  EXPECT_EQ(MiniBadge::shared().panel(), panel) << "the same panel, not a new one";
  EXPECT_EQ(panel->pos(), moved) << "not placed anew";
  model->setWindowMode(Mode::normal);
}

TEST_F(WindowModes, ModelGoingTakesTheBadgeAndItsPopoverDown) {
  start();
  signedIn();
  model->setWindowMode(Mode::mini);
  MiniBadge::shared().toggle();
  ASSERT_NE(MiniBadge::shared().popover(), nullptr);
  EXPECT_TRUE(MiniBadge::shared().popover()->isVisible());
  // The shared badge outlives the model, so it must let go of its pointer as the model is
  // destroyed. The popover goes entirely, while the panel object remains and is only hidden.
  model.reset();
  EXPECT_EQ(MiniBadge::shared().popover(), nullptr);
  EXPECT_FALSE(MiniBadge::shared().panel()->isVisible());
  EXPECT_EQ(MiniBadge::shared().model(), nullptr);
  MiniBadge::shared().toggle();  // nothing to open for
  EXPECT_EQ(MiniBadge::shared().popover(), nullptr);
}

TEST_F(WindowModes, TheTrayLabelShowsTheCountAndTheState) {
  start();
  // Fixed colours keep the image comparisons independent of the desktop's theme.
  QPalette pal;
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Highlight, QColor(0x30, 0x7a, 0xe0));
  signedIn();
  const QImage plain = MenuBarLabel::render(*model, 32, pal);
  EXPECT_EQ(MenuBarLabel::toolTip(*model), QStringLiteral("Ovalis\nNo requests\nConnected"));

  model->showRequests({RequestItem{}});
  QList<RequestItem> three;
  for (qint64 id : {1, 2, 3}) {
    RequestItem r;
    r.id = id;
    three.append(r);
  }
  model->showRequests(three);
  EXPECT_TRUE(model->unseen());
  // With the pulse off, the image differs from the plain one by the count alone; turning it on
  // then tests the colour separately.
  model->setPulseOn(false);
  const QImage counted = MenuBarLabel::render(*model, 32, pal);
  EXPECT_NE(counted, plain) << "the count is painted in";
  model->setPulseOn(true);
  const QImage colored = MenuBarLabel::render(*model, 32, pal);
  EXPECT_NE(colored, counted);
  EXPECT_EQ(MenuBarLabel::toolTip(*model), QStringLiteral("Ovalis\n3 requests, new ones unseen\nConnected"));
  model->setUnseen(false);

  AppState s = model->state();
  s.connected = false;
  model->setState(s);
  EXPECT_NE(MenuBarLabel::render(*model, 32, pal), counted) << "the warning sign while not connected";
  EXPECT_EQ(MenuBarLabel::toolTip(*model), QStringLiteral("Ovalis\n3 requests\nNot connected"));
  s.problem = QStringLiteral("taken_over");
  model->setState(s);
  // A named problem replaces the plain "Not connected" as the tooltip's last line.
  EXPECT_TRUE(MenuBarLabel::toolTip(*model).endsWith(QStringLiteral("Signed in on another computer")));

  // Many requests still fit the icon, with digit grouping in the tooltip.
  QList<RequestItem> many;
  for (qint64 id = 1; id <= 1200; ++id) {
    RequestItem r;
    // The ids run from 11 to 1210, clear of the 1 to 3 used before.
    r.id = id + 10;
    many.append(r);
  }
  model->showRequests(many);
  model->setUnseen(false);
  EXPECT_TRUE(MenuBarLabel::toolTip(*model).contains(QStringLiteral("1,200 requests")));

  // For looking at: the icon plain, with a count, coloured, and offline.
  const QString dir = viewtest::screenshotsDir();
  s = model->state();
  s.problem.clear();
  s.connected = true;
  model->setState(s);
  model->showRequests({});
  MenuBarLabel::render(*model, 64, pal).save(dir + QStringLiteral("/tray_icon_plain.png"));
  model->showRequests(three);
  model->setUnseen(false);
  MenuBarLabel::render(*model, 64, pal).save(dir + QStringLiteral("/tray_icon_count.png"));
  // Unseen requests and the pulse together give the coloured icon, as in the comparison above.
  model->setUnseen(true);
  model->setPulseOn(true);
  MenuBarLabel::render(*model, 64, pal).save(dir + QStringLiteral("/tray_icon_pulse.png"));
  model->setUnseen(false);
}

}  // namespace
