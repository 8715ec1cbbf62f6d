#include "platform/chime_audio.h"

#include <dlfcn.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/sound_api.h"

namespace {

// The sound module, found beside the core library (the program's run path);
// loaded once, by whichever thread first needs it.
const SoundApi* soundApi() {
  static const SoundApi* api = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen(OVALIS_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      qWarning("no sound: %s", ::dlerror());
      return;
    }
    auto entry = reinterpret_cast<SoundApiEntry>(::dlsym(lib, kSoundApiEntry));
    if (!entry) {
      qWarning("no sound: %s has no %s", OVALIS_SOUND_MODULE, kSoundApiEntry);
      return;
    }
    api = entry();
  });
  return api;
}

}  // namespace

namespace Chime {

QList<Device> devices() {
  const SoundApi* api = soundApi();
  return api ? api->devices() : QList<Device>{};
}

QObject* watchDevices(QObject* parent, std::function<void()> changed) {
  const SoundApi* api = soundApi();
  return api ? api->watchDevices(parent, std::move(changed)) : nullptr;
}

void preload() {
  (void)QtConcurrent::run([] { soundApi(); });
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

ChimeAudio::~ChimeAudio() = default;

int ChimeAudio::playing() const { return player_ ? player_->playing() : 0; }

void ChimeAudio::play(const QString& uid) {
  if (uid.isEmpty()) return;
  if (!player_) {
    const SoundApi* api = soundApi();
    if (!api) return;
    player_.reset(api->makePlayer([this] { emit released(); }));
  }
  player_->play(uid, Chime::notes());
}
