/*
 * Raises 200 events from four threads at once and checks that the model applies them on the main
 * thread, keeping the order in which each thread raised its own. The threads share one fake core,
 * and the connected lambda records the status texts that are compared at the end.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"

namespace {

struct Bridge : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  QString data() const { return tmp.path() + QStringLiteral("/data"); }
  QStringList args() const { return {QStringLiteral("ovalis"), QStringLiteral("--data"), data()}; }
};

TEST_F(Bridge, EventsArriveOnTheMainThreadInOrder) {
  CoreModel model(FakeCore::api(), args(), tmp.path());
  ASSERT_EQ(model.start(), 1);
  QStringList seen;
  QObject::connect(&model, &CoreModel::statusTextChanged, [&] {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    seen.append(model.statusText());
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        fake.raise(6, "{\"message\":\"" + std::to_string(t) + ":" + std::to_string(i) + "\"}");
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(apptest::waitFor([&] { return seen.size() == 200; }));
  // Within one thread the order raised is the order applied.
  for (int t = 0; t < 4; ++t) {
    // Starting at -1 makes the first index, 0, equal to last + 1; a gap, a repeat or a swap within
    // one thread then breaks the run.
    int last = -1;
    for (const QString& s : seen) {
      if (!s.startsWith(QString::number(t) + QLatin1Char(':'))) continue;
      const int i = s.mid(s.indexOf(QLatin1Char(':')) + 1).toInt();
      EXPECT_EQ(i, last + 1);
      last = i;
    }
  }
  EXPECT_EQ(fake.outstanding(), 0);
}

}  // namespace
