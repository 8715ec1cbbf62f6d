// The reply bar, the problem banner and the status picker against the fake
// core: what they send, their busy state, and what the status line says.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/problem_banner.h"
#include "views/reply_bar.h"
#include "views/status_picker.h"

namespace {

// ModelFixture supplies the model, the fake core and the gate used below. request() fixes the id
// at 1, so requests differ by name, guest id and kind alone.
struct Actions : ::testing::Test, viewtest::ModelFixture {
  static RequestItem request(const char* name, const char* guest, const char* kind = "song") {
    RequestItem r;
    r.id = 1;
    r.name = QString::fromUtf8(name);
    r.guestId = QString::fromUtf8(guest);
    r.kind = QString::fromUtf8(kind);
    return r;
  }
};

// Runs one bar through the targets in turn, so each case also shows that setTarget() replaces what
// the previous target left behind. A target is usable only if it leads to a guest's phone: a
// request of kind "server" is refused although it has a guest id, and a walk-up because the guest
// id is empty.
TEST_F(Actions, ReplyBarPromptsAndWhenItCanSend) {
  ReplyBar bar(*model);
  struct Case {
    ReplyBar::Target target;
    QString prompt;
    bool enabled;
  };
  QueueItem walkUp;
  walkUp.singer = QStringLiteral("Walk-Up");
  QueueItem guest;
  guest.singer = QStringLiteral("Zoe");
  guest.guestId = QStringLiteral("p-9");
  const Case cases[] = {
      {ReplyBar::forRequest(std::nullopt), QStringLiteral("Select a guest's request to reply"), false},
      {ReplyBar::forRequest(request("Ovalis", "svc", "server")), QStringLiteral("Select a guest's request to reply"),
       false},
      {ReplyBar::forRequest(request("Walk-Up", "")), QStringLiteral("Select a guest's request to reply"), false},
      {ReplyBar::forRequest(request("Zoe", "p-9")), QStringLiteral("Message Zoe (shows on their phone)"), true},
      {ReplyBar::forSinger(std::nullopt), QStringLiteral("Select a singer to send them a message"), false},
      {ReplyBar::forSinger(walkUp), QStringLiteral("A walk-up singer has no phone to send to"), false},
      {ReplyBar::forSinger(guest), QStringLiteral("Message Zoe (shows on their phone)"), true},
  };
  for (const Case& c : cases) {
    bar.setTarget(c.target);
    EXPECT_EQ(bar.field()->placeholderText(), c.prompt);
    EXPECT_EQ(bar.isEnabled(), c.enabled) << c.prompt.toStdString();
  }
  bar.setTarget(ReplyBar::forRequest(request("Zoe", "p-9")));
  // An enabled bar is not enough to send; the button also needs text that is more than white
  // space.
  EXPECT_FALSE(bar.sendButton()->isEnabled());
  bar.field()->setText(QStringLiteral(" \t "));
  EXPECT_FALSE(bar.sendButton()->isEnabled());
  // Return takes another way to sending than the button, so the blank text has to be stopped there
  // too.
  QTest::keyClick(bar.field(), Qt::Key_Return);
  // Gives a reply that was wrongly started time to reach the fake before its absence is checked.
  apptest::spin(50);
  EXPECT_FALSE(fake.called("reply("));
  bar.field()->setText(QStringLiteral("Up next!"));
  EXPECT_TRUE(bar.sendButton()->isEnabled());
  // The typed text stays when the selection changes.
  bar.setTarget(ReplyBar::forRequest(std::nullopt));
  EXPECT_EQ(bar.field()->text(), QStringLiteral("Up next!"));
}

// The fake picks its answer by the text it gets, so a single handler serves both the accepted and
// the refused message.
TEST_F(Actions, ReplySuccessClearsTheFieldAndFailureKeepsIt) {
  fake.onReply = [](const std::string&, const std::string& text) {
    return text == "fail" ? std::string("{\"ok\":false,\"message\":\"Not signed in\"}")
                          : std::string("{\"ok\":true,\"message\":\"\"}");
  };
  ReplyBar bar(*model);
  bar.setTarget(ReplyBar::forRequest(request("Zoe", "p-9")));
  bar.field()->setText(QStringLiteral("  You're up next \n"));
  QTest::keyClick(bar.field(), Qt::Key_Return);
  ASSERT_TRUE(apptest::waitFor([&] { return !bar.busy(); }));
  // The text is trimmed before it goes out: the blanks and the line break around "You're up next"
  // do not reach the core.
  EXPECT_TRUE(fake.called("reply(\"p-9\",\"You're up next\")"));
  EXPECT_EQ(model->statusText(), QStringLiteral("Message sent to Zoe."));
  EXPECT_TRUE(bar.field()->text().isEmpty());

  bar.field()->setText(QStringLiteral("fail"));
  bar.send();
  ASSERT_TRUE(apptest::waitFor([&] { return !bar.busy(); }));
  EXPECT_EQ(model->statusText(), QStringLiteral("Couldn't send the message: Not signed in"));
  EXPECT_EQ(bar.field()->text(), QStringLiteral("fail"));

  // An answer that is not JSON has no message to quote, so the status line falls back to a fixed
  // reason. The field still holds "fail" from the refused attempt, which is why send() has
  // something to send without new typing.
  fake.onReply = [](const std::string&, const std::string&) { return std::string("garbage"); };
  bar.send();
  ASSERT_TRUE(apptest::waitFor([&] { return !bar.busy(); }));
  EXPECT_EQ(model->statusText(), QStringLiteral("Couldn't send the message: No answer from the core"));
}

// The gate holds the fake's answer back, which keeps the bar busy for as long as the test needs to
// look at it and change the target.
TEST_F(Actions, ReplyIsBusyOnceAndALateAnswerNamesWhomItWentTo) {
  fake.onReply = [this](const std::string&, const std::string&) {
    gate.wait();
    return std::string("{\"ok\":true,\"message\":\"\"}");
  };
  ReplyBar bar(*model);
  bar.setTarget(ReplyBar::forRequest(request("Zoe", "p-9")));
  bar.field()->setText(QStringLiteral("hello"));
  QTest::keyClick(bar.field(), Qt::Key_Return);
  // The second Return comes while the first message is under way and must be dropped; the count of
  // one call below proves it.
  QTest::keyClick(bar.field(), Qt::Key_Return);
  EXPECT_TRUE(bar.busy());
  EXPECT_FALSE(bar.sendButton()->isEnabled());
  // The call has to be inside the fake before the target changes, otherwise the test would not
  // show that an answer under way is unaffected.
  ASSERT_TRUE(apptest::waitFor([&] { return gate.waiting() == 1; }));
  // The DJ selects another guest while the message is on its way.
  bar.setTarget(ReplyBar::forRequest(request("Max", "p-2")));
  gate.open();
  ASSERT_TRUE(apptest::waitFor([&] { return !bar.busy(); }));
  EXPECT_EQ(fake.countCalls("reply("), 1);
  // The name belongs to the message, not to the current target: the bar points at Max by now, yet
  // the line says Zoe.
  EXPECT_EQ(model->statusText(), QStringLiteral("Message sent to Zoe."));
}

// The bar and the picker are destroyed while their calls wait at the gate. The answers must then
// be handled without touching either widget and still end up in the model's status text.
TEST_F(Actions, AnswerAfterTheViewWentAwayStillReachesTheStatusLine) {
  fake.onReply = [this](const std::string&, const std::string&) {
    gate.wait();
    return std::string("{\"ok\":false,\"message\":\"Timed out\"}");
  };
  fake.onSetStatus = [this](int) {
    gate.wait();
    return std::string("{\"ok\":false,\"message\":\"Service busy\"}");
  };
  signedIn();
  QStringList said;
  // Collects each status text as it changes, because the second answer overwrites the first in the
  // model.
  QObject::connect(model.get(), &CoreModel::statusTextChanged, [&] { said << model->statusText(); });
  {
    ReplyBar bar(*model);
    bar.setTarget(ReplyBar::forRequest(request("Zoe", "p-9")));
    bar.field()->setText(QStringLiteral("hello"));
    bar.send();
    StatusPicker picker(*model);
    picker.change(2);
    // Two waiting at once also shows that the reply and the status change do not queue behind each
    // other. Both must have arrived before the scope ends, so that the widgets go in mid-call.
    ASSERT_TRUE(apptest::waitFor([&] { return gate.waiting() == 2; }));
  }
  gate.open();
  ASSERT_TRUE(apptest::waitFor([&] { return said.size() == 2; }));
  // The two answers may come in either order, so the texts are sorted before they are compared.
  said.sort();
  EXPECT_EQ(said, (QStringList{QStringLiteral("Couldn't change it: Service busy"),
                               QStringLiteral("Couldn't send the message: Timed out")}));
  // The picker that asked is gone; the model still shows what the core has.
  EXPECT_TRUE(fake.called("state()"));
}

// Follows the picker from the placeholder through an accepted and a refused change to going
// offline. The fourth entry at the start is the "…" placeholder, which is gone once a connected
// state arrives and leaves three choices.
TEST_F(Actions, StatusPickerStatesAndChanges) {
  StatusPicker picker(*model);
  // Before the first connected state: "…" and disabled.
  EXPECT_EQ(picker.combo()->currentText(), QStringLiteral("…"));
  EXPECT_FALSE(picker.combo()->isEnabled());
  EXPECT_EQ(picker.combo()->count(), 4);
  signedIn();
  EXPECT_EQ(picker.combo()->count(), 3);
  EXPECT_EQ(picker.combo()->currentText(), QStringLiteral("Requests On"));
  EXPECT_TRUE(picker.combo()->isEnabled());
  EXPECT_EQ(picker.combo()->toolTip(), QStringLiteral("What guests can do on your tunedeck page"));

  fake.clearCalls();
  // 1 is the status already shown, and 0, 4 and -1 are not among the choices; none of them may
  // reach the core.
  for (int ignored : {1, 0, 4, -1}) picker.change(ignored);
  apptest::spin(50);
  EXPECT_FALSE(fake.called("set_status("));

  // Status 3 is refused and others are accepted. The first change waits at the gate so that the
  // busy state can be seen; the later change(3) relies on the gate staying open.
  fake.onSetStatus = [this](int status) {
    gate.wait();
    return status == 3 ? std::string("{\"ok\":false,\"message\":\"The service said no\"}")
                       : std::string("{\"ok\":true,\"message\":\"\"}");
  };
  // Chosen from the menu, as the DJ does.
  const int off = picker.combo()->findData(2);
  picker.combo()->setCurrentIndex(off);
  // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
  // the test emits it itself.
  emit picker.combo()->activated(off);
  EXPECT_TRUE(picker.busy());
  EXPECT_FALSE(picker.combo()->isEnabled());
  gate.open();
  ASSERT_TRUE(apptest::waitFor([&] { return !picker.busy(); }));
  EXPECT_TRUE(fake.called("set_status(2)"));
  // A change that worked says nothing; only a refusal writes to the status line.
  EXPECT_TRUE(model->statusText().isEmpty());
  EXPECT_TRUE(picker.combo()->isEnabled());

  fake.clearCalls();
  picker.change(3);
  ASSERT_TRUE(apptest::waitFor([&] { return !picker.busy(); }));
  EXPECT_EQ(model->statusText(), QStringLiteral("Couldn't change it: The service said no"));
  // The picker goes back to what the core really has.
  EXPECT_TRUE(fake.called("state()"));
  // The fake accepted 2 earlier, but the state it reports still has 1, and that is what the picker
  // returns to, not the last accepted choice.
  EXPECT_EQ(picker.shown(), 1);

  // Offline: disabled.
  AppState s = model->state();
  s.connected = false;
  model->setState(s);
  EXPECT_FALSE(picker.combo()->isEnabled());
}

// Each case sets a whole new state on the same banner, so a kind, title or button left over from
// the case before would show up as a failure. The checks follow setState() directly, which means
// the banner must update within that call.
TEST_F(Actions, ProblemBannerKindsAndTexts) {
  ProblemBanner banner(*model);
  struct Case {
    QString problem, message, error;
    bool connected;
    qint64 offlineSince;
    ProblemBanner::Kind kind;
    QString title, text;
  };
  // Starts with the full stop because the banner strips dots from the ends of the error first:
  // "..No network" becomes "No network", and "Couldn't reach the server." does not end in two
  // dots.
  const QString tail = QStringLiteral(". Guests can't send requests until it's back. Trying again every few seconds.");
  // A connection error counts only while disconnected: "Timeout" with connected set shows nothing.
  // Being disconnected without an error text shows nothing either. "taken_over" shows even while
  // connected, with the core's message, trimmed, put before the fixed sentence. The expected 9:05
  // PM needs the test process to run in UTC with a 12-hour locale.
  const Case cases[] = {
      {QString(), QString(), QString(), false, 0, ProblemBanner::Kind::none, {}, {}},
      {QString(), QString(), QStringLiteral("Timeout"), true, 0, ProblemBanner::Kind::none, {}, {}},
      {QStringLiteral("signin_failed"), QString(), QString(), false, 0, ProblemBanner::Kind::none, {}, {}},
      {QStringLiteral("taken_over"), QString(), QString(), true, 0, ProblemBanner::Kind::takenOver,
       QStringLiteral("Signed in on another computer"),
       QStringLiteral("Requests and messages go there now, not here.")},
      {QStringLiteral("taken_over"), QStringLiteral(" \tSigned in at the Harbour Bar. "), QString(), true, 0,
       ProblemBanner::Kind::takenOver, QStringLiteral("Signed in on another computer"),
       QStringLiteral("Signed in at the Harbour Bar. Requests and messages go there now, not here.")},
      {QString(), QString(), QStringLiteral("Couldn't reach the server."), false, 0,
       ProblemBanner::Kind::connection, QStringLiteral("Not connected"),
       QStringLiteral("Couldn't reach the server") + tail},
      // 2026-03-14 21:05 UTC
      {QString(), QString(), QStringLiteral("..No network"), false, 1773522300, ProblemBanner::Kind::connection,
       QStringLiteral("Not connected since 9:05 PM"), QStringLiteral("No network") + tail},
  };
  for (const Case& c : cases) {
    AppState s;
    s.signedIn = true;
    s.problem = c.problem;
    s.problemMessage = c.message;
    s.connError = c.error;
    s.connected = c.connected;
    s.offlineSince = c.offlineSince;
    model->setState(s);
    EXPECT_EQ(banner.kind(), c.kind) << c.error.toStdString();
    EXPECT_EQ(!banner.isHidden(), c.kind != ProblemBanner::Kind::none);
    // Without a problem the title and text are not compared, so what a hidden banner holds is left
    // open.
    if (c.kind == ProblemBanner::Kind::none) continue;
    // The locale's short time may put a narrow space before PM.
    QString title = banner.title();
    title.replace(QChar(0x202F), QLatin1Char(' '));
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(banner.text(), c.text);
    // isVisibleTo() asks whether the button would show if the banner did, so the result does not
    // depend on the banner being on screen.
    EXPECT_EQ(banner.button()->isVisibleTo(&banner), c.kind == ProblemBanner::Kind::takenOver);
  }
  // With no offline time known, the title leaves out the "since" part.
  EXPECT_EQ(ProblemBanner::offlineTitle(AppState{}), QStringLiteral("Not connected"));
}

// The button's work depends on whether the account is remembered. If not, it logs out, which
// happens within the click and leaves the banner idle. If so, it asks the core to take the account
// back, which runs in the background and keeps the banner busy until the answer.
TEST_F(Actions, TakeOverSignsOutOrTakesTheAccountBack) {
  ProblemBanner banner(*model);
  AppState s;
  s.signedIn = true;
  s.connected = true;
  s.problem = QStringLiteral("taken_over");
  s.remembered = false;
  model->setState(s);
  EXPECT_EQ(banner.button()->text(), QStringLiteral("Sign in here"));
  fake.clearCalls();
  QTest::mouseClick(banner.button(), Qt::LeftButton);
  // Compares the full list of calls, so the click may cause nothing besides the logout.
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"logout()"});
  EXPECT_FALSE(banner.busy());

  s.remembered = true;
  model->setState(s);
  EXPECT_EQ(banner.button()->text(), QStringLiteral("Take Over"));
  fake.onTakeOver = [this] {
    gate.wait();
    return std::string("{\"ok\":false,\"message\":\"Wrong password\"}");
  };
  fake.clearCalls();
  banner.takeOver();
  EXPECT_TRUE(banner.busy());
  EXPECT_FALSE(banner.button()->isEnabled());
  EXPECT_EQ(model->statusText(), QStringLiteral("Taking over your account…"));
  // A second request while the first waits at the gate must be ignored; the count below stays at
  // one.
  banner.takeOver();
  gate.open();
  ASSERT_TRUE(apptest::waitFor([&] { return !banner.busy(); }));
  EXPECT_EQ(fake.countCalls("take_over()"), 1);
  EXPECT_EQ(model->statusText(), QStringLiteral("Couldn't take over: Wrong password"));
  EXPECT_TRUE(banner.button()->isEnabled());

  // The handler is replaced only now, when no call is running that could still use the old one.
  fake.onTakeOver = [] { return std::string("{\"ok\":true,\"message\":\"\"}"); };
  banner.takeOver();
  ASSERT_TRUE(apptest::waitFor([&] { return !banner.busy(); }));
  EXPECT_EQ(model->statusText(), QStringLiteral("This computer has your account again."));
  // The banner stays until the core reports a state without the problem.
  EXPECT_EQ(banner.kind(), ProblemBanner::Kind::takenOver);
  s.problem.clear();
  model->setState(s);
  EXPECT_EQ(banner.kind(), ProblemBanner::Kind::none);
}

}  // namespace
