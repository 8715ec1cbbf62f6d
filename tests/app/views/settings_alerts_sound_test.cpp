// The Alerts tab's sound outputs under a private sound server: every output
// listed by its name, the test button playing the chime on the chosen one
// only, and the list following outputs as they come and go.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include "platform/chime_audio.h"
#include "support/app_testkit.h"
#include "support/desktop_services.h"
#include "support/view_testkit.h"
#include "views/settings_alerts.h"

namespace {

// One server for the whole program: Qt's audio connects to a server once per
// process.
struct AlertsSound : ::testing::Test, viewtest::ModelFixture {
  static inline apptest::PulseServer* pulse = nullptr;
  static void SetUpTestSuite() {
    pulse = new apptest::PulseServer({QStringLiteral("base")});
    pulse->pointProcess();
  }
  static void TearDownTestSuite() {
    delete pulse;
    pulse = nullptr;
  }

  // A null sink with a display name apart from its identifier; the module's
  // number, for unloading it.
  QString loadSink(const QString& uid, const QString& name) {
    return QString::fromUtf8(apptest::runTool(QStringLiteral("pactl"),
                                              {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                               QStringLiteral("format=float32le"), QStringLiteral("rate=48000"),
                                               QStringLiteral("channels=2"), QStringLiteral("sink_name=") + uid,
                                               QStringLiteral("sink_properties=device.description=") + name},
                                              pulse->environment())
                                 .trimmed());
  }
  void unload(const QString& module) {
    apptest::runTool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}, pulse->environment());
  }
  int entry(QComboBox* box, const QString& text) {
    for (int i = 0; i < box->count(); ++i) {
      if (box->itemText(i) == text) return i;
    }
    return -1;
  }
};

TEST_F(AlertsSound, OutputsByNameTheTestOnTheChosenOneAndUnplugging) {
  ASSERT_TRUE(pulse->running());
  const QString deskModule = loadSink(QStringLiteral("deskA"), QStringLiteral("DeskSpeaker"));
  QString boothModule = loadSink(QStringLiteral("boothB"), QStringLiteral("BoothMonitor"));
  ASSERT_FALSE(deskModule.isEmpty());
  ASSERT_FALSE(boothModule.isEmpty());
  const auto attached = [](const QString& uid) {
    for (const Chime::Device& d : Chime::devices()) {
      if (d.uid == uid) return true;
    }
    return false;
  };
  ASSERT_TRUE(apptest::waitFor([&] { return attached(QStringLiteral("deskA")) && attached(QStringLiteral("boothB")); }));

  QTabWidget tabs;
  auto* tab = new AlertSettings(*model);
  tabs.addTab(tab, QStringLiteral("Alerts"));
  tabs.show();
  apptest::spin(30);
  QComboBox* box = tab->soundPicker();
  const int desk = entry(box, QStringLiteral("DeskSpeaker"));
  const int booth = entry(box, QStringLiteral("BoothMonitor"));
  ASSERT_GE(desk, 1);
  ASSERT_GE(booth, 1);
  EXPECT_EQ(box->itemData(desk).toString(), QStringLiteral("deskA"));
  EXPECT_EQ(box->itemData(booth).toString(), QStringLiteral("boothB"));
  EXPECT_EQ(box->currentIndex(), 0);  // nothing stored: off

  // Choosing stores the identifier and plays nothing; the test button plays
  // the chime there, and nowhere else.
  apptest::SinkRecorder onBase(*pulse, QStringLiteral("base"));
  apptest::SinkRecorder onDesk(*pulse, QStringLiteral("deskA"));
  apptest::SinkRecorder onBooth(*pulse, QStringLiteral("boothB"));
  ASSERT_TRUE(onBase.running() && onDesk.running() && onBooth.running());
  apptest::spin(300);
  box->setCurrentIndex(booth);
  emit box->activated(booth);
  EXPECT_EQ(fake.settingValue("chime_device"), "boothB");
  apptest::spin(1500);
  EXPECT_EQ(onBooth.peak(), 0.0f);
  ASSERT_TRUE(tab->testButton()->isEnabled());
  tab->testButton()->click();
  EXPECT_TRUE(apptest::waitFor([&] { return onBooth.peak() > 0.05f; }, 6000));
  apptest::spin(1500);
  EXPECT_LT(onBooth.peak(), 0.25f);
  EXPECT_EQ(onDesk.peak(), 0.0f);
  EXPECT_EQ(onBase.peak(), 0.0f);

  // Unplugged while the tab is open: still chosen, now "(not connected)".
  unload(boothModule);
  ASSERT_TRUE(apptest::waitFor([&] { return box->currentText() == AlertSettings::notConnectedText(); }, 5000))
      << box->currentText().toStdString();
  EXPECT_EQ(box->currentData().toString(), QStringLiteral("boothB"));
  EXPECT_EQ(entry(box, QStringLiteral("BoothMonitor")), -1);
  EXPECT_EQ(box->itemText(box->count() - 1), AlertSettings::notConnectedText());
  EXPECT_EQ(fake.settingValue("chime_device"), "boothB");

  // Plugged in again: its own name shows, still chosen.
  boothModule = loadSink(QStringLiteral("boothB"), QStringLiteral("BoothMonitor"));
  ASSERT_TRUE(apptest::waitFor([&] { return box->currentText() == QLatin1String("BoothMonitor"); }, 5000))
      << box->currentText().toStdString();
  EXPECT_EQ(entry(box, AlertSettings::notConnectedText()), -1);
  unload(boothModule);
  unload(deskModule);
}

}  // namespace
