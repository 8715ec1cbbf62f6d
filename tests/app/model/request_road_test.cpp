// A guest's request from the service to the DJ: the real core signed in at
// the stand-in, notifications to dunst on a private bus, the chime into a
// private sound server, the launcher count on that bus.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>

#include "model/core_model.h"
#include "platform/chime_audio.h"
#include "platform/launcher_entry.h"
#include "platform/notifications_dbus.h"
#include "support/app_testkit.h"
#include "support/desktop_services.h"
#include "support/standin_process.h"

namespace {

// Plays through the real chime and counts.
struct CountingChime : ChimePlayer {
  ChimeAudio audio;
  QStringList played;
  // Notes the device before playing, so the test can check both how often a chime was asked for
  // and what was heard.
  void play(const QString& uid) override {
    played.append(uid);
    audio.play(uid);
  }
};

// The frames of a recording that carry sound.
int soundingFrames(const QByteArray& recording) {
  int n = 0;
  // The recording holds interleaved stereo floats, so a step is two samples, or 8 bytes, and only
  // the first channel is examined. The bound leaves out an incomplete sample at the end.
  for (qsizetype i = 0; i + qsizetype(sizeof(float)) <= recording.size(); i += 2 * qsizetype(sizeof(float))) {
    float v;
    // Copying the bytes avoids reading a float through a pointer that may not be aligned for it.
    std::memcpy(&v, recording.constData() + i, sizeof v);
    n += v != 0.0f;
  }
  return n;
}

// Follows one request through the model to the notification, the chime and the launcher count,
// then delivers the same list again. Each output must have reacted exactly once.
TEST(RequestRoad, AGuestsRequestReachesTheDJOnce) {
  apptest::PulseServer pulse({QStringLiteral("roadA"), QStringLiteral("roadB")});
  ASSERT_TRUE(pulse.running());
  // Has to come before the chime is created and devices are listed, so that both use the private
  // server.
  pulse.pointProcess();
  apptest::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  apptest::Dunst dunst(bus);
  ASSERT_TRUE(dunst.running());
  // Listens before the launcher entry exists, because the count of 0 sent at start is part of what
  // is checked.
  apptest::BusMonitor launcher(bus, QStringLiteral("interface='com.canonical.Unity.LauncherEntry'"));
  ASSERT_TRUE(launcher.running());
  apptest::StandinProcess standin;
  ASSERT_TRUE(standin.running());
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  // The core reads its service address from the environment when it starts, so this must precede
  // model.start().
  standin.pointCore(20);

  QTemporaryDir tmp;
  CountingChime chime;
  // The chime device is chosen by uid below, so wait until roadB is really listed.
  ASSERT_TRUE(apptest::waitFor(
      [] {
        for (const Chime::Device& d : Chime::devices())
          if (d.uid == QLatin1String("roadB")) return true;
        return false;
      },
      5000));
  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.filePath(QStringLiteral("d"))},
                  tmp.path());
  DBusNotifier notifier(
      bus.connection(), [&](const QString& line) { model.log(QStringLiteral("ui"), line); }, [] {});
  QSignalSpy posted(&notifier, &DBusNotifier::posted);
  model.setNotifier(&notifier);
  model.setChimePlayer(&chime);
  LauncherEntry entry(model, bus.connection());
  ASSERT_EQ(model.start(), 1);
  model.setSetting(QStringLiteral("notify"), QStringLiteral("hidden"));
  // Sends the chime to roadB, leaving roadA as the device that must stay silent.
  model.setSetting(QStringLiteral("chime_device"), QStringLiteral("roadB"));
  const OkResult signedIn =
      parse<OkResult>(model.take(model.core().login("dj", "pw", 0, 0))).value_or(OkResult::noAnswer());
  ASSERT_TRUE(signedIn.ok) << signedIn.message.toStdString();
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().connected; }, 10000));

  apptest::SinkRecorder a(pulse, QStringLiteral("roadA"));
  apptest::SinkRecorder b(pulse, QStringLiteral("roadB"));
  ASSERT_TRUE(a.running() && b.running());
  // Gives both recorders time to begin capturing; otherwise the start of the chime could be missed
  // and the frame count fall short.
  apptest::spin(300);

  const qint64 id = standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g1")},
                                                              {QStringLiteral("name"), QStringLiteral("Ann")},
                                                              {QStringLiteral("message"), QStringLiteral("Happy <3")}});
  ASSERT_GT(id, 0);
  ASSERT_TRUE(apptest::waitFor([&] { return model.requests().size() == 1; }, 15000));
  ASSERT_TRUE(apptest::waitFor([&] { return posted.count() == 1; }));
  EXPECT_TRUE(model.unseen());

  // The same list again, as when a guest's picture arrives.
  model.handle(CoreModel::eventRequests, model.take(model.core().requests()));
  // Lets a wrongly repeated notification or chime get under way before the counts are taken.
  apptest::spin(100);
  ASSERT_EQ(model.requests().size(), 1);
  // The lower bound shows that the chime was played nearly to its end, and the check against
  // Chime::kFrames below limits it from above.
  EXPECT_TRUE(apptest::waitFor([&] { return soundingFrames(b.data()) >= 35000; }, 6000));
  // Keeps recording after the first chime, so that a second one would push the count over that
  // limit.
  apptest::spin(2500);
  model.shutdown();

  EXPECT_EQ(posted.count(), 1);
  // The spy counts what the notifier reported as posted, while this is what the notification
  // service actually received.
  const QJsonArray shown = dunst.received();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0][QLatin1String("summary")].toString(), QStringLiteral("Message from Ann"));
  // dunst reads bodies as markup, so the guest's text went as text.
  EXPECT_EQ(shown[0][QLatin1String("body")].toString(), QStringLiteral("Happy &lt;3"));

  EXPECT_EQ(chime.played, QStringList{QStringLiteral("roadB")});
  EXPECT_LE(soundingFrames(b.data()), Chime::kFrames) << "one chime, not two";
  EXPECT_EQ(soundingFrames(a.data()), 0);

  // The launcher count went 0 at start, then 1, once.
  const QString signals_ = launcher.text();
  // Two updates in total means that the repeated list sent no third one.
  EXPECT_EQ(signals_.count(QStringLiteral("member=Update")), 2) << signals_.toStdString();
  EXPECT_EQ(signals_.count(QStringLiteral("int64 1")), 1);
}

}  // namespace
