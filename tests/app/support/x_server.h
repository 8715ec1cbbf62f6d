// A private X server for tests that need real windows: Xvfb on a free
// display, optionally with two monitors side by side and with the openbox
// window manager. Stopped when the object goes.
#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

class XServer {
 public:
  struct Options {
    // One monitor of `size`, or two: `size` on the left and `second` on the
    // right, tops aligned, on one root window.
    QSize size{1024, 768};
    int monitors = 1;
    QSize second{800, 600};
    bool windowManager = false;  // openbox
  };

  XServer();
  explicit XServer(Options options);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts the server (and the window manager) and waits until they answer;
  // false with error() when they cannot be had.
  bool start();
  void stop();

  const QString& error() const { return error_; }
  const QString& display() const { return display_; }  // ":N"
  // The monitors as the server reports them, in root coordinates.
  const QList<QRect>& monitors() const { return monitors_; }
  // The test's own environment with DISPLAY pointing here and Qt on xcb.
  QProcessEnvironment environment() const;

  // Runs an X client on this display and waits for it; its standard output,
  // or nothing on failure or time-out.
  std::optional<QString> run(const QString& program, const QStringList& args, int ms = 10000) const;

 private:
  bool startWindowManager();

  Options options_;
  QProcess xvfb_;
  QProcess wm_;
  QString display_;
  QString error_;
  QList<QRect> monitors_;
};
