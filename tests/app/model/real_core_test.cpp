// The model over the real core, pointed at the stand-in service through the
// environment that a test build's core reads when it starts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/standin_process.h"

namespace {

TEST(RealCore, SignsInAtTheStandinAndReceivesAGuestsRequest) {
  QTemporaryDir tmp;
  apptest::StandinProcess standin;
  ASSERT_TRUE(standin.running());
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  const qint64 id = standin.addRequest(
      QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g1")},
                             {QStringLiteral("name"), QStringLiteral("Ann")},
                             {QStringLiteral("message"), QStringLiteral("Happy birthday")}});
  ASSERT_GT(id, 0);
  standin.pointCore(20);

  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
                  tmp.path());
  ASSERT_EQ(model.start(), 1);
  const QByteArray ok = model.take(model.core().login("dj", "pw", 0, 0));
  EXPECT_EQ(parse<OkResult>(ok).value_or(OkResult::noAnswer()).ok, true) << ok.constData();
  EXPECT_TRUE(apptest::waitFor([&] { return model.state().signedIn && model.state().connected; }, 10000));
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        for (const RequestItem& r : model.requests())
          if (r.id == id && r.name == QLatin1String("Ann")) return true;
        return false;
      },
      15000));
  EXPECT_EQ(model.state().base, apptest::StandinProcess::baseOf(QStringLiteral("mydj")));
  model.shutdown();

  // Every call went to the stand-in, over TLS that trusted the test CA only.
  bool signIn = false;
  for (const apptest::StandinRecord& r : standin.records())
    if (r.field(QStringLiteral("username")) == QLatin1String("dj")) signIn = true;
  EXPECT_TRUE(signIn);
}


// The program begins the core's start before its model exists; the model's
// start takes it over: the remembered sign-in reaches the model, and the
// core's threads that reported meanwhile go on reporting to it. Begun on
// another folder, it gives way to the model's own start, and that folder is
// free again.
TEST(RealCore, AStartBegunEarlyIsTakenOverOnItsFolderAndGivesWayOnAnother) {
  QTemporaryDir tmp;
  apptest::StandinProcess standin;
  ASSERT_TRUE(standin.running());
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.pointCore(20);
  const QString dir = tmp.path() + QStringLiteral("/d");
  const QStringList args{QStringLiteral("ovalis"), QStringLiteral("--data"), dir};
  {
    CoreModel first(ovcCoreApi(), args, tmp.path());
    ASSERT_EQ(first.start(), 1);
    const QByteArray ok = first.take(first.core().login("dj", "pw", 0, 1));
    ASSERT_TRUE(parse<OkResult>(ok).value_or(OkResult::noAnswer()).ok) << ok.constData();
    first.shutdown();
  }

  startCoreEarly(QFile::encodeName(dir).constData());
  // Long enough for the core to reach the service and say so.
  QThread::msleep(1500);
  CoreModel model(ovcCoreApi(), args, tmp.path());
  ASSERT_EQ(model.start(), 1);
  EXPECT_TRUE(model.state().signedIn);
  EXPECT_EQ(model.state().user, QStringLiteral("dj"));
  EXPECT_TRUE(apptest::waitFor([&] { return model.state().connected; }, 10000));
  // The core's threads that reported while waiting for the model go on.
  const qint64 id = standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g1")},
                                                             {QStringLiteral("name"), QStringLiteral("Ann")}});
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        for (const RequestItem& r : model.requests())
          if (r.id == id) return true;
        return false;
      },
      15000));
  model.shutdown();

  const QString other = tmp.path() + QStringLiteral("/other");
  CoreModel::makeDataDir(other);
  startCoreEarly(QFile::encodeName(other).constData());
  CoreModel elsewhere(ovcCoreApi(), args, tmp.path());
  ASSERT_EQ(elsewhere.start(), 1);
  EXPECT_TRUE(elsewhere.state().signedIn);
  const int fd = ::open(QFile::encodeName(other + QStringLiteral("/in-use.lock")).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the early start let its folder go";
  ::close(fd);
  elsewhere.shutdown();
}

}  // namespace
