/*
 * Checks the Updates and Account tabs over a fake core, and takes pictures of them and of the
 * Troubleshooting tab. The tests put an update or application state into the model and read what
 * the widgets then show; in the other direction they click a button and look for the call that
 * reaches the fake core or for the change in the model. Whether a copy can update itself depends
 * on where it is installed, so the fixture moves HOME to a temporary folder and can replace the
 * model with one that runs from there. That replacement has to come before the views and the state
 * that a test goes on to use.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "model/updater.h"
#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/note.h"
#include "views/settings_troubleshooting.h"
#include "views/settings_updates.h"
#include "views/settings_view.h"
#include "views/web_link.h"

namespace {

// QDesktopServices finds the handler's method by its name at run time, so open has to be a slot of
// a class with Q_OBJECT. For a class declared in a .cpp file this also needs the .moc include at
// the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// A home folder of the test's own, so ~/Applications can hold an installed copy.
struct SettingsTabs : ::testing::Test, viewtest::ModelFixture {
  // Read before the constructor's body changes HOME, so the destructor can put the real value
  // back.
  QByteArray home = qgetenv("HOME");
  // Lies under tmp, which becomes the home folder, so this path is inside ~/Applications.
  QString installedDir = tmp.filePath(QStringLiteral("Applications/Ovalis/bin"));
  SettingsTabs() { qputenv("HOME", tmp.path().toUtf8()); }
  ~SettingsTabs() { qputenv("HOME", home); }
  // The old model is destroyed here along with any state it was given. Views built on it must be
  // gone by now, and signing in or setting an update has to come afterwards.
  void installedCopy() {
    model = std::make_unique<CoreModel>(
        FakeCore::api(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path()}, installedDir);
  }
};

TEST(RelativeTime, SaysHowLongAgoInWords) {
  const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
  // Counts are rounded down: 150 seconds are two and a half minutes and read as 2, and 15 days are
  // two weeks and a day and read as 2 weeks. A single day, week, month or year gets words of its
  // own, such as yesterday for 86400 seconds. A time thirty seconds in the future, as after a
  // clock change, reads as now.
  const struct {
    qint64 secondsAgo;
    const char* text;
  } cases[] = {
      {5, "now"},           {60, "1 minute ago"},     {150, "2 minutes ago"},     {3600, "1 hour ago"},
      {7200, "2 hours ago"}, {86400, "yesterday"},    {3 * 86400, "3 days ago"},  {8 * 86400, "last week"},
      {15 * 86400, "2 weeks ago"}, {40 * 86400, "last month"}, {100 * 86400, "3 months ago"},
      {400 * 86400, "last year"},  {800 * 86400, "2 years ago"}, {-30, "now"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateSettings::relativeTime(now.addSecs(-c.secondsAgo), now), QLatin1String(c.text)) << c.secondsAgo;
}

TEST_F(SettingsTabs, TheStatusSentenceFollowsTheUpdateState) {
  {
    // A copy outside /opt and ~/Applications, whatever the state says.
    UpdateSettings tab(*model);
    UpdateState u;
    u.ready = true;
    u.display = QStringLiteral("1.4.0");
    model->setUpdate(u);
    EXPECT_EQ(tab.status(), QStringLiteral("This copy isn't in /opt or ~/Applications, so it doesn't update itself."));
    EXPECT_FALSE(tab.checkButton()->isEnabled());
  }
  // The tab above went out of scope with its block, so nothing still refers to the model replaced
  // here.
  installedCopy();
  UpdateSettings tab(*model);
  // The tab compares with the clock at the moment it writes the sentence. A few seconds of delay
  // do no harm, as 7203 seconds still read as 2 hours.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // A percent of -1 means that no download is running, while 0 is a download that has just begun.
  // A lastCheck of 0 means that no check has been made yet.
  struct Case {
    bool checking;
    qint64 percent;
    bool ready;
    const char* error;
    qint64 lastCheck;
    QString status;
  };
  const Case cases[] = {
      {true, -1, false, "", 0, QStringLiteral("Checking for updates…")},
      {true, 0, false, "", 0, QStringLiteral("Downloading the update… 0%")},
      {true, 35, false, "", 0, QStringLiteral("Downloading the update… 35%")},
      {false, -1, true, "", now, QStringLiteral("Version 1.4.0 is ready to install.")},
      {false, -1, false, "Couldn't check for updates (no connection)", now,
       QStringLiteral("Couldn't check for updates (no connection).")},
      {false, -1, false, "", 0, QStringLiteral("Ovalis checks for updates once a day.")},
      {false, -1, false, "", now - 7200, QStringLiteral("Up to date (checked 2 hours ago).")},
      {false, -1, false, "", now - 86400 - 60, QStringLiteral("Up to date (checked yesterday).")},
  };
  // One tab goes through all the cases, so each sentence must fully replace the one before it. In
  // the error case the text comes without a full stop and the tab adds it.
  for (const Case& c : cases) {
    UpdateState u;
    u.checking = c.checking;
    u.percent = c.percent;
    u.ready = c.ready;
    u.display = QStringLiteral("1.4.0");
    u.error = QString::fromUtf8(c.error);
    u.lastCheck = c.lastCheck;
    model->setUpdate(u);
    EXPECT_EQ(tab.statusNote()->text(), c.status);
    // Checking is possible except while a check or download runs; installing is possible only when
    // an update is ready.
    EXPECT_EQ(tab.checkButton()->isEnabled(), !c.checking) << c.status.toStdString();
    EXPECT_EQ(tab.updateNowButton()->isEnabled(), c.ready) << c.status.toStdString();
  }
  // Forgets the earlier calls, so the one found below comes from the click.
  fake.clearCalls();
  tab.checkButton()->click();
  EXPECT_TRUE(fake.called("update_check()"));
}

TEST_F(SettingsTabs, UpdateNowClosesTheSettingsWindowFirst) {
  installedCopy();
  SettingsView view(*model);
  view.show();
  view.tabs()->setCurrentIndex(3);
  // Tab 3 is Updates; the cast gives a null pointer if another page stands there.
  auto* tab = qobject_cast<UpdateSettings*>(view.page(3));
  ASSERT_NE(tab, nullptr);
  UpdateState u;
  u.ready = true;
  u.display = QStringLiteral("1.4.0");
  u.version = 1400;
  model->setUpdate(u);
  bool closedFirst = false;
  // Looks at the window at the very moment the model announces the update. A look after the click
  // could tell that both had happened, but not which came first.
  QObject::connect(model.get(), &CoreModel::updatingNowChanged, [&] { closedFirst = !view.isVisible(); });
  tab->updateNowButton()->click();
  EXPECT_TRUE(model->updatingNow());
  EXPECT_TRUE(closedFirst);
}

TEST_F(SettingsTabs, TheAccountTabNamesTheUserAndItsPages) {
  UrlCatcher catcher;
  // Keeps https links away from the real browser for as long as the test runs.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  signedIn(QStringLiteral("dj.nova"));
  AccountSettings tab(*model);
  // isVisible is true only when the parents are shown too, so the checks below need the tab on
  // screen.
  tab.show();
  EXPECT_EQ(tab.userLabel()->text(), QStringLiteral("dj.nova"));
  EXPECT_TRUE(tab.guestPage()->isVisible());
  EXPECT_EQ(tab.appSettings()->url(), QUrl(QStringLiteral("https://" OVC_PRODUCTION_HOST "/djindex")));
  EXPECT_EQ(tab.appSettings()->toolTip(),
            QStringLiteral("Your Ovalis account and app settings on the website (opens in your browser)"));
  // Three addresses for which the guest page link must be hidden: none at all, one with plain http
  // and one without a scheme.
  for (const char* base : {"", "http://tunedeck.example/dj/nova", "tunedeck.example"}) {
    // A copy of the state with two fields changed, so the sign-in and the user name stay as they
    // were.
    AppState s = model->state();
    s.base = QString::fromUtf8(base);
    s.dev = true;
    model->setState(s);
    EXPECT_FALSE(tab.guestPage()->isVisible()) << base;
    EXPECT_TRUE(tab.appSettings()->isVisible());
  }
  EXPECT_EQ(tab.userLabel()->text(), QStringLiteral("dj.nova (test server)"));
  EXPECT_EQ(tab.appSettings()->url(), QUrl(QStringLiteral("https://" OVC_TEST_HOST "/djindex")));
  fake.clearCalls();
  tab.signOutButton()->click();
  EXPECT_TRUE(fake.called("logout()"));
  // The handler is set for the whole process, while catcher lives only until the end of this test.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Pictures of the three tabs in the states that matter, for looking at.
TEST_F(SettingsTabs, Screenshots) {
  // First of all, because signing in must act on the new model.
  installedCopy();
  signedIn(QStringLiteral("dj.nova"));
  UpdateState u;
  u.ready = true;
  u.display = QStringLiteral("1.4.0");
  u.version = 1400;
  model->setUpdate(u);
  SettingsView view(*model);
  view.setAutoFillBackground(true);
  view.show();
  // The assertion at the end leaves only this lambda, so a picture that cannot be saved is
  // reported and the others are still taken.
  const auto shot = [&](int index, const char* name) {
    view.tabs()->setCurrentIndex(index);
    apptest::spin(50);
    QWidget* page = view.tabs()->currentWidget();
    for (QLabel* l : page->findChildren<QLabel*>()) {
      if (!l->isVisible()) continue;
      EXPECT_LE(QRect(l->mapTo(page, QPoint(0, 0)), l->size()).bottom(), page->height()) << name;
    }
    ASSERT_TRUE(view.grab().save(viewtest::screenshotsDir() + QStringLiteral("/settings-tab-") +
                                 QLatin1String(name) + QStringLiteral(".png")));
  };
  shot(3, "updates-ready");
  // The same update goes from ready to downloading, with its name and version kept.
  u.ready = false;
  u.checking = true;
  u.percent = 35;
  model->setUpdate(u);
  shot(3, "updates-downloading");
  AppState s = model->state();
  s.dev = true;
  model->setState(s);
  shot(4, "account-test-server");
  auto* trouble = qobject_cast<TroubleshootingSettings*>(view.page(5));
  ASSERT_NE(trouble, nullptr);
  shot(5, "troubleshooting");
  // Set before saving, so the archive lands in the test's folder, the machine's own crash reports
  // stay out of it and no file manager opens.
  trouble->downloadsDir = tmp.filePath(QStringLiteral("Downloads"));
  trouble->crashReports = [] { return QList<SupportArchive::CrashReport>{}; };
  trouble->reveal = [](const QString&) {};
  trouble->save();
  // Read straight after save(), which has finished by the time it returns.
  EXPECT_TRUE(trouble->saved().startsWith(QStringLiteral("Saved to ")));
  shot(5, "troubleshooting-saved");
}

}  // namespace

#include "settings_updates_test.moc"
