// The main window over the real core at the stand-in service: the request
// count, the status picker, a reply, and the connection banner coming and
// going.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QComboBox>
#include <QTest>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/standin_process.h"
#include "support/view_testkit.h"
#include "views/header.h"
#include "views/main_view.h"
#include "views/problem_banner.h"
#include "views/reply_bar.h"
#include "views/status_area.h"
#include "views/status_picker.h"
#include "views/tab_bar.h"

namespace {

struct RealMainView : ::testing::Test {
  QTemporaryDir tmp;
  apptest::StandinProcess standin;

  void SetUp() override {
    Icons::setShareDir(viewtest::resourcesDir());
    ASSERT_TRUE(standin.running());
    standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
    standin.pointCore(20);
  }
};

// One long scenario in which each step relies on the state left by the one before. Whatever
// crosses to the service is awaited through waitFor(), then checked on the window and, for the
// status and the reply, in the service's own record too.
TEST_F(RealMainView, RequestsStatusAndReplyReachTheService) {
  // The core's data goes to a folder inside the temporary directory, so a run starts empty and its
  // files go with the fixture.
  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
                  tmp.path());
  ASSERT_EQ(model.start(), 1);
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false);
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().signedIn && model.state().connected; }, 15000));
  LibraryInfo songs;
  songs.total = 1;  // past the getting-started view without reading a library
  model.setLibrary(songs);

  MainView view(model, false);
  view.resize(460, 420);
  view.show();
  // The request is put in at the service, so it reaches the model only through the core. Its guest
  // id, g1, is what the reply is matched against further down.
  standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g1")},
                                            {QStringLiteral("name"), QStringLiteral("Ann")},
                                            {QStringLiteral("terms"), QStringLiteral("Dancing Queen")}});
  ASSERT_TRUE(apptest::waitFor([&] { return model.requests().size() == 1; }, 15000));
  EXPECT_EQ(view.tabBar()->button(CoreModel::Tab::requests)->text(), QStringLiteral("Requests (1)"));
  EXPECT_EQ(view.statusArea()->connectionLabel()->text(), QStringLiteral("Connected"));
  EXPECT_TRUE(view.header()->accountShowsName());

  // The picker follows the status the core learned, and sets a new one.
  StatusPicker* picker = view.header()->picker();
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().appStatus >= 1 && model.state().appStatus <= 3; }, 15000));
  EXPECT_EQ(picker->shown(), model.state().appStatus);
  // Picks a value that differs from the current one, so the change is real: 1 and 3 lead to 2, and
  // 2 leads to 1.
  const int next = model.state().appStatus == 2 ? 1 : 2;
  picker->change(next);
  ASSERT_TRUE(apptest::waitFor([&] { return !picker->busy(); }, 15000));
  // Once the picker is no longer busy, an empty status text shows that no problem was reported.
  // The account's record then proves the new value arrived.
  EXPECT_TRUE(model.statusText().isEmpty()) << model.statusText().toStdString();
  EXPECT_EQ(standin.account(QStringLiteral("dj")).status, next);
  EXPECT_TRUE(apptest::waitFor([&] { return picker->shown() == next; }, 15000));

  ReplyBar bar(model);
  bar.setTarget(ReplyBar::forRequest(model.requests().first()));
  bar.field()->setText(QStringLiteral("You're next, Ann"));
  // The Return key sends the reply, as a user would. Exactly one reply may be recorded, which also
  // rules out sending it twice.
  QTest::keyClick(bar.field(), Qt::Key_Return);
  ASSERT_TRUE(apptest::waitFor([&] { return !bar.busy(); }, 15000));
  EXPECT_EQ(model.statusText(), QStringLiteral("Message sent to Ann."));
  const auto replies = standin.account(QStringLiteral("dj")).replies;
  ASSERT_EQ(replies.size(), 1);
  EXPECT_EQ(replies.first().first, QStringLiteral("g1"));
  EXPECT_EQ(replies.first().second, QStringLiteral("You're next, Ann"));
  ASSERT_TRUE(view.grab().save(viewtest::screenshotsDir() + QStringLiteral("/main-real-core.png")));

  // The service goes away: the connection banner and the offline row; back
  // again, both go.
  standin.fault(QStringLiteral("*"), {{QStringLiteral("status"), QStringLiteral("503")}}, 0);
  // Waits for the error text as well as the lost connection, because the offline row checked below
  // shows text after its "Offline" prefix.
  ASSERT_TRUE(apptest::waitFor([&] { return !model.state().connected && !model.state().connError.isEmpty(); },
                               20000));
  EXPECT_EQ(view.problemBanner()->kind(), ProblemBanner::Kind::connection);
  EXPECT_TRUE(view.statusArea()->connectionLabel()->text().startsWith(QStringLiteral("Offline \u00B7 ")));
  EXPECT_FALSE(picker->combo()->isEnabled());
  ASSERT_TRUE(view.grab().save(viewtest::screenshotsDir() + QStringLiteral("/main-real-core-offline.png")));
  standin.clearFaults();
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().connected; }, 20000));
  EXPECT_EQ(view.problemBanner()->kind(), ProblemBanner::Kind::none);
  EXPECT_TRUE(view.problemBanner()->isHidden());
  // Shuts the core down while the view and the reply bar still exist. Both were declared after the
  // model they refer to, so they are destroyed before it.
  model.shutdown();
}

}  // namespace
