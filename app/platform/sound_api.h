// The table the sound module (libovalis_sound.so, app/sound/) hands the
// program. The module holds everything that uses Qt Multimedia, whose ~20
// libraries (the sound server's client, codecs, the network module) are then
// loaded when a sound is first needed rather than before the first window.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace Chime {
struct Device;
}

// One chime at a time or overlapping, each on its own sink.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // `frames`: interleaved 32-bit floats, Chime::kChannels a frame at
  // Chime::kRate; nothing on an empty or unknown device.
  virtual void play(const QString& uid, const QByteArray& frames) = 0;
  // Sinks still held.
  virtual int playing() const = 0;
};

struct SoundApi {
  // The output devices as the sound server lists them.
  QList<Chime::Device> (*devices)();
  // A player; `released` runs when it lets go of a chime's sink.
  SoundPlayer* (*makePlayer)(std::function<void()> released);
  // An object, owned by `parent`, that runs `changed` when the sound
  // server reports that its outputs changed.
  QObject* (*watchDevices)(QObject* parent, std::function<void()> changed);
};

// The module's one exported function.
using SoundApiEntry = const SoundApi* (*)();
inline constexpr char kSoundApiEntry[] = "ovalis_sound_api";
