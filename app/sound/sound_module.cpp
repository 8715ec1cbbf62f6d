// The sound module: the chime's player and the list of output devices, on
// Qt Multimedia. The program loads it by name (platform/chime_audio.cpp).
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>
#include <optional>

#include "platform/chime_audio.h"
#include "platform/sound_api.h"

namespace {

QList<Chime::Device> devices() {
  QList<Chime::Device> out;
  for (const QAudioDevice& d : QMediaDevices::audioOutputs()) {
    const QString uid = QString::fromUtf8(d.id());
    if (uid.isEmpty() || d.description().isEmpty()) continue;
    out.append({uid, d.description()});
  }
  return out;
}

// Each chime has its own sink, kept until its sound has ended and let go
// 200 ms after that.
class SinkPlayer : public QObject, public SoundPlayer {
 public:
  explicit SinkPlayer(std::function<void()> released) : released_(std::move(released)) {}
  ~SinkPlayer() override {
    for (QAudioSink* s : sinks_) {
      s->stop();
      delete s;
    }
  }

  int playing() const override { return int(sinks_.size()); }

  void play(const QString& uid, const QByteArray& frames) override {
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
    buffer->setData(frames);
    buffer->open(QIODevice::ReadOnly);
    sinks_.append(sink);

    auto release = [this, sink] {
      if (!sinks_.removeOne(sink)) return;
      sink->stop();
      sink->deleteLater();
      if (released_) released_();
    };
    connect(sink, &QAudioSink::stateChanged, this, [sink, release](QAudio::State state) {
      // Idle: the buffer has been played. Stopped before that: an error.
      if (state == QAudio::IdleState) {
        QTimer::singleShot(ChimeAudio::kReleaseMs, sink, release);
      } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
        QTimer::singleShot(0, sink, release);
      }
    });
    sink->start(buffer);
    if (sink->error() != QAudio::NoError) QTimer::singleShot(0, sink, release);
  }

 private:
  std::function<void()> released_;
  QList<QAudioSink*> sinks_;
};

SoundPlayer* makePlayer(std::function<void()> released) { return new SinkPlayer(std::move(released)); }

QObject* watchDevices(QObject* parent, std::function<void()> changed) {
  auto* watcher = new QMediaDevices(parent);
  QObject::connect(watcher, &QMediaDevices::audioOutputsChanged, watcher, std::move(changed));
  return watcher;
}

const SoundApi kApi = {devices, makePlayer, watchDevices};

}  // namespace

extern "C" Q_DECL_EXPORT const SoundApi* ovalis_sound_api() { return &kApi; }
