#include "platform/chime_audio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace Chime {

QList<Device> devices() {
  QList<Device> out;
  for (const QAudioDevice& d : QMediaDevices::audioOutputs()) {
    const QString uid = QString::fromUtf8(d.id());
    if (uid.isEmpty() || d.description().isEmpty()) continue;
    out.append({uid, d.description()});
  }
  return out;
}

namespace {

struct Note {
  double start;      // seconds
  double omega;      // 2π·f of the fundamental
  double omega2;     // 2π·2f, the second harmonic
  double gain;
};

// The 2π·f factors written out, so every build renders the same samples.
constexpr Note kNotes[] = {
    {0.0, 5529.203070318036, 11058.406140636072, 0.18},
    {0.16, 8284.379827516284, 16568.75965503257, 0.16},
};

}  // namespace

QByteArray notes() {
  std::vector<float> samples(size_t(kFrames) * kChannels, 0.0f);
  for (const Note& n : kNotes) {
    const int first = int(n.start * kRate);
    for (int i = first; i < kFrames; ++i) {
      const double t = double(i - first) / kRate;
      const double v = (std::sin(n.omega * t) + 0.25 * std::sin(n.omega2 * t)) * std::exp(-7.0 * t) *
                       std::min(t / 0.004, 1.0) * n.gain;
      const float f = float(v);
      for (int c = 0; c < kChannels; ++c) samples[size_t(i) * kChannels + c] += f;
    }
  }
  return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

}  // namespace Chime

ChimeAudio::ChimeAudio(QObject* parent) : QObject(parent) {}

ChimeAudio::~ChimeAudio() {
  for (QAudioSink* s : sinks_) {
    s->stop();
    delete s;
  }
}

int ChimeAudio::playing() const { return int(sinks_.size()); }

void ChimeAudio::play(const QString& uid) {
  if (uid.isEmpty()) return;
  // The list is read fresh: a device plugged in later is found, one pulled
  // out is not played on. There is no fallback to the default output.
  std::optional<QAudioDevice> chosen;
  for (const QAudioDevice& d : QMediaDevices::audioOutputs()) {
    if (QString::fromUtf8(d.id()) == uid) {
      chosen = d;
      break;
    }
  }
  if (!chosen) return;

  QAudioFormat format;
  format.setSampleRate(Chime::kRate);
  format.setChannelCount(Chime::kChannels);
  format.setSampleFormat(QAudioFormat::Float);
  if (!chosen->isFormatSupported(format)) return;

  auto* sink = new QAudioSink(*chosen, format);
  auto* buffer = new QBuffer(sink);
  buffer->setData(Chime::notes());
  buffer->open(QIODevice::ReadOnly);
  sinks_.append(sink);
  latest_ = sink;

  auto release = [this, sink] {
    if (!sinks_.removeOne(sink)) return;
    sink->stop();
    sink->deleteLater();
    emit released();
  };
  connect(sink, &QAudioSink::stateChanged, this, [sink, release](QAudio::State state) {
    // Idle: the buffer has been played. Stopped before that: an error.
    if (state == QAudio::IdleState) {
      QTimer::singleShot(kReleaseMs, sink, release);
    } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
      QTimer::singleShot(0, sink, release);
    }
  });
  sink->start(buffer);
  if (sink->error() != QAudio::NoError) QTimer::singleShot(0, sink, release);
}
