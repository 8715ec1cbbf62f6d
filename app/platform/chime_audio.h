// The chime that announces new requests: two notes rendered in memory and
// played on the one output device the DJ chose, never on another.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class QAudioSink;

// What the model plays the chime through, so tests can record it.
class ChimePlayer {
 public:
  virtual ~ChimePlayer() = default;
  // Once on the device with that identifier; nothing for an empty or unknown one.
  virtual void play(const QString& uid) = 0;
};

namespace Chime {

struct Device {
  QString uid;
  QString name;
  bool operator==(const Device&) const = default;
};

inline size_t qHash(const Device& d, size_t seed = 0) { return qHashMulti(seed, d.uid, d.name); }

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrames = 36000;  // 0.75 s

// The output devices as the sound system lists them.
QList<Device> devices();
// The chime as interleaved 32-bit float frames, kChannels a frame.
QByteArray notes();

}  // namespace Chime

// Plays the chime with QAudioSink. Each chime has its own sink, kept until
// its sound has ended and let go 200 ms after that.
class ChimeAudio : public QObject, public ChimePlayer {
  Q_OBJECT
 public:
  explicit ChimeAudio(QObject* parent = nullptr);
  ~ChimeAudio() override;
  void play(const QString& uid) override;
  // Sinks still held.
  int playing() const;
  static constexpr int kReleaseMs = 200;

 signals:
  void released();

 private:
  QList<QAudioSink*> sinks_;
  QPointer<QAudioSink> latest_;
};
