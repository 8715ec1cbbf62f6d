/*
 * Drives the first-run page for choosing music folders, alone and inside the main window, with a
 * fake core and scripted folder pickers. A click changes the model's folders at once, while the
 * rows follow when events are processed, so the tests spin the event loop before they read the
 * page. The last test covers the label that shortens long paths in those rows.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "model/core_model.h"
#include "support/answering_alerts.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "support/screenshot.h"
#include "views/get_started_view.h"
#include "views/main_view.h"

namespace {

// Members are destroyed in reverse order, so the model goes before the alerts it points to, the
// fake core it calls and the directory with its data. Keep it declared last.
struct GetStarted : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  AnsweringAlerts alerts;
  std::optional<CoreModel> model;

  void SetUp() override {
    model.emplace(FakeCore::api(),
                  QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")},
                  tmp.path());
    ASSERT_EQ(model->start(), 1);
    model->setAlerts(&alerts);
  }
  // Creates the directory on disk as well, so a test hands the model a path that exists.
  QString folder(const QString& name) const {
    const QString path = tmp.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
  }

  static QPushButton* addButton(GetStartedView& v) { return v.findChild<QPushButton*>(QStringLiteral("addFolder")); }
  static QPushButton* scanButton(GetStartedView& v) { return v.findChild<QPushButton*>(QStringLiteral("scanNow")); }
  static GetStartedView::Badge* badge(GetStartedView& v, int number) {
    auto* step = v.findChild<QWidget*>(QStringLiteral("step%1").arg(number));
    return step ? step->findChild<GetStartedView::Badge*>() : nullptr;
  }
  // Rows hidden from the view are left out, so the list is what a user would see, in the order of
  // the rows.
  static QStringList shownFolders(GetStartedView& v) {
    QStringList out;
    for (auto* row : v.findChildren<QWidget*>(QStringLiteral("folderRow"))) {
      if (!row->isVisibleTo(&v)) continue;
      out.append(row->findChild<MiddleElidedLabel*>()->fullText());
    }
    return out;
  }
};

// Goes from no folders to two and back to none. The same checks run at both ends, so removing the
// last folder must restore the look of a page that never had one.
TEST_F(GetStarted, AddingAndRemovingFoldersSwitchesTheStepsLook) {
  GetStartedView view(*model);
  view.resize(460, 600);
  view.show();
  apptest::spin(20);

  // No folders: no list, the filled add button, a grey second step.
  auto checkEmpty = [&] {
    EXPECT_TRUE(shownFolders(view).isEmpty());
    EXPECT_EQ(addButton(view)->text(), QStringLiteral("Add a Folder…"));
    EXPECT_TRUE(addButton(view)->property("prominent").toBool());
    EXPECT_FALSE(scanButton(view)->isEnabled());
    EXPECT_FALSE(badge(view, 2)->done());
    EXPECT_TRUE(badge(view, 1)->done());
    // Only the difference in fill is checked, not particular colours, so a change of theme does
    // not break the test.
    EXPECT_NE(badge(view, 2)->fill(), badge(view, 1)->fill());
  };
  checkEmpty();
  apptest::screenshot(view, QStringLiteral("get-started-empty"), QSize(460, 600));

  const QString music = folder(QStringLiteral("Music"));
  // The answer for the next folder picker has to be in place before the click, which opens the
  // picker and takes its result in one go.
  alerts.folders = {music};
  QTest::mouseClick(addButton(view), Qt::LeftButton);
  // An ASSERT, because the next line reads the first entry.
  ASSERT_EQ(alerts.pickers.size(), 1);
  EXPECT_EQ(alerts.pickers[0].title, QStringLiteral("Add a music folder"));
  EXPECT_EQ(model->folders(), QStringList{music});
  apptest::spin(20);

  EXPECT_EQ(shownFolders(view), QStringList{music});
  EXPECT_EQ(addButton(view)->text(), QStringLiteral("Add Another Folder…"));
  EXPECT_FALSE(addButton(view)->property("prominent").toBool());
  EXPECT_TRUE(scanButton(view)->isEnabled());
  EXPECT_TRUE(badge(view, 2)->done());
  EXPECT_EQ(badge(view, 2)->fill(), badge(view, 1)->fill());
  auto* remove = view.findChild<QToolButton*>(QStringLiteral("removeFolder"));
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove this folder"));

  const QString karaoke = folder(QStringLiteral("Karaoke"));
  alerts.folders = {karaoke};
  QTest::mouseClick(addButton(view), Qt::LeftButton);
  apptest::spin(20);
  EXPECT_EQ(shownFolders(view), (QStringList{music, karaoke}));
  apptest::screenshot(view, QStringLiteral("get-started-folders"), QSize(460, 600));
  // Each path on one line within its row, the remove button at the row's end.
  apptest::spin(20);
  for (auto* label : view.findChildren<MiddleElidedLabel*>()) {
    // Measures the text as drawn, so a path that was shortened too little and would be cut off
    // fails here.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->contentsRect().width());
    auto* row = label->parentWidget();
    auto* button = row->findChild<QToolButton*>();
    // right() is x + width - 1: in a row 400 wide a button flush with the end has 399, and 398
    // still passes.
    EXPECT_GE(button->geometry().right(), row->width() - 2);
  }

  // Removing goes by the row's own path, in the model's order.
  auto removes = view.findChildren<QToolButton*>(QStringLiteral("removeFolder"));
  ASSERT_EQ(removes.size(), 2);
  QTest::mouseClick(removes[0], Qt::LeftButton);
  apptest::spin(20);
  EXPECT_EQ(model->folders(), QStringList{karaoke});
  EXPECT_EQ(shownFolders(view), QStringList{karaoke});
  // The button is looked up again, since the pointers in `removes` date from before the rows
  // changed.
  QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("removeFolder")), Qt::LeftButton);
  apptest::spin(20);
  EXPECT_TRUE(model->folders().isEmpty());
  checkEmpty();
}

TEST_F(GetStarted, ScanNowStartsThePassAndTheMainWindowShowsItsTabs) {
  const QString music = folder(QStringLiteral("Music"));
  fake.setSettingValue("folders", music.toStdString());
  // Replaces the model from SetUp(), because the folder setting and the signed-in state must be in
  // the fake before start(). The new model gets no alerts, and nothing in this test opens a
  // picker.
  model.emplace(FakeCore::api(),
                QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")},
                tmp.path());
  fake.stateJson = R"({"signed_in":true,"user":"dj"})";
  ASSERT_EQ(model->start(), 1);
  MainView main(*model, false);
  main.resize(460, 720);
  main.show();
  ASSERT_TRUE(main.showsGetStarted());
  auto* view = main.findChild<GetStartedView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(shownFolders(*view), QStringList{music});
  apptest::screenshot(main, QStringLiteral("get-started-in-main-window"), QSize(460, 720));
  // Drops the calls made while starting, so the index_start found below comes from the click.
  fake.clearCalls();
  QTest::mouseClick(scanButton(*view), Qt::LeftButton);
  EXPECT_TRUE(fake.called("index_start(0)"));
  EXPECT_TRUE(model->busy());
  // No events are processed after the click, so the main window must switch away from the page
  // within the call.
  EXPECT_FALSE(main.showsGetStarted());
}

TEST_F(GetStarted, ALongPathKeepsItsBeginningAndEndOnOneLine) {
  // The path has 96 characters, far too many for a label 220 pixels wide.
  const QString path = QStringLiteral("/home/dj/Music/") + QString(30, QLatin1Char('x')) +
                       QStringLiteral("/A very long folder name for the karaoke tracks/End");
  MiddleElidedLabel label(path);
  label.resize(220, label.sizeHint().height());
  label.show();
  apptest::spin(10);
  const QString shown = label.shownText();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/End"))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
  EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
  EXPECT_EQ(label.toolTip(), path);
  // Wide enough again, the whole path shows.
  label.resize(label.sizeHint().width() + 10, label.height());
  apptest::spin(10);
  EXPECT_EQ(label.shownText(), path);
}

}  // namespace
