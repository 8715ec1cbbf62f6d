// Small helpers for the application's tests.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace apptest {

// Runs the event loop until cond holds or ms pass; true when it held.
inline bool waitFor(const std::function<bool()>& cond, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Lets queued work run for a while.
inline void spin(int ms = 50) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace apptest
