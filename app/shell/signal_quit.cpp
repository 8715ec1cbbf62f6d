/*
 * The signal handler writes to a process-wide socket pair, and readSignal later drains it and runs
 * the callback from the event loop. The pair outlives a SignalQuit and is reused by the next one.
 * Without a pair no handler is installed and installed() stays false.
 */
#include "shell/signal_quit.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full socket already holds a wake-up; nothing more to do then.
  if (pipeFds[1] >= 0 && ::write(pipeFds[1], &byte, 1) < 0) {
  }
  // The interrupted code may be about to read errno, which the write can change.
  errno = saved;
}

}  // namespace

SignalQuit::SignalQuit(std::function<void()> callback, QObject* parent)
    : QObject(parent), onSignal_(std::move(callback)) {
  if (pipeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalQuit::readSignal);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

SignalQuit::~SignalQuit() = default;

void SignalQuit::readSignal() {
  char buf[64];
  // Signals that pile up are drained together: two quick SIGINTs give one callback.
  bool got = false;
  while (::read(pipeFds[0], buf, sizeof buf) > 0) got = true;
  if (got && onSignal_) onSignal_();
}
