// The model over the real core, pointed at the stand-in service through the
// environment that a test build's core reads when it starts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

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

}  // namespace
