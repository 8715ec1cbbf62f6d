#include "platform/chime_audio.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound_api.h"

namespace {

// Opens the sound module from the folders of the program's run path
// ($ORIGIN/../lib installed, the build's lib/ folder before). They are asked
// of the loader and tried one by one: a plain dlopen by name would search the
// run path of whichever library calls it, which is not the program's when a
// sanitizer's runtime stands in for dlopen.
void* openModule() {
  void* self = ::dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size{};
  if (self && ::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (::dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt; ++i) {
        const std::string path = std::string(info->dls_serpath[i].dls_name) + "/" + OVALIS_SOUND_MODULE;
        if (::access(path.c_str(), F_OK) != 0) continue;
        if (void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
      }
    }
  }
  return ::dlopen(OVALIS_SOUND_MODULE, RTLD_NOW | RTLD_LOCAL);
}

// The sound module, loaded once, by whichever thread first needs it.
const SoundApi* soundApi() {
  static const SoundApi* api = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = openModule();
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
  // The same two notes every time: rendered once.
  static const QByteArray frames = Chime::notes();
  player_->play(uid, frames);
}
