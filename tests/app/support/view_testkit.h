// Helpers for the tests of the main window's views: a model over the fake
// core, the program's own icons from the source tree, and a gate that holds
// a slow core call until the test lets it answer.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "model/core_model.h"
#include "support/fake_core.h"
#include "views/icons.h"

namespace viewtest {

inline QString resourcesDir() { return QStringLiteral(OVC_TESTS_SOURCE_DIR "/../app/resources"); }

// The folder screenshots are written to: build/screenshots beside the test
// build, or $OVALIS_SCREENSHOTS.
inline QString screenshotsDir() {
  QString dir = qEnvironmentVariable("OVALIS_SCREENSHOTS");
  if (dir.isEmpty()) dir = QStringLiteral(OVALIS_BIN_DIR "/../../screenshots");
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}

// Holds the answers of a slow call until open() is called.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  int waiting() {
    std::lock_guard<std::mutex> lock(m_);
    return waiting_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

struct ModelFixture {
  Gate gate;  // opened before the model goes, so no slow call is left waiting
  QTemporaryDir tmp;
  FakeCore fake;
  std::unique_ptr<CoreModel> model;

  ModelFixture() {
    Icons::setShareDir(resourcesDir());
    model = std::make_unique<CoreModel>(
        FakeCore::api(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path()}, tmp.path());
  }
  ~ModelFixture() {
    gate.open();
    model.reset();
  }

  void signedIn(const QString& user = QStringLiteral("dj.nova"), bool connected = true) {
    AppState s = model->state();
    s.signedIn = true;
    s.user = user;
    s.base = QStringLiteral("https://tunedeck.example/dj/nova");
    s.connected = connected;
    s.appStatus = 1;
    s.remembered = true;
    model->setState(s);
    fake.stateJson = "{\"signed_in\":true,\"user\":\"" + user.toStdString() + "\",\"connected\":" +
                     (connected ? "true" : "false") + ",\"app_status\":1}";
  }

  void withLibrary(qint64 total) {
    LibraryInfo info;
    info.total = total;
    model->setLibrary(info);
  }
};

}  // namespace viewtest
