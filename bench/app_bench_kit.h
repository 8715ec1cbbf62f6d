// Shared pieces of the program's responsiveness benchmarks: a main-thread
// latency probe, a generated song library, the stand-in service with a
// signed-in real core, and small statistics.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/core_model.h"

namespace appbench {

inline bool waitFor(const std::function<bool()>& cond, int ms) {
  QDeadlineTimer deadline(ms);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
  return v[i];
}

// A timer due every millisecond; how late each tick came is how long the
// main thread was kept from its event loop.
class LatencyProbe : public QObject {
 public:
  LatencyProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) {
        const double late = double(now - last_) / 1e6 - 1.0;
        worst_ = std::max(worst_, late);
        lates_.push_back(late);
      }
      last_ = now;
    });
  }
  void start() {
    worst_ = 0;
    lates_.clear();
    last_ = -1;
    clock_.start();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double worst() const { return worst_; }
  double p99() const { return percentile(lates_, 0.99); }
  int over(double ms) const {
    return int(std::count_if(lates_.begin(), lates_.end(), [ms](double l) { return l > ms; }));
  }
  size_t ticks() const { return lates_.size(); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  double worst_ = 0;
  std::vector<double> lates_;
};

// Resident memory of this process in KiB.
inline long residentKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

// A song list of `songs` rows as the scan writes them, at `path`, made by
// app_bench_songs beside this program (it links the core's own tables).
inline bool generateSongs(const std::string& path, size_t songs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/app_bench_songs"),
          {QString::fromStdString(path), QString::number(songs)});
  return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The request list of a core event: `count` guests' song requests.
inline QByteArray requestsJson(int count, qint64 firstId) {
  QByteArray out = "[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    const QByteArray id = QByteArray::number(firstId + i);
    out += "{\"id\":" + id + ",\"time\":" + QByteArray::number(1767200000 + i) + ",\"guest_id\":\"g" + id +
           "\",\"name\":\"Guest " + id + "\",\"kind\":\"song\",\"file\":\"/home/dj/Music/Artist " + id +
           " - Title " + id + ".mp3\",\"artist\":\"Artist " + id + "\",\"title\":\"Title number " + id +
           "\",\"len\":200,\"ftype\":2}";
  }
  return out + "]";
}

}  // namespace appbench
