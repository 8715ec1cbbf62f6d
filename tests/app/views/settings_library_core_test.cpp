// The settings window over the real core and the stand-in service: reading
// songs waits while the window is open and goes on when it closes; a folder
// added meanwhile is scanned on closing; the core's folder check refuses
// the start-up disk and system folders with its sentences.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

#include "model/core_model.h"
#include "support/answering_alerts.h"
#include "support/app_testkit.h"
#include "support/standin_process.h"
#include "views/icons.h"
#include "views/settings_library.h"
#include "views/settings_view.h"

namespace {

// count songs in `to`, each a hard link to one generated MP3 (the read pass
// reads every one of them; the links keep the disk use small).
bool linkSongs(const QString& to, int count, const QString& stem) {
  if (!QDir().mkpath(to)) return false;
  const QByteArray source = QFile::encodeName(apptest::StandinProcess::fixture(QStringLiteral("audio"),
                                                                              QStringLiteral("cbr_noinfo.mp3")));
  for (int i = 0; i < count; ++i) {
    const QByteArray name = QFile::encodeName(to + QLatin1Char('/') + stem + QString::number(i) + QStringLiteral(".mp3"));
    if (::link(source.constData(), name.constData()) != 0) return false;
  }
  return true;
}

struct SettingsOverTheCore : ::testing::Test {
  QTemporaryDir tmp;
  apptest::StandinProcess standin;
  std::unique_ptr<CoreModel> model;
  AnsweringAlerts alerts;

  void SetUp() override {
    Icons::setShareDir(QStringLiteral(OVC_TESTS_SOURCE_DIR "/../app/resources"));
    ASSERT_TRUE(standin.running());
    standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
    standin.pointCore(20);
    model = std::make_unique<CoreModel>(
        ovcCoreApi(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
        tmp.path());
    model->setAlerts(&alerts);
    ASSERT_EQ(model->start(), 1);
    // Only the passes this test starts.
    model->setSetting(QStringLiteral("auto_update"), QStringLiteral("0"));
    model->setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));
    std::optional<OkResult> signedIn;
    model->login(QStringLiteral("dj"), QStringLiteral("pw"), false, false, nullptr,
                 [&](const OkResult& r) { signedIn = r; });
    ASSERT_TRUE(apptest::waitFor([&] { return signedIn.has_value(); }, 15000));
    ASSERT_TRUE(signedIn->ok) << signedIn->message.toStdString();
    ASSERT_TRUE(apptest::waitFor([&] { return model->state().signedIn && model->state().connected; }, 10000));
  }
  void TearDown() override {
    if (model) model->shutdown();
  }

  bool upToDate(int ms = 60000) {
    return apptest::waitFor([&] { return model->progressText() == QLatin1String("Your library is up to date."); }, ms);
  }
  bool reading() { return model->progressText().startsWith(QLatin1String("Reading songs: ")); }
  // The songs still waiting to be read, as the core counts them now.
  qint64 pending() {
    model->refreshLibrary();
    return model->library().pending;
  }
};

TEST_F(SettingsOverTheCore, ReadingWaitsWhileTheWindowIsOpen) {
  // Enough songs that reading is still under way when the window opens,
  // however fast this machine reads.
  constexpr int kFirst = 20000;
  const QString first = tmp.path() + QStringLiteral("/First");
  const QString second = tmp.path() + QStringLiteral("/Second");
  ASSERT_TRUE(linkSongs(first, kFirst, QStringLiteral("a")));
  ASSERT_TRUE(linkSongs(second, 20, QStringLiteral("b")));
  alerts.folders = {first};
  model->addFolders();
  ASSERT_TRUE(model->startScan());
  ASSERT_TRUE(apptest::waitFor([&] { return reading() && pending() > 0; }, 30000)) << model->progressText().toStdString();

  QWidget window;
  auto* view = new SettingsView(*model, &window);
  window.show();
  apptest::spin(300);  // a read already under way finishes its song
  const qint64 held = pending();
  ASSERT_GT(held, 0);
  // Changing tabs neither pauses nor resumes.
  for (int i : {1, 2, 0}) {
    view->tabs()->setCurrentIndex(i);
    apptest::spin(100);
  }
  apptest::spin(1000);
  EXPECT_EQ(pending(), held);
  EXPECT_TRUE(model->state().indexing);

  // Closed without a change: reading goes on where it stopped.
  window.close();
  ASSERT_TRUE(upToDate()) << model->progressText().toStdString();
  EXPECT_EQ(model->library().total, kFirst);
  EXPECT_EQ(pending(), 0);

  // Opened again and a folder added with the tab's plus button: closing
  // starts a new pass, which finds it.
  window.show();
  apptest::spin(50);
  alerts.folders = {second};
  view->tabs()->setCurrentIndex(0);
  auto* library = qobject_cast<LibrarySettings*>(view->page(view->tabs()->currentIndex()));
  ASSERT_NE(library, nullptr);
  library->addButton()->click();
  EXPECT_EQ(model->folders(), (QStringList{first, second}));
  apptest::spin(500);
  EXPECT_EQ(model->library().total, kFirst);  // stored only while open
  window.close();
  EXPECT_TRUE(model->busy());
  ASSERT_TRUE(upToDate()) << model->progressText().toStdString();
  EXPECT_EQ(model->library().total, kFirst + 20);
}

TEST_F(SettingsOverTheCore, TheCoreChecksEveryChosenFolder) {
  const QString upper = tmp.path() + QStringLiteral("/Songs");
  const QString lower = tmp.path() + QStringLiteral("/songs");
  const QString missing = tmp.path() + QStringLiteral("/Unplugged Drive");
  ASSERT_TRUE(linkSongs(upper, 2, QStringLiteral("u")));
  ASSERT_TRUE(linkSongs(lower, 3, QStringLiteral("l")));
  model->addFolderPaths({upper});
  ASSERT_EQ(model->folders(), QStringList{upper});

  QWidget window;
  auto* view = new SettingsView(*model, &window);
  window.show();
  apptest::spin(30);
  auto* library = qobject_cast<LibrarySettings*>(view->page(0));
  ASSERT_NE(library, nullptr);
  alerts.folders = {QStringLiteral("/"), QStringLiteral("/usr"), QStringLiteral("/proc/x"), missing, upper, lower};
  library->addButton()->click();
  // The folder already listed is skipped silently; the one differing only
  // in letter case is another folder here.
  EXPECT_EQ(model->folders(), (QStringList{upper, missing, lower}));
  EXPECT_EQ(library->folderList()->count(), 3);
  ASSERT_EQ(alerts.messages.size(), 1);
  EXPECT_EQ(alerts.messages[0].message, QStringLiteral("Not added"));
  EXPECT_EQ(alerts.messages[0].informative,
            QStringLiteral("/\nThat's the whole startup disk. Choose the folders your music is in instead.\n\n"
                           "/usr\nThat's a system folder, not music.\n\n"
                           "/proc/x\nThat's a system folder, not music."));

  // Closing scans: the missing folder is named in the status line, both
  // folders' songs are found.
  window.close();
  ASSERT_TRUE(upToDate()) << model->progressText().toStdString();
  EXPECT_EQ(model->statusText(), QStringLiteral("Folder not found (drive offline?): ") + missing);
}

}  // namespace
