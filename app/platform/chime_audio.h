// The chime that announces new requests: two notes rendered in memory and
// played on the one output device the DJ chose, never on another. The sound
// itself goes through the sound module (sound_api.h), loaded on first use or
// by preload() once the first window is up.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class SoundPlayer;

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

// The output devices as the sound system lists them; none when the sound
// module cannot be loaded.
QList<Device> devices();
// The chime as interleaved 32-bit float frames, kChannels a frame.
QByteArray notes();
// Runs `changed` (in `parent`'s thread) when the sound system reports a
// change of its outputs, for as long as the returned object, owned by
// `parent`, lives; null without the sound module.
QObject* watchDevices(QObject* parent, std::function<void()> changed);
// Loads the sound module on a pool thread, so the first chime or device
// list does not wait for it.
void preload();

}  // namespace Chime

// Plays the chime on a QAudioSink of the sound module. Each chime has its own
// sink, kept until its sound has ended and let go 200 ms after that.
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
  std::unique_ptr<SoundPlayer> player_;
};
