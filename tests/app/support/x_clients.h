// Programs started on a test's private X server that report on standard
// output line by line: started, read and stopped here.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "x_server.h"

class XClient {
 public:
  // `env` adds to or overrides the server's environment.
  XClient(const XServer& server, const QString& program, const QStringList& args,
          const QProcessEnvironment& env = {});
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // Waits for a line starting with `prefix` that was not taken before, and
  // takes it; empty after ms.
  QString waitForLine(const QString& prefix, int ms = 10000);
  // Every line so far.
  QStringList lines();
  bool running() const { return p_.state() == QProcess::Running; }

 private:
  void readMore();
  QProcess p_;
  QByteArray partial_;
  QStringList lines_;
  std::vector<bool> used_;
};

// The path of one of the test programs built beside the tests.
QString testProgram(const QString& name);
