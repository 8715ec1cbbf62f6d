/*
 * Checks how the model's account calls behave over a fake core: what reaches the core, on which
 * thread an answer lands, what an undecodable answer turns into and when the busy flags rise and
 * fall. The tests script the fake through its callbacks, start a call on the model and wait for
 * the answer to arrive in a local variable or for a flag to drop. Promises hold some calls inside
 * the fake, so that the state in the middle of a call can be looked at without relying on timing.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"

namespace {

// The model is declared after the fake, so it is destroyed first and the fake outlives it. It is
// optional because it can only be built in SetUp, once the temporary folder's path is known.
struct Account : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  std::optional<CoreModel> model;

  void SetUp() override {
    model.emplace(FakeCore::api(),
                  QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")},
                  tmp.path());
    ASSERT_EQ(model->start(), 1);
    // Starting makes calls of its own; forgetting them lets a test compare the call list with just
    // what it caused.
    fake.clearCalls();
  }
  void TearDown() override {
    // Waits out the slow calls first, so that the count below isn't read while one is still in
    // flight.
    EXPECT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 0; }));
    EXPECT_EQ(fake.outstanding(), 0);
  }

  // Returns the variable as it stands even when the wait runs out, so ASSERT_TRUE(wait(got)) stops
  // the test before an empty result is dereferenced.
  static std::optional<OkResult> wait(std::optional<OkResult>& got) {
    apptest::waitFor([&] { return got.has_value(); });
    return got;
  }
};

TEST_F(Account, SignInPassesItsFlagsAndAnswersOnTheMainThread) {
  struct Case {
    bool dev, remember;
    const char* call;
  };
  // In the recorded text the first digit is dev and the second remember: {true, false} must give
  // login("dj",1,0). The password doesn't appear there.
  const std::vector<Case> table = {
      {false, false, "login(\"dj\",0,0)"}, {true, false, "login(\"dj\",1,0)"}, {false, true, "login(\"dj\",0,1)"}};
  std::thread::id coreThread;
  fake.onLogin = [&](const std::string&, const std::string& password, int, int) {
    coreThread = std::this_thread::get_id();
    return password == "secret" ? std::string(R"({"ok":true,"message":""})")
                                : std::string(R"({"ok":false,"message":"Wrong password"})");
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.call);
    fake.clearCalls();
    std::optional<OkResult> got;
    model->login(QStringLiteral("dj"), QStringLiteral("secret"), c.dev, c.remember, nullptr, [&](const OkResult& r) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      got = r;
    });
    ASSERT_TRUE(wait(got));
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(fake.calls(), std::vector<std::string>{c.call});
    // The login callback noted the thread it ran on; it must not be the one that runs the test, or
    // a slow sign-in would freeze the window.
    EXPECT_NE(coreThread, std::this_thread::get_id());
  }
  // A refusal decodes like any other answer, so the core's own words must come through and not the
  // fallback text.
  std::optional<OkResult> refused;
  model->login(QStringLiteral("dj"), QStringLiteral("guess"), false, false, nullptr,
               [&](const OkResult& r) { refused = r; });
  ASSERT_TRUE(wait(refused));
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->message, QStringLiteral("Wrong password"));
}

TEST_F(Account, AnswersThatDoNotDecodeAreNoAnswer) {
  // Both fields are needed and each must have its type: {"ok":1,"message":""} has both keys, yet a
  // number is not taken for a boolean.
  for (const char* answer : {"", "not json", R"({"ok":true})", R"({"message":"x"})", R"({"ok":1,"message":""})", "[]"}) {
    SCOPED_TRACE(answer);
    fake.onTakeOver = [answer] { return std::string(answer); };
    std::optional<OkResult> got;
    model->takeOver(nullptr, [&](const OkResult& r) { got = r; });
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->message, QStringLiteral("No answer from the core"));
  }
  fake.nullAnswers = true;
  std::optional<OkResult> got;
  model->setStatus(1, nullptr, [&](const OkResult& r) { got = r; });
  ASSERT_TRUE(wait(got));
  EXPECT_EQ(got->message, QStringLiteral("No answer from the core"));
}

TEST_F(Account, StatusAndTakeOverCarryTheCoresMessage) {
  fake.onSetStatus = [](int) { return std::string(R"({"ok":false,"message":"Not signed in"})"); };
  fake.onTakeOver = [] {
    return std::string(R"({"ok":false,"message":"Sign in again to use your account on this computer."})");
  };
  // Two calls of different kinds run together; each has its own variable, so the order in which
  // they finish doesn't matter.
  std::optional<OkResult> status, takeOver;
  model->setStatus(3, nullptr, [&](const OkResult& r) { status = r; });
  model->takeOver(nullptr, [&](const OkResult& r) { takeOver = r; });
  ASSERT_TRUE(wait(status));
  ASSERT_TRUE(wait(takeOver));
  EXPECT_EQ(status->message, QStringLiteral("Not signed in"));
  EXPECT_EQ(takeOver->message, QStringLiteral("Sign in again to use your account on this computer."));
  EXPECT_TRUE(fake.called("set_status(3)"));
  // Checked without a wait: logout must have reached the core by the time it returns.
  model->logout();
  EXPECT_TRUE(fake.called("logout()"));
}

// A flag stays up while any call of its kind waits, and only that flag.
TEST_F(Account, BusyFlagsFollowTheCallsInFlight) {
  // One gate per login lets the test choose which of two overlapping calls ends first.
  std::promise<void> releaseFirst, releaseSecond;
  std::shared_future<void> first = releaseFirst.get_future().share(), second = releaseSecond.get_future().share();
  std::atomic<int> logins{0};
  fake.onLogin = [&](const std::string& user, const std::string&, int, int) {
    ++logins;
    (user == "one" ? first : second).wait();
    return std::string(R"({"ok":true,"message":""})");
  };
  // Two overlapping logins must give two signals, not four: the flag changes only when the first
  // call begins and the last one ends.
  QSignalSpy spy(&*model, &CoreModel::signingInChanged);
  int answers = 0;
  model->login(QStringLiteral("one"), QStringLiteral("pw"), false, false, nullptr, [&](const OkResult&) { ++answers; });
  EXPECT_TRUE(model->signingIn());
  model->login(QStringLiteral("two"), QStringLiteral("pw"), false, false, nullptr, [&](const OkResult&) { ++answers; });
  EXPECT_FALSE(model->takingOver());
  EXPECT_FALSE(model->settingStatus());
  // Both logins must be inside the core before the first is let go; otherwise the flag could be
  // seen up for a call that had not got there yet.
  ASSERT_TRUE(apptest::waitFor([&] { return logins == 2; }));
  releaseFirst.set_value();
  ASSERT_TRUE(apptest::waitFor([&] { return answers == 1; }));
  EXPECT_TRUE(model->signingIn());
  releaseSecond.set_value();
  ASSERT_TRUE(apptest::waitFor([&] { return answers == 2; }));
  EXPECT_FALSE(model->signingIn());
  EXPECT_EQ(spy.count(), 2);  // up once, down once

  std::promise<void> releaseStatus;
  std::shared_future<void> status = releaseStatus.get_future().share();
  fake.onSetStatus = [status](int) {
    status.wait();
    return std::string(R"({"ok":true,"message":""})");
  };
  QSignalSpy statusSpy(&*model, &CoreModel::settingStatusChanged);
  // Passes neither a receiver nor a callback, so the flag is the only sign of the end.
  model->setStatus(2);
  EXPECT_TRUE(model->settingStatus());
  EXPECT_FALSE(model->signingIn());
  releaseStatus.set_value();
  ASSERT_TRUE(apptest::waitFor([&] { return !model->settingStatus(); }));
  EXPECT_EQ(statusSpy.count(), 2);
}

TEST_F(Account, AnAnswerForAViewThatWentAwayIsDropped) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  fake.onSetStatus = [gate](int) {
    gate.wait();
    return std::string(R"({"ok":true,"message":""})");
  };
  auto* view = new QObject;
  bool delivered = false;
  model->setStatus(1, view, [&](const OkResult&) { delivered = true; });
  // The view goes while the call is still held at the gate, so the answer is certain to come after
  // it.
  delete view;
  release.set_value();
  // The flag must fall although nobody receives the answer, or the model would look busy for good.
  ASSERT_TRUE(apptest::waitFor([&] { return !model->settingStatus(); }));
  EXPECT_FALSE(delivered);
}

// White space is trimmed at both ends but kept inside, so "\nLine one\nline two\n" keeps its
// middle break. A text that is blank after trimming gives the built-in one.
TEST_F(Account, AlertText) {
  const std::string builtIn = "It's your turn to sing! Please come up to the stage.";
  const std::vector<std::pair<std::string, std::string>> table = {
      {"", builtIn},
      {" \n\t \r\n ", builtIn},
      {"  Your song is up!  ", "Your song is up!"},
      {"\nLine one\nline two\n", "Line one\nline two"},
  };
  EXPECT_EQ(model->alertText().toStdString(), builtIn);  // never stored
  for (const auto& [stored, shown] : table) {
    fake.setSettingValue("alert_text", stored);
    EXPECT_EQ(model->alertText().toStdString(), shown) << stored;
  }
  // Relies on the table's last row still being the stored setting.
  EXPECT_EQ(model->property("alertText").toString().toStdString(), "Line one\nline two");
}

}  // namespace
