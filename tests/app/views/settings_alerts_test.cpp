// The Alerts tab against the fake core: the notification mode and the chime
// device read fresh when the tab is shown and stored the moment they change;
// a stored device that is not attached stays chosen as "(not connected)".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include "support/app_testkit.h"
#include "support/model_fakes.h"
#include "support/view_testkit.h"
#include "views/settings_alerts.h"

namespace {

// Checks both directions between the Alerts tab and the stored settings: values written into the
// fake core must show up in the pickers, and choices made in the pickers must reach the fake core.
// The model plays its chime through a recorder, so a press of the test button can be checked by
// the device identifiers it lists. A test calls open() before it touches the tab, because the
// pointer is null until then. A setting changed after that is seen once showAgain() has left the
// tab and come back.
struct AlertsTab : ::testing::Test, viewtest::ModelFixture {
  apptest::RecordingChime chime;
  std::unique_ptr<QTabWidget> tabs;
  AlertSettings* tab = nullptr;

  void SetUp() override { model->setChimePlayer(&chime); }
  void open() {
    tabs = std::make_unique<QTabWidget>();
    tab = new AlertSettings(*model);
    tabs->addTab(tab, QStringLiteral("Alerts"));
    tabs->addTab(new QWidget, QStringLiteral("Other"));
    tabs->show();
    apptest::spin(20);
  }
  void showAgain() {
    tabs->setCurrentIndex(1);
    apptest::spin(10);
    tabs->setCurrentIndex(0);
    apptest::spin(10);
  }
  // QComboBox emits activated only for a choice made by the user, so setting the index from code
  // is followed by the signal emitted by hand.
  void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  QStringList entries(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out.append(box->itemText(i));
    return out;
  }
};

TEST_F(AlertsTab, TheNotificationMode) {
  struct Case {
    const char* stored;
    QString shown;
  };
  const Case cases[] = {{"", QStringLiteral("When not visible")},
                        {"always", QStringLiteral("Always")},
                        {"hidden", QStringLiteral("When not visible")},
                        {"never", QStringLiteral("Never")},
                        {"sometimes", QStringLiteral("When not visible")}};
  open();
  EXPECT_EQ(entries(tab->notifyPicker()),
            (QStringList{QStringLiteral("Always"), QStringLiteral("When not visible"), QStringLiteral("Never")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fake.setSettingValue("notify", c.stored);
    showAgain();
    EXPECT_EQ(tab->notifyPicker()->currentText(), c.shown);
    // Showing must not write back what the picker displays: "sometimes" appears as "When not
    // visible" yet stays stored as it was.
    EXPECT_EQ(fake.settingValue("notify"), c.stored);
  }
  // In the order of the picker's entries, so index 1, "When not visible", has to store "hidden".
  const char* const values[] = {"always", "hidden", "never"};
  for (int i = 0; i < 3; ++i) {
    choose(tab->notifyPicker(), i);
    EXPECT_EQ(fake.settingValue("notify"), values[i]);
  }
}

TEST_F(AlertsTab, NothingStoredMeansNoSoundAndNoTest) {
  open();
  EXPECT_EQ(tab->soundPicker()->currentText(), QStringLiteral("Off (no sound)"));
  EXPECT_EQ(tab->soundPicker()->itemText(0), QStringLiteral("Off (no sound)"));
  EXPECT_FALSE(tab->testButton()->isEnabled());
  EXPECT_FALSE(entries(tab->soundPicker()).contains(QStringLiteral("(not connected)")));
}

TEST_F(AlertsTab, AStoredDeviceThatIsGoneStaysChosen) {
  // Stored before open(), so the very first showing already meets a device that is not attached.
  fake.setSettingValue("chime_device", "usb-speaker-1");
  open();
  QComboBox* box = tab->soundPicker();
  EXPECT_EQ(box->currentText(), QStringLiteral("(not connected)"));
  EXPECT_EQ(box->itemText(box->count() - 1), QStringLiteral("(not connected)"));
  EXPECT_EQ(box->currentData().toString(), QStringLiteral("usb-speaker-1"));
  ASSERT_TRUE(tab->testButton()->isEnabled());
  tab->testButton()->click();
  EXPECT_EQ(chime.played, QStringList{QStringLiteral("usb-speaker-1")});

  // Choosing off stores the empty text and disables the test; choosing plays
  // nothing.
  choose(box, 0);
  EXPECT_EQ(fake.settingValue("chime_device"), "");
  EXPECT_FALSE(tab->testButton()->isEnabled());
  // Still the single play from the click above.
  EXPECT_EQ(chime.played.size(), 1);
  // Read fresh when shown again.
  fake.setSettingValue("chime_device", "usb-speaker-2");
  showAgain();
  // Both missing devices show the same text, so only the entry's data tells that the second
  // identifier replaced the first.
  EXPECT_EQ(box->currentData().toString(), QStringLiteral("usb-speaker-2"));
  EXPECT_EQ(box->currentText(), QStringLiteral("(not connected)"));
}

}  // namespace
