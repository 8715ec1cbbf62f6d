// The settings window's content: six tabs in order with titles, icons and
// heights, and the model told once when the window opens and once when it
// closes, never on a change of tab.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QTabWidget>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include <QAction>
#include <QTemporaryDir>

#include "shell/shell.h"
#include "views/icons.h"
#include "views/settings_view.h"

namespace {

struct SettingsWindow : ::testing::Test, viewtest::ModelFixture {};

TEST_F(SettingsWindow, SixTabsInOrderWithTheirIconsAndHeights) {
  SettingsView view(*model);
  view.show();
  apptest::spin(30);
  QTabWidget* tabs = view.tabs();
  ASSERT_EQ(tabs->count(), 6);
  const QStringList titles = {QStringLiteral("Library"), QStringLiteral("Requests"), QStringLiteral("Alerts"),
                              QStringLiteral("Updates"), QStringLiteral("Account"),  QStringLiteral("Troubleshooting")};
  EXPECT_EQ(tabs->width(), 560);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(titles[i].toStdString());
    EXPECT_EQ(tabs->tabText(i), titles[i]);
    EXPECT_FALSE(tabs->tabIcon(i).isNull());
    tabs->setCurrentIndex(i);
    apptest::spin(20);
    // The content is framed to its height, or taller when it needs more.
    EXPECT_GE(tabs->currentWidget()->height(), SettingsView::contentHeights()[i]);
    EXPECT_LE(tabs->currentWidget()->height(), SettingsView::contentHeights()[i] + 160);
    EXPECT_EQ(tabs->width(), 560);
    // The window is as tall as this tab and its tab bar, not the tallest tab.
    EXPECT_LE(view.height() - tabs->currentWidget()->height(), 60);
  }
  // The window follows the tab shown: the Account tab is the shortest.
  tabs->setCurrentIndex(4);
  apptest::spin(20);
  const int shortHeight = view.height();
  tabs->setCurrentIndex(0);
  apptest::spin(20);
  EXPECT_GT(view.height(), shortHeight);
}

TEST_F(SettingsWindow, OpeningAndClosingComeInPairsAndTabsChangeNothing) {
  // A read pass runs: opening pauses it, closing without a change resumes it.
  AppState s = model->state();
  s.indexing = true;
  model->setState(s);
  fake.setSettingValue("folders", "/music");
  auto window = std::make_unique<QWidget>();
  auto* view = new SettingsView(*model, window.get());
  fake.clearCalls();
  window->show();
  apptest::spin(20);
  EXPECT_EQ(fake.countCalls("index_pause(1)"), 1);
  EXPECT_EQ(fake.countCalls("index_pause(0)"), 0);

  for (int i : {1, 2, 0, 5}) {
    view->tabs()->setCurrentIndex(i);
    apptest::spin(10);
  }
  EXPECT_EQ(fake.countCalls("index_pause("), 1);

  window->hide();
  apptest::spin(20);
  EXPECT_EQ(fake.countCalls("index_pause(0)"), 1);
  EXPECT_FALSE(fake.called("index_start("));

  // Opened again, a folder added meanwhile starts a scan on closing.
  fake.clearCalls();
  window->show();
  apptest::spin(20);
  EXPECT_EQ(fake.countCalls("index_pause(1)"), 1);
  model->addFolderPaths({QStringLiteral("/more music")});
  window->close();
  apptest::spin(20);
  EXPECT_EQ(fake.countCalls("index_start(0)"), 1);
}

TEST(SettingsInTheShell, TheMenuCommandOpensTheWindowThatHoldsReading) {
  QTemporaryDir tmp;
  FakeCore fake;
  Shell shell(FakeCore::api(),
              {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")},
              tmp.path() + QStringLiteral("/bin"));
  ASSERT_EQ(shell.launch(), 0);
  fake.raise(1, R"({"signed_in":true,"connected":true,"indexing":true})");
  ASSERT_TRUE(apptest::waitFor([&] { return shell.model().state().indexing; }));
  fake.clearCalls();
  shell.action(QStringLiteral("settings"))->trigger();
  QWidget* window = shell.settingsWindow();
  ASSERT_NE(window, nullptr);
  apptest::spin(30);
  EXPECT_EQ(fake.countCalls("index_pause(1)"), 1);
  auto* view = window->findChild<SettingsView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(window->width(), view->tabs()->width());
  view->tabs()->setCurrentIndex(2);
  // The window follows the tab once the layout has run, later under load.
  EXPECT_TRUE(apptest::waitFor([&] { return window->height() <= SettingsView::contentHeights()[2] + 80; }, 3000))
      << window->height();
  // Opening it again while open is no second opening.
  shell.openSettings();
  apptest::spin(20);
  EXPECT_EQ(fake.countCalls("index_pause("), 1);
  window->close();
  apptest::spin(30);
  EXPECT_EQ(fake.countCalls("index_pause(0)"), 1);
}

TEST(SettingsSymbols, EachHasABundledDrawingWhenTheThemeHasNone) {
  const QString saved = QIcon::themeName();
  QIcon::setThemeName(QStringLiteral("no-such-theme"));
  Icons::setShareDir(viewtest::resourcesDir());
  for (const char* symbol : {"music.note.house", "music.note.list", "bell", "arrow.down.circle", "person.crop.circle",
                             "stethoscope", "folder", "plus", "minus"}) {
    SCOPED_TRACE(symbol);
    const QString name = QString::fromLatin1(symbol);
    EXPECT_FALSE(Icons::themeName(name).isEmpty());
    EXPECT_TRUE(QFile::exists(Icons::fallbackFile(name)));
    const QImage img = Icons::tinted(name, Qt::red, 16).toImage();
    ASSERT_FALSE(img.isNull());
    int inked = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) inked += img.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    }
    EXPECT_GT(inked, 6);
  }
  QIcon::setThemeName(saved);
}

}  // namespace
