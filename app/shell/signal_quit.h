// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so the
// system ending the program takes the same path as the Quit command and the
// core is always shut down. The handler only writes a byte to a socket pair;
// a socket notifier reads it in the event loop.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class SignalQuit : public QObject {
  Q_OBJECT
 public:
  // One at a time: installs the handlers, which stay installed after it goes
  // (a signal then does nothing).
  explicit SignalQuit(std::function<void()> onSignal, QObject* parent = nullptr);
  ~SignalQuit() override;
  bool installed() const { return notifier_ != nullptr; }

 private:
  void readSignal();
  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};
