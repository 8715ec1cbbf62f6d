#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <cstring>

#include "platform/chime_audio.h"
#include "support/app_testkit.h"
#include "support/desktop_services.h"

namespace {

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

float sampleAt(const QByteArray& buffer, int frame, int channel) {
  float v;
  std::memcpy(&v, buffer.constData() + (qsizetype(frame) * Chime::kChannels + channel) * qsizetype(sizeof(float)),
              sizeof v);
  return v;
}

// How much of the chime a recording holds: the frames from where the
// recording picks it up to its last frame, when every recorded frame of it
// equals the rendered one; 0 when they differ.
int playedFrames(const QByteArray& recording) {
  const QByteArray chime = Chime::notes();
  const int frames = int(recording.size() / qsizetype(sizeof(float) * Chime::kChannels));
  int first = 0;
  while (first < frames && sampleAt(recording, first, 0) == 0.0f) ++first;
  if (first == frames) return 0;
  // Where the recording's first sound stands in the chime.
  for (int at = 0; at < Chime::kFrames / 4; ++at) {
    bool same = true;
    for (int k = 0; k < 64 && same; ++k) same = sampleAt(recording, first + k, 0) == sampleAt(chime, at + k, 0);
    if (!same) continue;
    int k = 0;
    for (; at + k < Chime::kFrames && first + k < frames; ++k) {
      for (int ch = 0; ch < Chime::kChannels; ++ch) {
        if (bits(sampleAt(recording, first + k, ch)) != bits(sampleAt(chime, at + k, ch))) return 0;
      }
    }
    if (at > 2400) return 0;  // more than 50 ms missing at the start
    return at + k;
  }
  return 0;
}


TEST(ChimeNotes, TheBufferHoldsTheTwoNotesExactly) {
  const QByteArray buffer = Chime::notes();
  ASSERT_EQ(buffer.size(), qsizetype(36000) * 2 * qsizetype(sizeof(float)));
  // Figures worked out apart from the program, as the bits of each float.
  struct Case {
    const char* what;
    int frame;
    uint32_t bits;
    float approx;
  };
  const std::vector<Case> cases = {
      {"both envelopes start at 0", 0, 0x00000000u, 0.0f},
      {"the first step of the rise", 1, 0x3929152au, 0.000161249802f},
      {"note 1 fully risen after 4 ms", 192, 0xbc352020u, -0.0110550225f},
      {"note 2 adds nothing yet at its start", 7680, 0xbd84114au, -0.0644861013f},
      {"note 2 fully risen", 7872, 0x3e3b5381u, 0.18293573f},
      {"the last frame", 35999, 0xbb21cf3bu, -0.00246901694f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int ch = 0; ch < Chime::kChannels; ++ch) {
      EXPECT_EQ(bits(sampleAt(buffer, c.frame, ch)), c.bits) << sampleAt(buffer, c.frame, ch);
      EXPECT_FLOAT_EQ(sampleAt(buffer, c.frame, ch), c.approx);
    }
  }
  // At 4 ms the envelope of note 1 is exp(-0.028) x 0.18 of its waveform.
  const double wave = std::sin(5529.203070318036 * 0.004) + 0.25 * std::sin(11058.406140636072 * 0.004);
  EXPECT_NEAR(sampleAt(buffer, 192, 0), wave * std::exp(-0.028) * 0.18, 1e-8);
}

// One PulseAudio server with two null sinks for the whole program: Qt's
// audio connects to a server once per process.
struct Chimes : ::testing::Test {
  static inline apptest::PulseServer* pulse = nullptr;
  static void SetUpTestSuite() {
    pulse = new apptest::PulseServer({QStringLiteral("chimeA"), QStringLiteral("chimeB")});
    pulse->pointProcess();
  }
  static void TearDownTestSuite() {
    delete pulse;
    pulse = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(pulse->running()); }
  bool hasDevice(const QString& uid) {
    for (const Chime::Device& d : Chime::devices()) {
      if (d.uid == uid) return true;
    }
    return false;
  }
};

TEST_F(Chimes, TheDevicesAreTheOutputs) {
  ASSERT_TRUE(apptest::waitFor([&] { return hasDevice(QStringLiteral("chimeB")); }));
  const QList<Chime::Device> devices = Chime::devices();
  EXPECT_TRUE(devices.contains(Chime::Device{QStringLiteral("chimeA"), QStringLiteral("chimeA")}));
  EXPECT_TRUE(devices.contains(Chime::Device{QStringLiteral("chimeB"), QStringLiteral("chimeB")}));
  // The sinks' monitors are inputs only.
  for (const Chime::Device& d : devices) EXPECT_FALSE(d.uid.endsWith(QStringLiteral(".monitor"))) << d.uid.toStdString();
}

TEST_F(Chimes, TheChimeSoundsOnTheChosenSinkOnly) {
  ASSERT_TRUE(apptest::waitFor([&] { return hasDevice(QStringLiteral("chimeB")); }));
  struct Case {
    const char* what;
    QString uid;
    bool onA, onB;
  };
  // chimeA is the server's default output.
  const std::vector<Case> cases = {
      {"the chosen sink", QStringLiteral("chimeB"), false, true},
      {"the default one chosen", QStringLiteral("chimeA"), true, false},
      {"a stale identifier", QStringLiteral("chime-unplugged"), false, false},
      {"none chosen", QString(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    apptest::SinkRecorder a(*pulse, QStringLiteral("chimeA"));
    apptest::SinkRecorder b(*pulse, QStringLiteral("chimeB"));
    ASSERT_TRUE(a.running() && b.running());
    apptest::spin(300);
    ChimeAudio chime;
    chime.play(c.uid);
    EXPECT_EQ(chime.playing(), c.onA || c.onB ? 1 : 0);
    // A null sink holds up to 2 s of sound before its monitor gives it out.
    if (c.onA || c.onB) {
      apptest::SinkRecorder& chosen = c.onA ? a : b;
      EXPECT_TRUE(apptest::waitFor([&] { return chosen.peak() > 0.05f; }, 6000));
      apptest::spin(1500);
    } else {
      apptest::spin(2500);
    }
    if (c.onA || c.onB) {
      // What reached the sink is the rendered chime, bit for bit, to its end.
      // The monitor of an idle null sink wakes up late and misses the first
      // few milliseconds.
      const QByteArray got = (c.onA ? a : b).data();
      EXPECT_EQ(playedFrames(got), Chime::kFrames);
    }
    // The chime's peak is a little below 0.2.
    EXPECT_EQ(a.peak() > 0.05f, c.onA) << a.peak();
    EXPECT_EQ(b.peak() > 0.05f, c.onB) << b.peak();
    EXPECT_LT(std::max(a.peak(), b.peak()), 0.25f);
    // Silence is exactly 0: nothing at all reached the other sinks.
    if (!c.onA) {
      EXPECT_EQ(a.peak(), 0.0f);
    }
    if (!c.onB) {
      EXPECT_EQ(b.peak(), 0.0f);
    }
  }
}

TEST_F(Chimes, EachSinkIsHeldUntilItsSoundEnds) {
  ASSERT_TRUE(apptest::waitFor([&] { return hasDevice(QStringLiteral("chimeB")); }));
  ChimeAudio chime;
  QSignalSpy released(&chime, &ChimeAudio::released);
  QElapsedTimer clock;
  clock.start();
  chime.play(QStringLiteral("chimeB"));
  apptest::spin(100);
  chime.play(QStringLiteral("chimeB"));
  EXPECT_EQ(chime.playing(), 2) << "a second chime does not cut the first";
  ASSERT_TRUE(apptest::waitFor([&] { return released.count() == 2; }, 5000));
  // 0.75 s of sound, then 0.2 s before the sink is let go.
  EXPECT_GE(clock.elapsed(), 950);
  EXPECT_EQ(chime.playing(), 0);
}

TEST_F(Chimes, AnUnpluggedDeviceIsNotReplacedByAnother) {
  const QByteArray module = apptest::runTool(
      QStringLiteral("pactl"),
      {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=chimeC")},
      pulse->environment());
  ASSERT_FALSE(module.trimmed().isEmpty());
  ASSERT_TRUE(apptest::waitFor([&] { return hasDevice(QStringLiteral("chimeC")); }));
  apptest::runTool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::fromUtf8(module.trimmed())},
                   pulse->environment());
  ASSERT_TRUE(apptest::waitFor([&] { return !hasDevice(QStringLiteral("chimeC")); }));

  apptest::SinkRecorder a(*pulse, QStringLiteral("chimeA"));
  apptest::SinkRecorder b(*pulse, QStringLiteral("chimeB"));
  apptest::spin(300);
  ChimeAudio chime;
  chime.play(QStringLiteral("chimeC"));
  EXPECT_EQ(chime.playing(), 0);
  apptest::spin(2500);
  EXPECT_EQ(a.peak(), 0.0f);
  EXPECT_EQ(b.peak(), 0.0f);
}

}  // namespace
