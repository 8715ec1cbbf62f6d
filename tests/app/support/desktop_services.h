// Desktop services of the tests' own: a private D-Bus bus, a notification
// server (dunst on an Xvfb display of its own) read back with dunstctl, a
// dbus-monitor that records what crosses the bus, and a PulseAudio server
// with null sinks whose sound parec records.
//
//   apptest::PrivateBus bus;
//   apptest::Dunst dunst(bus, "markup = full");
//   DBusNotifier n(bus.connection(), log, raise);
//   ... dunst.shown() lists what it received.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace apptest {

// Runs a program to its end; its standard output, or a null array on failure.
QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs = 10000);

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  bool running() const { return !address_.isEmpty(); }
  const QString& address() const { return address_; }
  // A connection of this process to the bus, opened on first use.
  QDBusConnection connection();
  // A second, separate connection (another client).
  QDBusConnection otherConnection();
  // The environment of a program that talks to this bus.
  QProcessEnvironment environment() const;

 private:
  QProcess daemon_;
  QString address_;
  QString name_;
  QString otherName_;
};

// An X display of its own, for programs that need one.
class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  bool running() const { return !display_.isEmpty(); }
  const QString& display() const { return display_; }

 private:
  QProcess xvfb_;
  QString display_;
};

// dunst on the bus, with extra lines for its [global] section.
class Dunst {
 public:
  explicit Dunst(PrivateBus& bus, const QString& globalConfig = QString());
  ~Dunst();
  bool running() const { return running_; }
  // Every notification received so far (closing the ones on screen), oldest
  // first: objects with "summary", "body", "message" (as drawn), "appname", "id".
  QJsonArray received();
  int displayed();
  // Invokes the default action of the notification on top.
  void clickTop();

 private:
  PrivateBus& bus_;
  XDisplay x_;
  QTemporaryDir dir_;
  QProcess dunst_;
  bool running_ = false;
};

// dbus-monitor on the bus with one match rule; text() is what it printed.
class BusMonitor {
 public:
  BusMonitor(PrivateBus& bus, const QString& rule);
  ~BusMonitor();
  bool running() const { return running_; }
  QString text();
  int count(const QString& needle);

 private:
  QProcess monitor_;
  QByteArray out_;
  bool running_ = false;
};

// A PulseAudio server in a private runtime folder with null sinks; this
// process's PULSE_SERVER points at it when pointProcess() is called, before
// the first use of Qt's audio.
class PulseServer {
 public:
  explicit PulseServer(const QStringList& sinks);
  ~PulseServer();
  bool running() const { return running_; }
  QString server() const;
  void pointProcess() const;
  QProcessEnvironment environment() const;

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  bool running_ = false;
};

// parec on a sink's monitor, as raw float stereo at 48 kHz.
class SinkRecorder {
 public:
  SinkRecorder(const PulseServer& pulse, const QString& sink);
  ~SinkRecorder();
  bool running() const { return running_; }
  // Samples recorded so far.
  QByteArray data();
  // The largest absolute sample value recorded so far.
  float peak();

 private:
  QProcess parec_;
  QByteArray out_;
  bool running_ = false;
};

}  // namespace apptest
