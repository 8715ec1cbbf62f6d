#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "model/core_model.h"
#include "model/updater.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "views/icons.h"
#include "views/update_banner.h"

namespace {

TEST(VersionNumber, ReadsThreePiecesOfTheVersionText) {
  const struct {
    const char* text;
    int number;
  } cases[] = {
      {"1.2.3", 1203}, {"2", 2000},    {"1.10.0", 2000},  {"1.x.3", 1003}, {"1.2.3.4", 1203}, {"0.0.0", 0},
      {"", 0},         {"1..2", 1200}, {"+1.-2.3", 803}, {"1.2a.3", 1003}, {"99999999999.1", 100},
      {"-", 0},        {"1.2.+", 1200},
  };
  for (const auto& c : cases) EXPECT_EQ(Updater::versionNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

std::string updateJson(int version, const char* page = "https://ovalis.example/1.2.4", const char* installer = "") {
  return "{\"current\":1203,\"ready\":true,\"version\":" + std::to_string(version) +
         ",\"display\":\"1.2.4\",\"notes\":[\"Faster search.\"],\"page\":\"" + page + "\",\"installer\":\"" +
         installer + "\",\"checking\":false,\"percent\":-1,\"error\":\"\",\"last_check\":0}";
}

// A home folder of the test's own, so a copy under ~/Applications counts as
// installed, and a temporary folder of its own for the updater's folders.
struct Updates : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  QByteArray home = qgetenv("HOME"), tmpdir = qgetenv("TMPDIR");
  QString programDir, package;

  void SetUp() override {
    qputenv("HOME", tmp.path().toUtf8());
    qputenv("TMPDIR", tmp.path().toUtf8());
    // The scripts started here wait for this test's process: one poll.
    qputenv("OVALIS_UPDATER_WAIT_TICKS", "1");
    Icons::setShareDir(QStringLiteral(OVC_TESTS_SOURCE_DIR "/../app/resources"));
    programDir = tmp.filePath(QStringLiteral("Applications/Ovalis/bin"));
    QDir().mkpath(programDir);
    package = tmp.filePath(QStringLiteral("data/update/Ovalis-1.2.4.tar.gz"));
    QDir().mkpath(QFileInfo(package).path());
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("package");
  }
  void TearDown() override {
    qputenv("HOME", home);
    if (tmpdir.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmpdir);
    qunsetenv("OVALIS_UPDATER_WAIT_TICKS");
  }
  std::unique_ptr<CoreModel> started(const QString& dir) {
    auto model = std::make_unique<CoreModel>(
        FakeCore::api(),
        QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.filePath(QStringLiteral("data"))}, dir);
    EXPECT_EQ(model->start(), 1);
    return model;
  }
  int handOffs() const { return fake.countCalls("log(\"update\",\"installing 1.2.4 after quitting"); }
};

TEST_F(Updates, TheBannerFollowsUpdateEventsAndThePutOffVersion) {
  fake.updateJson = updateJson(1203);
  auto model = started(programDir);
  UpdateBanner banner(*model);
  EXPECT_TRUE(banner.shown());
  EXPECT_FALSE(banner.whatsNew()->isHidden());
  banner.laterButton()->click();
  EXPECT_FALSE(banner.shown());
  EXPECT_EQ(fake.settingValue("update_dismissed"), "1203");
  // The same version again from the core: still put off.
  fake.raise(8, updateJson(1203));
  apptest::spin();
  EXPECT_FALSE(banner.shown());
  // Another version shows it again, with the link only for an https page.
  for (const char* page : {"https://ovalis.example/1.2.5", "http://ovalis.example/1.2.5", "", "ftp://x/y"}) {
    fake.raise(8, updateJson(1204, page));
    ASSERT_TRUE(apptest::waitFor([&] { return model->update().page == QString::fromUtf8(page); }));
    EXPECT_TRUE(banner.shown()) << page;
    EXPECT_EQ(banner.whatsNew()->isHidden(), QByteArray(page) != "https://ovalis.example/1.2.5") << page;
  }
  // After a restart the put-off version stays hidden.
  fake.raise(8, updateJson(1203));
  apptest::spin();
  model.reset();
  auto again = started(programDir);
  UpdateBanner after(*again);
  EXPECT_EQ(again->updateDismissed(), QStringLiteral("1203"));
  EXPECT_FALSE(after.shown());
}

TEST_F(Updates, QuittingHandsTheUpdateOffOnlyWhenItShould) {
  fake.updateJson = updateJson(1204, "", package.toUtf8().constData());
  {
    // Installing at quit turned off: no line in the banner, nothing at quit.
    fake.setSettingValue("update_on_close", "0");
    auto model = started(programDir);
    UpdateBanner banner(*model);
    EXPECT_FALSE(banner.lines().contains(QStringLiteral("It installs by itself when you quit Ovalis.")));
    model->updateOnQuit();
    EXPECT_EQ(handOffs(), 0);
  }
  {
    // A copy that is not installed never installs at quit.
    fake.setSettingValue("update_on_close", "1");
    auto model = started(tmp.filePath(QStringLiteral("elsewhere/Ovalis/bin")));
    model->updateOnQuit();
    EXPECT_EQ(handOffs(), 0);
  }
  {
    auto model = started(programDir);
    model->updateOnQuit();
    EXPECT_TRUE(fake.called("log(\"update\",\"installing 1.2.4 after quitting (on quit)\")"));
  }
  fake.clearCalls();
  {
    // "Update now" hands off once, also when the quit path follows; and
    // it works with installing at quit turned off.
    fake.setSettingValue("update_on_close", "0");
    auto model = started(programDir);
    model->updateNow();
    EXPECT_TRUE(model->updatingNow());
    model->updateOnQuit();
    EXPECT_EQ(handOffs(), 1);
    EXPECT_TRUE(fake.called("log(\"update\",\"installing 1.2.4 after quitting (Update now)\")"));
  }
  fake.clearCalls();
  {
    // The package has gone: nothing starts and nothing is logged.
    QFile::remove(package);
    fake.setSettingValue("update_on_close", "1");
    auto model = started(programDir);
    model->updateNow();
    model->updateOnQuit();
    EXPECT_FALSE(fake.called("log(\"update\""));
  }
  // Every script gave up waiting for this test's process and said so.
  const QString log = tmp.filePath(QStringLiteral("data/logs/update.log"));
  EXPECT_TRUE(apptest::waitFor(
      [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().count("Ovalis didn't quit: no update") == 2;
      },
      10000));
}

}  // namespace
