/*
 * Runs a child program on a test's X server and turns its standard output into lines a test can
 * wait for. Complete lines are kept for good, with a flag beside each that says whether a wait has
 * taken it.
 */
#include "x_clients.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

XClient::XClient(const XServer& server, const QString& program, const QStringList& args,
                 const QProcessEnvironment& env) {
  QProcessEnvironment all = server.environment();
  // Inserted last, so that the caller's values win over the server's.
  all.insert(env);
  p_.setProcessEnvironment(all);
  p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p_.start(program, args);
  p_.waitForStarted(10000);
}

XClient::~XClient() {
  if (p_.state() == QProcess::NotRunning) return;
  p_.terminate();
  if (!p_.waitForFinished(5000)) {
    p_.kill();
    p_.waitForFinished(2000);
  }
}

void XClient::readMore() {
  partial_ += p_.readAllStandardOutput();
  int nl;
  while ((nl = partial_.indexOf('\n')) >= 0) {
    lines_.append(QString::fromUtf8(partial_.left(nl)));
    used_.push_back(false);
    partial_.remove(0, nl + 1);
  }
}

QStringList XClient::lines() {
  readMore();
  return lines_;
}

QString XClient::waitForLine(const QString& prefix, int ms) {
  QDeadlineTimer deadline(ms);
  for (;;) {
    readMore();
    // Scans from the oldest line, so lines passed over stay available to a later wait with another
    // prefix.
    for (int i = 0; i < lines_.size(); ++i)
      if (!used_[static_cast<size_t>(i)] && lines_[i].startsWith(prefix)) {
        used_[static_cast<size_t>(i)] = true;
        return lines_[i];
      }
    if (deadline.hasExpired() || p_.state() != QProcess::Running) return {};
    // Short slices let this process's own events run between reads.
    p_.waitForReadyRead(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime())));
    QCoreApplication::processEvents();
  }
}

QString testProgram(const QString& name) { return QStringLiteral(OVALIS_TEST_PROGRAMS_DIR "/") + name; }
