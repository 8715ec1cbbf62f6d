// The Requests tab against the fake core: every choice read fresh when the
// tab is shown and stored the moment it changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/setting_toggle.h"
#include "views/settings_requests.h"

namespace {

// Exercises the Requests tab in both directions: settings placed in the fake core are read when
// the tab is shown, and clicks, choices and typing are checked against what the fake then holds.
// open() creates the tab inside a tab view with a second page, and showAgain() switches to that
// page and back, which makes the tab read everything anew. The queue switch differs in that its
// state lives in the model, so that test looks at the model as well as at the setting.
struct RequestsTab : ::testing::Test, viewtest::ModelFixture {
  std::unique_ptr<QTabWidget> tabs;
  RequestSettings* tab = nullptr;

  void open() {
    tabs = std::make_unique<QTabWidget>();
    tab = new RequestSettings(*model);
    tabs->addTab(tab, QStringLiteral("Requests"));
    tabs->addTab(new QWidget, QStringLiteral("Other"));
    tabs->resize(560, 500);
    tabs->show();
    apptest::spin(20);
  }
  void showAgain() {
    tabs->setCurrentIndex(1);
    apptest::spin(10);
    tabs->setCurrentIndex(0);
    apptest::spin(10);
  }
  // Setting the index from code does not emit activated, the signal QComboBox keeps for the user's
  // own choice, so it is emitted here.
  void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
};

TEST_F(RequestsTab, WhereNewRequestsGo) {
  struct Case {
    const char* stored;
    QString shown;
  };
  // Only the exact text "1" means top. The value is not trimmed, so " 1" still shows "Bottom".
  const Case cases[] = {{"", QStringLiteral("Bottom")},
                        {"1", QStringLiteral("Top")},
                        {"0", QStringLiteral("Bottom")},
                        {"yes", QStringLiteral("Bottom")},
                        {" 1", QStringLiteral("Bottom")}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fake.setSettingValue("requests_newest_first", c.stored);
    showAgain();
    EXPECT_EQ(tab->orderPicker()->currentText(), c.shown);
    // A value the tab does not know, such as "yes", is shown as the default but not replaced by
    // it.
    EXPECT_EQ(fake.settingValue("requests_newest_first"), c.stored);
  }
  choose(tab->orderPicker(), 1);
  EXPECT_EQ(fake.settingValue("requests_newest_first"), "1");
  choose(tab->orderPicker(), 0);
  EXPECT_EQ(fake.settingValue("requests_newest_first"), "0");
}

TEST_F(RequestsTab, RemoveOnDragIsOnUnlessStoredOff) {
  struct Case {
    const char* stored;
    bool shown;
  };
  // Empty means on here, unlike the order setting above, where empty gives the same result as "0".
  const Case cases[] = {{"", true}, {"1", true}, {"0", false}, {"2", false}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fake.setSettingValue("requests_remove_on_drag", c.stored);
    showAgain();
    EXPECT_EQ(tab->removeOnDrag()->isChecked(), c.shown);
  }
  // "2" shows as off, so the first click switches on and replaces the odd value with a plain "1".
  fake.setSettingValue("requests_remove_on_drag", "2");
  showAgain();
  tab->removeOnDrag()->click();
  EXPECT_EQ(fake.settingValue("requests_remove_on_drag"), "1");
  tab->removeOnDrag()->click();
  EXPECT_EQ(fake.settingValue("requests_remove_on_drag"), "0");
}

TEST_F(RequestsTab, TheQueueSwitchGoesThroughTheModelAndGreysTheAlertText) {
  open();
  ASSERT_TRUE(model->queueOn());
  EXPECT_TRUE(tab->queueSwitch()->isChecked());
  EXPECT_TRUE(tab->alertRow()->isEnabled());
  tab->queueSwitch()->click();
  EXPECT_EQ(fake.settingValue("use_queue"), "0");
  EXPECT_FALSE(model->queueOn());
  // The row follows the switch at once, without the tab being shown again.
  EXPECT_FALSE(tab->alertRow()->isEnabled());
  // Drawn at 40 %: the text a little over a third of the way from the
  // window's colour to its own.
  const QPalette shown = tabs->palette();
  // Reduces a colour to one number from 0 to 1, so that text and background can be compared on a
  // single scale.
  const auto lightness = [](const QPalette& p, QPalette::ColorRole r) {
    return p.color(QPalette::Active, r).lightnessF();
  };
  const double window = lightness(shown, QPalette::Window);
  const double full = lightness(shown, QPalette::WindowText);
  // With a window lightness of 0.9 and a text lightness of 0.1 this expects 0.9 + 0.4 * (0.1 -
  // 0.9) = 0.58. The difference keeps its sign, so the formula also holds for light text on a dark
  // window. The tolerance leaves room for rounding in the blended colour.
  EXPECT_NEAR(lightness(tab->alertField()->palette(), QPalette::WindowText), window + 0.4 * (full - window), 0.02);
  tab->queueSwitch()->click();
  EXPECT_EQ(fake.settingValue("use_queue"), "1");
  EXPECT_TRUE(tab->alertRow()->isEnabled());
  EXPECT_NEAR(lightness(tab->alertField()->palette(), QPalette::WindowText), full, 0.001);

  // Changed elsewhere, the tab shows the model's state the next time.
  model->turnQueueOn(false);
  showAgain();
  EXPECT_FALSE(tab->queueSwitch()->isChecked());
  EXPECT_FALSE(tab->alertRow()->isEnabled());
}

TEST_F(RequestsTab, TheAlertTextIsStoredTrimmedAndEmptyForTheBuiltInOne) {
  const QString builtIn = QStringLiteral("It's your turn to sing! Please come up to the stage.");
  open();
  // With nothing stored the field shows the built-in sentence itself, as ordinary text that can be
  // edited.
  EXPECT_EQ(tab->alertField()->toPlainText(), builtIn);
  EXPECT_FALSE(fake.hasSetting("alert_text"));  // showing stores nothing

  struct Case {
    QString typed;
    const char* stored;
  };
  // Spaces and line breaks are trimmed at the ends only, so a break between two lines is kept. The
  // comparison with the built-in sentence comes after trimming: with a tab before it and spaces
  // behind, it is still stored as empty.
  const Case cases[] = {
      {QStringLiteral("Your turn, come on up!"), "Your turn, come on up!"},
      {QStringLiteral("  Stage time \n"), "Stage time"},
      {builtIn, ""},
      {QStringLiteral("\t") + builtIn + QStringLiteral("  \n"), ""},
      {QString(), ""},
      {QStringLiteral("Line one\nline two"), "Line one\nline two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    tab->alertField()->setPlainText(c.typed);
    // Checked without running the event loop, so the text has to be stored during the change
    // itself.
    EXPECT_EQ(fake.settingValue("alert_text"), c.stored);
    // The field keeps what was typed.
    EXPECT_EQ(tab->alertField()->toPlainText(), c.typed);
  }

  // Stored with spaces elsewhere: shown as the model reads it, and showing
  // leaves the stored text alone.
  fake.setSettingValue("alert_text", "  Hello singer  ");
  showAgain();
  EXPECT_EQ(tab->alertField()->toPlainText(), QStringLiteral("Hello singer"));
  EXPECT_EQ(fake.settingValue("alert_text"), "  Hello singer  ");

  // Typing stores at every key; Return stores and adds no line.
  tab->alertField()->setFocus();
  // Setting the text leaves the cursor at the start, where the typed "!" would land in front of
  // "Hello".
  tab->alertField()->moveCursor(QTextCursor::End);
  QTest::keyClicks(tab->alertField(), QStringLiteral("!"));
  EXPECT_EQ(fake.settingValue("alert_text"), "Hello singer!");
  // The setting already holds this text from the last key, so only a freshly cleared call list can
  // show that Return stores it again.
  fake.clearCalls();
  QTest::keyClick(tab->alertField(), Qt::Key_Return);
  EXPECT_EQ(tab->alertField()->toPlainText(), QStringLiteral("Hello singer!"));
  EXPECT_EQ(fake.countCalls("set_setting(\"alert_text\",\"Hello singer!\")"), 1);
}

TEST_F(RequestsTab, TheAlertFieldGrowsFromTwoToFourLines) {
  open();
  tab->alertField()->setPlainText(QStringLiteral("Short"));
  // The field's new height is read only after the event loop has run, which gives the layout time
  // to apply it.
  apptest::spin(10);
  const int two = tab->alertField()->height();
  tab->alertField()->setPlainText(QStringLiteral("a\nb\nc"));
  apptest::spin(10);
  const int three = tab->alertField()->height();
  // Six lines, two more than the field may grow to, so the height measured next is the upper
  // limit.
  tab->alertField()->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf"));
  apptest::spin(10);
  const int most = tab->alertField()->height();
  EXPECT_GT(three, two);
  EXPECT_GT(most, three);
  const int line = tab->alertField()->fontMetrics().lineSpacing();
  // Four lines less two leaves exactly two line spacings; margins and frame are in both heights
  // and cancel out.
  EXPECT_EQ(most - two, 2 * line);
}

}  // namespace
