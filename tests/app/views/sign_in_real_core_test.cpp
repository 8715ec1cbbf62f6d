// The sign-in view over the real core, signing in at the stand-in service.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/standin_process.h"
#include "views/sign_in_view.h"

namespace {

// Each test gets its own service process and its own data folder. Both are members of the fixture
// and so outlive the model that a test creates in its body.
struct RealSignIn : ::testing::Test {
  QTemporaryDir tmp;
  apptest::StandinProcess standin;

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test waits for a service
    // that did not start.
    ASSERT_TRUE(standin.running());
    // The password begins with a space, has one inside and ends in a tab, so any trimming or
    // tidying on its way would make it wrong.
    standin.addAccount(QStringLiteral("dj"), QStringLiteral(" pa ss\t"), QStringLiteral("mydj"));
    standin.pointCore(20);
  }

  // Both fields are found by object name and used without a null check, so the view has to keep
  // these names.
  static void type(SignInView& view, const QString& user, const QString& password) {
    view.findChild<QLineEdit*>(QStringLiteral("user"))->setText(user);
    view.findChild<QLineEdit*>(QStringLiteral("password"))->setText(password);
  }
  // Asks whether the label would show inside the view, not whether it is on screen. A missing, a
  // hidden and an empty label all give an empty string.
  static QString shown(SignInView& view, const char* name) {
    auto* l = view.findChild<QLabel*>(QString::fromLatin1(name));
    return l && l->isVisibleTo(&view) ? l->text() : QString();
  }
  // The user name the stand-in received with each sign-in.
  QStringList signInNames() {
    // One entry for each request, in the order of the records, so the list also shows how many
    // sign-ins there were.
    QStringList names;
    for (const apptest::StandinRecord& r : standin.records())
      if (r.path.startsWith(QLatin1String("/api/pc/login"))) names.append(r.field(QStringLiteral("username")));
    return names;
  }
};

TEST_F(RealSignIn, SignsInWithTheTrimmedNameAndTheUntouchedPassword) {
  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
                  tmp.path());
  ASSERT_EQ(model.start(), 1);
  SignInView view(model);
  view.show();

  // A wrong password: the service's reason, and the fields as they were.
  type(view, QString::fromUtf8("\xc2\xa0" "dj\t"), QStringLiteral("pa ss"));
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("signIn")), Qt::LeftButton);
  // The answer arrives through the event loop; the view counts as busy until then.
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }, 15000));
  EXPECT_EQ(shown(view, "signInError"), QStringLiteral("Wrong user name or password"));
  EXPECT_FALSE(model.state().signedIn);

  // The first two bytes are a no-break space in UTF-8, to be trimmed like the tab. The literal is
  // in two pieces because a hex escape takes in every hex digit that follows, and the d of dj is
  // one.
  type(view, QString::fromUtf8("\xc2\xa0" "dj\t"), QStringLiteral(" pa ss\t"));
  view.signIn();
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }, 15000));
  EXPECT_TRUE(shown(view, "signInError").isEmpty());
  // Waited for separately, as the end of the view's work does not promise that the model's state
  // has already changed.
  EXPECT_TRUE(apptest::waitFor([&] { return model.state().signedIn; }, 10000));
  EXPECT_EQ(model.state().user, QStringLiteral("dj"));
  EXPECT_TRUE(view.findChild<QLineEdit*>(QStringLiteral("password"))->text().isEmpty());
  // Both attempts, the refused one too, sent the trimmed name.
  EXPECT_EQ(signInNames(), (QStringList{QStringLiteral("dj"), QStringLiteral("dj")}));
  model.shutdown();
}

TEST_F(RealSignIn, AServiceThatRefusesThisVersionIsExplained) {
  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
                  tmp.path());
  ASSERT_EQ(model.start(), 1);
  {
    SignInView first(model);
    type(first, QStringLiteral("dj"), QStringLiteral(" pa ss\t"));
    first.signIn();
    // Waits for the connection as well as the sign-in, so the refusal below meets a working
    // session.
    ASSERT_TRUE(apptest::waitFor([&] { return model.state().signedIn && model.state().connected; }, 15000));
  }
  // The service stops taking this version: the sign-in view comes back and
  // says so in the service's words.
  const apptest::Fields refusal = {{QStringLiteral("status"), QStringLiteral("426")},
                                   {QStringLiteral("body"), QStringLiteral("msg=Please update Ovalis\n")}};
  standin.fault(QStringLiteral("*"), refusal, 0);
  // Nobody signs in here: the core meets the 426 in its own traffic with the service and reports
  // it as the state's problem.
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().problem == QLatin1String("too_old"); }, 15000))
      << model.state().problem.toStdString();
  // Built after the refusal, so the reason and the user name must come from the model's present
  // state, not from a change the view has seen.
  SignInView view(model);
  view.show();
  EXPECT_EQ(shown(view, "signInReason"), QStringLiteral("Please update Ovalis"));
  EXPECT_EQ(view.findChild<QLineEdit*>(QStringLiteral("user"))->text(), QStringLiteral("dj"));

  // Signing in again is refused the same way.
  view.findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral(" pa ss\t"));
  // Only the password was entered, since the view had already filled in the name.
  view.signIn();
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }, 15000));
  EXPECT_EQ(shown(view, "signInError"), QStringLiteral("Please update Ovalis"));
  model.shutdown();
}

}  // namespace
