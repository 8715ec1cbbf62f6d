/*
 * Drives an update banner through the shared model and checks when it shows, what it says and how
 * putting it off works. Each test builds the banner on the fixture's model before calling
 * setUpdate, so the banner has to follow changes made after its construction. The fake core's
 * recorded calls then show that a dismissal also reaches the settings.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/update_banner.h"

namespace {

struct UpdateBannerTest : ::testing::Test, viewtest::ModelFixture {
  static UpdateState ready(qint64 version, const char* page = "") {
    UpdateState u;
    u.ready = true;
    u.version = version;
    u.display = QStringLiteral("1.2.3");
    u.notes = {QStringLiteral("Faster search.")};
    u.page = QString::fromUtf8(page);
    return u;
  }
};

TEST_F(UpdateBannerTest, ShownForAReadyUpdateUntilPutOffForItsVersion) {
  UpdateBanner banner(*model);
  EXPECT_FALSE(banner.shown());
  model->setUpdate(ready(1203, "https://ovalis.example/news"));
  EXPECT_TRUE(banner.shown());
  EXPECT_EQ(banner.title(), QStringLiteral("Ovalis 1.2.3 is ready"));
  EXPECT_EQ(banner.lines(),
            (QStringList{QStringLiteral("Faster search."), QStringLiteral("It installs by itself when you quit Ovalis.")}));
  EXPECT_FALSE(banner.whatsNew()->isHidden());

  fake.clearCalls();
  banner.laterButton()->click();
  EXPECT_FALSE(banner.shown());
  EXPECT_EQ(model->updateDismissed(), QStringLiteral("1203"));
  EXPECT_TRUE(fake.called("set_setting(\"update_dismissed\",\"1203\")"));
  // The display text is the same 1.2.3 as before; the version number alone, 1204 against the
  // dismissed 1203, brings the banner back.
  model->setUpdate(ready(1204));
  EXPECT_TRUE(banner.shown());
}

TEST_F(UpdateBannerTest, QuitLineFollowsTheSettingAndTheLinkNeedsAnHttpsPage) {
  fake.setSettingValue("update_on_close", "0");
  UpdateBanner banner(*model);
  for (const char* page : {"http://ovalis.example/news", "", "https://", "news"}) {
    model->setUpdate(ready(1203, page));
    EXPECT_EQ(banner.lines(), QStringList{QStringLiteral("Faster search.")});
    EXPECT_TRUE(banner.whatsNew()->isHidden()) << page;
  }
}

}  // namespace
