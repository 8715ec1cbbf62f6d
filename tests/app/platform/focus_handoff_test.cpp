// Taking the focus and giving it back, over a desktop layer that answers
// from the test: what is remembered, and when a hand-back is skipped.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <unistd.h>

#include "platform/focus_handoff.h"
#include "support/app_testkit.h"

namespace {

// Answers with whatever the test has set and records the activations in order. Both flags start as
// true, the state in which a hand-back goes through.
struct FakeWindows : ActiveWindows {
  std::optional<Window> front;
  bool alive = true;
  bool ours = true;
  QList<Window> activated;
  std::optional<Window> frontmost() override { return front; }
  bool exists(const Window&) override { return alive; }
  bool thisProgramActive() override { return ours; }
  void activate(const Window& w) override { activated.append(w); }
};

// The second number is the process id, by which a window of this program is told from others.
const ActiveWindows::Window kDJ{0x400001, 4242};
const ActiveWindows::Window kOther{0x500001, 5151};

struct Handoff : ::testing::Test {
  std::shared_ptr<FakeWindows> desk = std::make_shared<FakeWindows>();
  // The object is shared by the whole process, so what one test leaves in it reaches the next.
  FocusHandoff& h = FocusHandoff::shared();
  void SetUp() override { h.setWindows(desk); }
  void TearDown() override {
    // A hand-back still waiting gets to run against this test's desk before the desk is taken
    // away.
    apptest::spin(FocusHandoff::kGiveBackMs + 50);
    h.setWindows(nullptr);
  }
  void settle() { apptest::spin(FocusHandoff::kGiveBackMs + 100); }
};

TEST_F(Handoff, GivesTheFocusBackToTheProgramThatHadIt) {
  desk->front = kDJ;
  h.take(nullptr);
  EXPECT_EQ(h.previous(), kDJ);
  h.giveBack();
  // The activation comes after a delay of kGiveBackMs, so the list is still empty here.
  EXPECT_TRUE(desk->activated.isEmpty()) << "not at once";
  settle();
  EXPECT_EQ(desk->activated, QList<ActiveWindows::Window>{kDJ});
  EXPECT_FALSE(h.previous());
}

TEST_F(Handoff, TakingWhileThisProgramIsInFrontKeepsTheOlderOne) {
  desk->front = kDJ;
  h.take(nullptr);
  // A front window with our own process id is not remembered, so the DJ software's window stays
  // the one to return to.
  desk->front = ActiveWindows::Window{0x600001, qint64(::getpid())};
  h.take(nullptr);
  EXPECT_EQ(h.previous(), kDJ);
  // Nothing in front at all: nothing to go back to.
  desk->front.reset();
  h.take(nullptr);
  EXPECT_FALSE(h.previous());
  h.giveBack();
  settle();
  EXPECT_TRUE(desk->activated.isEmpty());
}

TEST_F(Handoff, SkipsTheHandBackWhenItNoLongerFits) {
  struct Case {
    const char* what;
    bool alive;
    bool ours;
    bool titled;
  };
  // Each case spoils one condition and leaves the other two fitting, so a skip can be traced to
  // that condition.
  for (const Case& c : {Case{"the program quit meanwhile", false, true, false},
                        Case{"the DJ went to another program", true, false, false},
                        Case{"a titled window of ours is open", true, true, true}}) {
    SCOPED_TRACE(c.what);
    desk->activated.clear();
    desk->front = kOther;
    // Taken while both flags are still true; they change afterwards, as they would between taking
    // and giving back.
    h.take(nullptr);
    desk->alive = c.alive;
    desk->ours = c.ours;
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Ovalis Settings"));
    if (c.titled) settings.show();
    h.giveBack();
    settle();
    EXPECT_TRUE(desk->activated.isEmpty());
    EXPECT_FALSE(h.previous()) << "used up either way";
    desk->alive = desk->ours = true;
  }
}

TEST_F(Handoff, TwoHandBacksCloseTogetherActivateOnce) {
  desk->front = kDJ;
  h.take(nullptr);
  h.giveBack();
  h.giveBack();
  settle();
  EXPECT_EQ(desk->activated.size(), 1);
}

TEST_F(Handoff, FramelessToolWindowsDoNotHoldTheFocus) {
  QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  tool.show();
  EXPECT_FALSE(FocusHandoff::titledWindowShown());
  QWidget titled;
  // No title text is set on either widget: the window flags make the difference, not the text.
  titled.show();
  EXPECT_TRUE(FocusHandoff::titledWindowShown());
}

TEST_F(Handoff, ADropDownTakesOnShowingAndGivesBackOnHiding) {
  desk->front = kDJ;
  QWidget dropdown(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  auto* watch = new DropDownFocus(&dropdown);
  EXPECT_FALSE(watch->shown());
  dropdown.show();
  EXPECT_TRUE(watch->shown());
  EXPECT_EQ(h.previous(), kDJ);
  dropdown.show();  // no change, no second take
  dropdown.hide();
  EXPECT_FALSE(watch->shown());
  settle();
  EXPECT_EQ(desk->activated, QList<ActiveWindows::Window>{kDJ});
  // Hiding what is already hidden starts no second hand-back, so the count stays at 1.
  dropdown.hide();
  settle();
  EXPECT_EQ(desk->activated.size(), 1);
}

TEST(HandoffOffX11, WithoutADesktopLayerNothingIsRemembered) {
  FocusHandoff& h = FocusHandoff::shared();
  h.setWindows(nullptr);
  h.take(nullptr);
  EXPECT_FALSE(h.previous());
  // Without a desktop layer the signal stays silent as well, even after the full delay.
  QSignalSpy gave(&h, &FocusHandoff::gaveBack);
  h.giveBack();
  apptest::spin(FocusHandoff::kGiveBackMs + 100);
  EXPECT_EQ(gave.count(), 0);
}

}  // namespace
