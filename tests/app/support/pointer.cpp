/*
 * Builds xdotool commands as string lists that can be joined with +, so that a whole gesture runs
 * in order within one xdotool process. xdotool() then runs such a chain while the caller's event
 * loop continues.
 */
#include "support/pointer.h"

#include <QProcess>

#include "support/app_testkit.h"

namespace apptest {

QStringList moveTo(QPoint p) { return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}; }

QStringList pauseFor(double seconds) { return {QStringLiteral("sleep"), QString::number(seconds)}; }

QStringList clickAt(QPoint p, int button) {
  return moveTo(p) + pauseFor(0.1) + QStringList{QStringLiteral("click"), QString::number(button)};
}

QStringList dragFromTo(QPoint from, QPoint to) {
  QStringList chain = moveTo(from) + pauseFor(0.15) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
                      pauseFor(0.15);
  for (QPoint step : {QPoint(3, 4), QPoint(8, 10), QPoint(14, 18)}) chain += moveTo(from + step) + pauseFor(0.06);
  const QPoint start = from + QPoint(14, 18);
  // Multiplies before dividing, so the eighth step lands exactly on `to`. From (100,100) to
  // (194,198), start is (114,118) and each step moves 10 points both ways.
  for (int i = 1; i <= 8; ++i) chain += moveTo(start + (to - start) * i / 8) + pauseFor(0.06);
  chain += pauseFor(0.3) + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
  return chain;
}

bool xdotool(const QStringList& args, const QProcessEnvironment& env, int ms) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted(5000)) return false;
  const bool done = apptest::waitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
  // On a timeout the process is killed, and done stays false, so the result is false too.
  if (!done) {
    p.kill();
    p.waitForFinished(2000);
  }
  return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace apptest
