// SIGTERM, SIGINT and SIGHUP end the program through the Quit path: the event
// loop ends, the termination steps run and the core is shut down.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "model/core_model.h"
#include "shell/shell.h"
#include "support/fake_core.h"

namespace {

TEST(ShellSignals, EachEndsTheEventLoopAndShutsTheCoreDown) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    QTemporaryDir tmp;
    FakeCore fake;
    Shell shell(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path()}, tmp.path());
    shell.catchTerminationSignals();
    ASSERT_EQ(shell.launch(), 0);
    shell.showScenes();
    bool stillRunning = false;
    QTimer send, guard;
    send.setSingleShot(true);
    guard.setSingleShot(true);
    QObject::connect(&send, &QTimer::timeout, [sig] { ::raise(sig); });
    // A signal that did not end the loop fails the test instead of hanging it.
    QObject::connect(&guard, &QTimer::timeout, [&] {
      stillRunning = true;
      QCoreApplication::exit(2);
    });
    send.start(50);
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << sig;
    EXPECT_FALSE(stillRunning);
    EXPECT_TRUE(fake.wasShutDown()) << sig;
  }
}

}  // namespace
