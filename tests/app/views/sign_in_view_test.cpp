/*
 * Drives SignInView through its real widgets, with a FakeCore answering in place of the core. A
 * test starts a CoreModel on a chosen state, builds the view on it, fills the fields and signs in.
 * The attempt reaches the fake's onLogin, which can record the values and returns a JSON answer,
 * and the view turns that answer into what it shows. The handler runs while the test's event loop
 * goes on, so results are read only after a wait, and the record of logins is shared under a
 * mutex. start() has to come before the view, which needs a model to refer to.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "support/screenshot.h"
#include "views/sign_in_view.h"
#include "views/web_link.h"

namespace {

// What the fake core's sign-in received, as the core would see it.
struct Login {
  std::string user, password;
  // -1 is neither of the values 0 and 1 that the tests expect, so a flag that was never filled in
  // can't pass for a real choice.
  int dev = -1, remember = -1;
};

// Receives links in place of the browser. QDesktopServices finds the handler method by its name at
// run time, so open must stay a slot of a Q_OBJECT class, and the .moc include at the end of the
// file has to stay with it.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Kept in click order, because the links test compares the whole list.
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// Members are destroyed in reverse order, so the model goes first, while the fake, the mutex and
// the record that a sign-in handler uses still exist. Keep model last.
struct SignIn : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  std::mutex mutex;
  std::vector<Login> logins;
  // The default handler reads this at each call, so a test can change the outcome between two
  // attempts without installing a new handler.
  std::string answer = R"({"ok":true,"message":""})";
  // Optional because its arguments differ per test: start() builds it, and may build it again
  // within one test.
  std::optional<CoreModel> model;

  void SetUp() override {
    fake.onLogin = [this](const std::string& u, const std::string& p, int dev, int remember) {
      std::lock_guard<std::mutex> hold(mutex);
      logins.push_back({u, p, dev, remember});
      return answer;
    };
  }
  // A sign-in may still be running when the test body ends, and its handler uses this fixture. The
  // wait lets it finish before the members go; a test that has already reset the model has nothing
  // to wait for.
  void TearDown() override {
    if (model) {
      EXPECT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 0; }));
    }
  }

  // A model whose program folder counts as installed or not.
  CoreModel& start(const std::string& state = R"({"signed_in":false})", bool installed = false,
                   bool devArgument = false) {
    // Set before the model is built, so that the model starts from this state.
    fake.stateJson = state;
    QStringList args = {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")};
    if (devArgument) args.append(QStringLiteral("--dev"));
    // emplace destroys an earlier model first, so a reference from a previous start() is no longer
    // valid. The last argument is the program folder: the fixed path counts as installed, the
    // temporary one as a copy run from its build.
    model.emplace(FakeCore::api(), args, installed ? QStringLiteral("/opt/Ovalis/bin") : tmp.path());
    // EXPECT rather than ASSERT, since gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_EQ(model->start(), 1);
    return *model;
  }

  // Returns a copy made under the lock, so a test can examine it while the handler may be adding
  // another entry.
  std::vector<Login> taken() {
    std::lock_guard<std::mutex> hold(mutex);
    return logins;
  }

  // Looks the field up by its object name, so renaming a widget in the view breaks these tests;
  // the result is null when nothing matches.
  static QLineEdit* field(SignInView& v, const char* name) {
    return v.findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  static QPushButton* button(SignInView& v) { return v.findChild<QPushButton*>(QStringLiteral("signIn")); }
  static QString shownError(SignInView& v) {
    auto* l = v.findChild<QLabel*>(QStringLiteral("signInError"));
    // isVisibleTo asks whether the label would show if the view did, so this also works on a view
    // that was never shown. A hidden label counts as no error, whatever text it still holds.
    return l && l->isVisibleTo(&v) ? l->text() : QString();
  }
  static QString shownReason(SignInView& v) { return v.findChild<QLabel*>(QStringLiteral("signInReason"))->text(); }

  // Keyboard focus belongs to the active window, so the hasFocus() checks and the typed keys mean
  // something only after this has succeeded.
  static void showActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
};

TEST_F(SignIn, TheLineUnderTheTitleExplainsTheProblem) {
  struct Case {
    QString problem, message, shown;
  };
  // Full stops at either end of a message are dropped where it goes inside the brackets:
  // "..Locked..." becomes "(Locked)". For too_old a message replaces the whole line and keeps its
  // own stop. An offline problem leaves the ordinary line, even with a message.
  const QList<Case> cases = {
      {QString(), QString(), QStringLiteral("Sign in with your Ovalis account.")},
      {QStringLiteral("offline"), QStringLiteral("No network"), QStringLiteral("Sign in with your Ovalis account.")},
      {QStringLiteral("signin_failed"), QString(), QStringLiteral("Your session ended. Please sign in again.")},
      {QStringLiteral("signin_failed"), QStringLiteral("Your password was changed."),
       QStringLiteral("Your session ended (Your password was changed). Please sign in again.")},
      {QStringLiteral("signin_failed"), QStringLiteral("..Locked..."),
       QStringLiteral("Your session ended (Locked). Please sign in again.")},
      {QStringLiteral("too_old"), QString(),
       QStringLiteral("This version is too old for the server. Please download the latest Ovalis.")},
      {QStringLiteral("too_old"), QStringLiteral("Please update Ovalis."), QStringLiteral("Please update Ovalis.")},
  };
  for (const Case& c : cases) {
    AppState s;
    s.problem = c.problem;
    s.problemMessage = c.message;
    EXPECT_EQ(SignInView::reason(s), c.shown) << c.problem.toStdString() << " " << c.message.toStdString();
  }

  // The line follows the state as the core reports it.
  start();
  SignInView view(*model);
  EXPECT_EQ(shownReason(view), QStringLiteral("Sign in with your Ovalis account."));
  // The state says signed in and still carries a problem; the line follows the problem. The update
  // need not have arrived when raise() returns, hence the wait.
  fake.raise(CoreModel::eventState,
             R"({"signed_in":true,"user":"dj","problem":"too_old","problem_message":"Please update Ovalis"})");
  EXPECT_TRUE(apptest::waitFor([&] { return shownReason(view) == QLatin1String("Please update Ovalis"); }));
}

TEST_F(SignIn, OpensWithTheRememberedNameAndTheFocusWhereTypingGoesNext) {
  {
    // Each half has its own block so that the first view is gone before the second start()
    // replaces the model it refers to.
    start(R"({"signed_in":false,"user":"dj"})");
    SignInView view(*model);
    showActive(view);
    EXPECT_EQ(field(view, "user")->text(), QStringLiteral("dj"));
    EXPECT_TRUE(field(view, "password")->hasFocus());
    // The name alone is not enough: the button stays off until a password is there too.
    EXPECT_FALSE(button(view)->isEnabled());
    apptest::screenshot(view, QStringLiteral("sign-in-remembered"), QSize(460, 720));
  }
  {
    start();
    SignInView view(*model);
    showActive(view);
    EXPECT_TRUE(field(view, "user")->text().isEmpty());
    EXPECT_TRUE(field(view, "user")->hasFocus());
    auto* remember = view.findChild<QCheckBox*>(QStringLiteral("remember"));
    ASSERT_NE(remember, nullptr);
    EXPECT_TRUE(remember->isChecked());
    EXPECT_EQ(remember->text(), QStringLiteral("Keep me signed in on this computer"));
  }
}

TEST_F(SignIn, SignsInWithTheTypedValues) {
  start();
  SignInView view(*model);
  showActive(view);
  QTest::keyClicks(field(view, "user"), QStringLiteral("dj"));
  QTest::keyClicks(field(view, "password"), QStringLiteral("s3cret"));
  ASSERT_TRUE(button(view)->isEnabled());
  // The box starts out ticked, so only unticking it shows that the view passes on the choice and
  // not a fixed value.
  view.findChild<QCheckBox*>(QStringLiteral("remember"))->setChecked(false);
  QTest::mouseClick(button(view), Qt::LeftButton);
  // The click itself must make the view busy; otherwise this wait would end at once, before the
  // answer is in.
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
  const auto got = taken();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].user, "dj");
  EXPECT_EQ(got[0].password, "s3cret");
  // The starting state doesn't mention the test server, so the flag goes out as 0.
  EXPECT_EQ(got[0].dev, 0);
  EXPECT_EQ(got[0].remember, 0);
  // The password goes; the main view takes over when the state arrives.
  EXPECT_TRUE(field(view, "password")->text().isEmpty());
  EXPECT_TRUE(shownError(view).isEmpty());
  // Nothing of the password reaches the record of calls.
  for (const std::string& call : fake.calls()) EXPECT_EQ(call.find("s3cret"), std::string::npos) << call;
}

TEST_F(SignIn, AFailedSignInShowsWhyAndKeepsTheFields) {
  struct Case {
    std::string answer;
    QString shown;
  };
  // An answer that is not JSON, or a refusal without a message, gets the same general text, so a
  // failure never looks like silence.
  const QList<Case> cases = {
      {R"({"ok":false,"message":"Wrong user name or password"})", QStringLiteral("Wrong user name or password")},
      {R"({"ok":false,"message":"Couldn't reach the server"})", QStringLiteral("Couldn't reach the server")},
      {"not json", QStringLiteral("No answer from the core")},
      {"", QStringLiteral("No answer from the core")},
      {R"({"ok":false})", QStringLiteral("No answer from the core")},
  };
  start();
  SignInView view(*model);
  showActive(view);
  field(view, "user")->setText(QStringLiteral("dj"));
  field(view, "password")->setText(QStringLiteral("guess"));
  for (const Case& c : cases) {
    // Changed only while no attempt is running, as the handler reads it during the call.
    answer = c.answer;
    view.signIn();
    ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
    EXPECT_EQ(shownError(view), c.shown) << c.answer;
    EXPECT_EQ(field(view, "user")->text(), QStringLiteral("dj"));
    // A refusal keeps the password so that a typing error can be corrected; success empties it.
    EXPECT_EQ(field(view, "password")->text(), QStringLiteral("guess"));
    EXPECT_TRUE(button(view)->isEnabled());
  }
  apptest::screenshot(view, QStringLiteral("sign-in-refused"), QSize(460, 720));
  // A new attempt clears the old failure while it waits.
  answer = R"({"ok":true,"message":""})";
  view.signIn();
  // No events have been processed since signIn(), so the old error must be cleared by that call
  // itself and not by the answer.
  EXPECT_TRUE(shownError(view).isEmpty());
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
  EXPECT_TRUE(shownError(view).isEmpty());
}

// Two texts come from two sources: the line under the title from the state, whose empty message
// gives the built-in wording, and the error from the answer to this attempt.
TEST_F(SignIn, TooOldShowsTheRefusalAboveTheForm) {
  start(R"({"signed_in":true,"user":"dj","problem":"too_old","problem_message":""})");
  answer = R"({"ok":false,"message":"Please update Ovalis"})";
  SignInView view(*model);
  showActive(view);
  EXPECT_EQ(shownReason(view),
            QStringLiteral("This version is too old for the server. Please download the latest Ovalis."));
  // Only the password is filled in; the name comes from the state's user.
  field(view, "password")->setText(QStringLiteral("pw"));
  view.signIn();
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
  EXPECT_EQ(shownError(view), QStringLiteral("Please update Ovalis"));
  apptest::screenshot(view, QStringLiteral("sign-in-too-old"), QSize(460, 720));
}

TEST_F(SignIn, BlanksAroundTheNameGoButThePasswordGoesAsTyped) {
  struct Case {
    QString user;
    std::string sent;
  };
  // Blanks go from the ends only, so "d j" keeps its inner space. The literals are split after
  // \xa0 and \x80 style escapes because a hex escape takes in every hex digit that follows:
  // unsplit, the d of "dj" would become part of the character.
  const QList<Case> cases = {
      {QStringLiteral("  dj  "), "dj"},
      {QString::fromUtf8("\t\xc2\xa0" "dj\xc2\xa0\t"), "dj"},  // tab and no-break space
      {QString::fromUtf8("\xe2\x80\x83" "d j\xe3\x80\x80"), "d j"},  // em space, ideographic space
      {QStringLiteral("dj\n"), "dj\n"},                       // a line break is not a blank
      {QStringLiteral("   "), ""},                            // only blanks still counts as typed
  };
  start();
  SignInView view(*model);
  showActive(view);
  // Blanks at both ends and a non-ASCII letter: trimming or a wrong encoding would both show up in
  // the comparison with the UTF-8 bytes.
  const QString password = QString::fromUtf8("  p\xc3\xa4ss \t");
  for (const Case& c : cases) {
    field(view, "user")->setText(c.user);
    field(view, "password")->setText(password);
    // Makes sure the line edit itself left the text alone, so that any trimming seen below is the
    // view's work.
    ASSERT_EQ(field(view, "user")->text(), c.user) << "the field changed what was put in";
    // The button goes by the text as typed, not as trimmed: three spaces enable it although the
    // name sent is empty.
    ASSERT_TRUE(button(view)->isEnabled()) << c.sent;
    // Emptied for each case, so the count below must be exactly one.
    logins.clear();
    view.signIn();
    ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
    // Success empties the password; the next case types it again.
    const auto got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].user, c.sent);
    EXPECT_EQ(got[0].password, password.toStdString());
  }
  auto* pw = field(view, "password");
  EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
  // Each hint is tested as a single bit, so the field may carry further hints.
  EXPECT_TRUE(pw->inputMethodHints() & Qt::ImhSensitiveData);
  EXPECT_TRUE(pw->inputMethodHints() & Qt::ImhNoPredictiveText);
  EXPECT_TRUE(pw->inputMethodHints() & Qt::ImhNoAutoUppercase);
}

TEST_F(SignIn, ReturnInTheNameMovesOnAndReturnInThePasswordSignsIn) {
  start();
  SignInView view(*model);
  showActive(view);
  QTest::keyClicks(field(view, "user"), QStringLiteral("dj"));
  QTest::keyClick(field(view, "user"), Qt::Key_Return);
  EXPECT_TRUE(field(view, "password")->hasFocus());
  // That nothing happens can't be waited for, so the event loop gets 50 ms in which a mistaken
  // sign-in would turn up in the record.
  apptest::spin(50);
  EXPECT_TRUE(taken().empty());
  // Return with an empty password does nothing either.
  QTest::keyClick(field(view, "password"), Qt::Key_Return);
  apptest::spin(50);
  EXPECT_TRUE(taken().empty());
  QTest::keyClicks(field(view, "password"), QStringLiteral("pw"));
  // Key_Enter is the keypad's key and has a code of its own, apart from Key_Return; both must sign
  // in.
  QTest::keyClick(field(view, "password"), Qt::Key_Enter);
  ASSERT_TRUE(apptest::waitFor([&] { return taken().size() == 1; }));
  // Return anywhere else in the view is the button's.
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
  // The successful attempt emptied the password, and without one the button would be off and
  // Return would do nothing.
  field(view, "password")->setText(QStringLiteral("pw"));
  auto* remember = view.findChild<QCheckBox*>(QStringLiteral("remember"));
  remember->setFocus();
  QTest::keyClick(remember, Qt::Key_Return);
  ASSERT_TRUE(apptest::waitFor([&] { return taken().size() == 2; }));
}

TEST_F(SignIn, WhileWaitingTheButtonSpinsAndASecondPressDoesNothing) {
  // Atomic because the test sets it while the handler is polling it in the middle of a call.
  std::atomic<bool> release{false};
  // Records the attempt first and then holds back the answer, so one entry in the record means the
  // call has arrived and the view is still waiting.
  fake.onLogin = [&](const std::string& u, const std::string& p, int dev, int remember) {
    {
      // The lock ends with this block, before the polling loop. Held any longer, it would block
      // taken() in the test, which then could never set release.
      std::lock_guard<std::mutex> hold(mutex);
      logins.push_back({u, p, dev, remember});
    }
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::string(R"({"ok":false,"message":"Wrong user name or password"})");
  };
  start();
  SignInView view(*model);
  showActive(view);
  field(view, "user")->setText(QStringLiteral("dj"));
  field(view, "password")->setText(QStringLiteral("pw"));
  QTest::mouseClick(button(view), Qt::LeftButton);
  ASSERT_TRUE(apptest::waitFor([&] { return taken().size() == 1; }));
  EXPECT_TRUE(view.busy());
  EXPECT_FALSE(button(view)->isEnabled());
  EXPECT_TRUE(button(view)->text().isEmpty());
  EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("signInSpinner"))->isVisible());
  apptest::screenshot(view, QStringLiteral("sign-in-busy"), QSize(460, 720));
  // Tries again both by a direct call and by the keyboard; either one must be dropped while the
  // first attempt runs.
  view.signIn();
  QTest::keyClick(field(view, "password"), Qt::Key_Return);
  // The fields stay editable meanwhile.
  QTest::keyClicks(field(view, "password"), QStringLiteral("x"));
  EXPECT_EQ(field(view, "password")->text(), QStringLiteral("pwx"));
  // Gives a wrongly started second call time to be recorded before the first is let go.
  apptest::spin(50);
  release = true;
  ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
  EXPECT_EQ(taken().size(), 1u);
  EXPECT_EQ(button(view)->text(), QStringLiteral("Sign in"));
  EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("signInSpinner"))->isVisible());
  EXPECT_EQ(shownError(view), QStringLiteral("Wrong user name or password"));
}

// The view is deleted between the call and its answer, so the answer comes back with no view left
// to show it.
TEST_F(SignIn, AViewClosedWhileWaitingIsLeftAlone) {
  std::atomic<bool> release{false};
  fake.onLogin = [&](const std::string&, const std::string&, int, int) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::string(R"({"ok":false,"message":"late"})");
  };
  start();
  auto* view = new SignInView(*model);
  field(*view, "user")->setText(QStringLiteral("dj"));
  field(*view, "password")->setText(QStringLiteral("pw"));
  view->signIn();
  delete view;
  release = true;
  // The handler refers to the local release, so the call must be over before this test returns.
  EXPECT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 0; }));
  // Lets events that are still queued run here, so that a late delivery to the deleted view would
  // surface in this test and not in a later one.
  apptest::spin(20);
}

// The box is offered to a copy that is not installed, or to any copy started with --dev. Where it
// is missing, the remembered choice is ignored: the account link and the sign-in both use the
// production server.
TEST_F(SignIn, TheTestServerIsOfferedOnlyWhereAllowed) {
  struct Case {
    const char* what;
    bool installed, devArgument, offered;
  };
  const QList<Case> cases = {
      {"a copy run from its build", false, false, true},
      {"an installed copy", true, false, false},
      {"an installed copy started with --dev", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The state remembers the test server; only a copy that may offer it uses it.
    start(R"({"signed_in":false,"user":"dj","dev":true})", c.installed, c.devArgument);
    SignInView view(*model);
    auto* dev = view.findChild<QCheckBox*>(QStringLiteral("dev"));
    auto* account = view.findChild<WebLink*>(QStringLiteral("accountPage"));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(dev != nullptr, c.offered);
    if (dev) {
      EXPECT_EQ(dev->text(), QStringLiteral("Use the test server (" OVC_TEST_HOST ")"));
      EXPECT_TRUE(dev->isChecked());
      EXPECT_EQ(account->url().toString(), QStringLiteral("https://" OVC_TEST_HOST "/djindex"));
      // Two cases offer the box; taking the picture in only one keeps the other from writing the
      // same name.
      if (!c.installed) apptest::screenshot(view, QStringLiteral("sign-in-test-server"), QSize(460, 720));
    } else {
      EXPECT_EQ(account->url().toString(), QStringLiteral("https://" OVC_PRODUCTION_HOST "/djindex"));
    }
    field(view, "password")->setText(QStringLiteral("pw"));
    logins.clear();
    view.signIn();
    ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
    ASSERT_EQ(taken().size(), 1u);
    EXPECT_EQ(taken()[0].dev, c.offered ? 1 : 0);
    if (dev) {
      // Unticking must move the account link at once, without another sign-in.
      dev->setChecked(false);
      EXPECT_EQ(account->url().toString(), QStringLiteral("https://" OVC_PRODUCTION_HOST "/djindex"));
    }
    EXPECT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 0; }));
    model.reset();
  }
}

TEST_F(SignIn, TheLinksOpenTheServicesPagesInTheBrowser) {
  start();
  SignInView view(*model);
  showActive(view);
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  QList<WebLink*> links = view.findChildren<WebLink*>();
  // The checks below rely on the order in which findChildren returns the links: the one for
  // creating an account first, the settings page second.
  ASSERT_EQ(links.size(), 2);
  for (WebLink* link : links) {
    EXPECT_TRUE(link->isVisible());
    QTest::mouseClick(link, Qt::LeftButton);
  }
  // The handler is global to the program and points at the local catcher, so it is removed before
  // the catcher goes out of scope.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://" OVC_PRODUCTION_HOST "/")),
                                         QUrl(QStringLiteral("https://" OVC_PRODUCTION_HOST "/djindex"))}));
  EXPECT_EQ(links[0]->title(), QStringLiteral("Create One for Free"));
  EXPECT_EQ(links[1]->title(), QStringLiteral("Open your Settings Page"));

  // An address that is not a valid URL shows no link at all.
  for (const char* bad : {"", "not a url", "https://", "http://exa mple.com/"}) {
    WebLink link(QStringLiteral("Broken"), QString::fromLatin1(bad));
    // An invalid link stays hidden even when it is shown explicitly.
    link.show();
    EXPECT_FALSE(link.valid()) << bad;
    EXPECT_FALSE(link.isVisible()) << bad;
  }
  QWidget holder;
  // As a child it would normally appear along with its parent; the bad address keeps it hidden
  // until setUrl() brings a valid one, with no further show().
  auto* inside = new WebLink(QStringLiteral("Broken"), QStringLiteral("nothing"), &holder);
  holder.show();
  EXPECT_FALSE(inside->isVisible());
  inside->setUrl(QStringLiteral("https://example.com/"));
  EXPECT_TRUE(inside->isVisible());
}

// The secondary and failure texts keep their distance from the window colour
// in a dark palette as in a light one.
TEST_F(SignIn, TextsStayReadableInADarkPalette) {
  // The palette belongs to the whole application, so it is kept here and put back at the end for
  // the tests that follow.
  const QPalette light = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(40, 40, 42));
  dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::Text, QColor(235, 235, 235));
  dark.setColor(QPalette::Button, QColor(58, 58, 60));
  dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
  dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Link, QColor(100, 170, 255));
  for (const bool isDark : {false, true}) {
    // Set before the view is built, so that the view picks its text colours from this palette.
    QApplication::setPalette(isDark ? dark : light);
    // The problem fills the line under the title and the refusal below fills the error, so both
    // labels have text when their colours are measured.
    start(R"({"signed_in":false,"problem":"signin_failed","problem_message":"Expired"})");
    answer = R"({"ok":false,"message":"Wrong user name or password"})";
    {
      SignInView view(*model);
      view.setAutoFillBackground(true);
      field(view, "user")->setText(QStringLiteral("dj"));
      field(view, "password")->setText(QStringLiteral("pw"));
      view.signIn();
      ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
      const QColor window = view.palette().color(QPalette::Window);
      for (const char* name : {"signInReason", "signInError"}) {
        const QColor text = view.findChild<QLabel*>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
        // Lightness runs from 0 to 1. The dark window colour (40, 40, 42) has about 0.16, so a
        // text there needs more than about 0.46. The absolute difference lets one check serve dark
        // text on light as well.
        EXPECT_GT(std::abs(text.lightnessF() - window.lightnessF()), 0.3) << name;
      }
      if (isDark) apptest::screenshot(view, QStringLiteral("sign-in-dark"), QSize(460, 720));
    }
    // The view ended with the block above, so once the running calls are done nothing uses the
    // model and it can be reset.
    EXPECT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 0; }));
    model.reset();
  }
  QApplication::setPalette(light);
}

}  // namespace

#include "sign_in_view_test.moc"
