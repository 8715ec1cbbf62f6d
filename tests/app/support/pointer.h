// The pointer and keyboard of a test's private X server, moved with xdotool:
// clicks and drags as a person makes them, for tests that drive a program's
// real windows.
#pragma once

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace apptest {

// xdotool commands: move to a point of the screen, and wait.
QStringList moveTo(QPoint p);
QStringList pauseFor(double seconds);
// A click of `button` at a point of the screen.
QStringList clickAt(QPoint p, int button = 1);
// Presses at `from`, moves in small steps past the drag distance and on to
// `to`, rests there and lets go.
QStringList dragFromTo(QPoint from, QPoint to);

// Runs xdotool with a chain of commands on the display of `env` while this
// process's event loop goes on (a drag from this process's own windows runs
// its own loop meanwhile); true when it ended well within ms.
bool xdotool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
             int ms = 20000);

}  // namespace apptest
