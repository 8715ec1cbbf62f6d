// The tray item under a real XEmbed tray (trayer) with openbox: the icon and
// its tooltip, the drop-down at the icon, folding on a click elsewhere with
// the focus going back to the DJ software, and the tray mode offered.
#include <gtest/gtest.h>

#include <QDir>

#include "support/modes_stage.h"
#include "support/view_testkit.h"

namespace {

struct TrayX11 : ::testing::Test {
  ModesStage stage;
  std::unique_ptr<ModesApp> app;
  void SetUp() override {
    ASSERT_TRUE(stage.server.start()) << stage.server.error().toStdString();
    ASSERT_TRUE(stage.startTray()) << "trayer did not come up";
    ASSERT_TRUE(stage.openDJ()) << "no DJ software window";
  }
  void launch(const QStringList& more) {
    app = std::make_unique<ModesApp>(stage.server, stage.appArgs(more));
    ASSERT_FALSE(app->waitFor(QStringLiteral("ready"), 20000).isEmpty());
  }
  // The report once `key`'s line satisfies `ok`.
  QMap<QString, QString> reportWhen(const QString& key, const std::function<bool(const QString&)>& ok,
                                    int ms = 5000) {
    QMap<QString, QString> r;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      r = app->report();
      if (ok(r.value(key))) break;
      QThread::msleep(100);
    }
    return r;
  }
  static bool visible(const QString& line) { return ModesApp::field(line, QStringLiteral("visible")) == QLatin1String("1"); }
};

TEST_F(TrayX11, TheDropDownOpensAtTheIconAndFoldsBackToTheDJSoftware) {
  launch({QStringLiteral("--setting"), QStringLiteral("window_mode=menubar"), QStringLiteral("--requests"),
          QStringLiteral("3")});
  QMap<QString, QString> r = reportWhen(QStringLiteral("tray"), [](const QString& l) {
    return l.startsWith(QLatin1String("present=1")) && ModesApp::geom(l).width() > 0;
  });
  // Hidden after its first moment on the screen.
  r = reportWhen(QStringLiteral("main"), [](const QString& l) { return !visible(l); });
  EXPECT_EQ(r.value(QStringLiteral("mode")), QLatin1String("menubar"));
  EXPECT_EQ(r.value(QStringLiteral("offered")), QLatin1String("normal,top,menubar,mini"));
  EXPECT_FALSE(visible(r.value(QStringLiteral("main")))) << "the window steps aside";
  const QString tray = r.value(QStringLiteral("tray"));
  const QRect icon = ModesApp::geom(tray);
  ASSERT_TRUE(icon.isValid()) << tray.toStdString();
  EXPECT_TRUE(tray.contains(QLatin1String("tip=Ovalis|3 requests|Connected"))) << tray.toStdString();
  // The icon sits in the tray along the top right.
  EXPECT_LT(icon.y(), 28);
  EXPECT_GT(icon.x(), 1024 / 2);
  const QString shots = viewtest::screenshotsDir();
  stage.screenshot(shots + QStringLiteral("/tray_x11_count.png"));

  ASSERT_TRUE(stage.activateDJ());
  stage.clickAt(icon.center());
  r = reportWhen(QStringLiteral("dropdown"), visible);
  const QString dropdown = r.value(QStringLiteral("dropdown"));
  ASSERT_TRUE(visible(dropdown)) << dropdown.toStdString();
  // Right under the icon, kept on the screen's right edge.
  EXPECT_EQ(ModesApp::geom(dropdown), QRect(1024 - 460, icon.y() + icon.height(), 460, 640));
  EXPECT_TRUE(stage.waitActive(ModesApp::field(dropdown, QStringLiteral("id")))) << "the drop-down takes the focus";
  stage.screenshot(shots + QStringLiteral("/tray_x11_dropdown.png"));

  // A click on the empty desktop folds it; the DJ software has the focus again.
  stage.clickAt(QPoint(40, 720));
  EXPECT_FALSE(app->waitFor(QStringLiteral("gaveback"), 5000).isEmpty());
  r = reportWhen(QStringLiteral("dropdown"), [](const QString& l) { return !visible(l); });
  EXPECT_FALSE(visible(r.value(QStringLiteral("dropdown"))));
  EXPECT_TRUE(stage.waitActive(stage.djId)) << stage.activeWindow().toStdString();

  // Clicking the icon again while open folds it rather than opening anew.
  QThread::msleep(700);  // a new click, not the one that folded it
  stage.clickAt(icon.center());
  reportWhen(QStringLiteral("dropdown"), visible);
  QThread::msleep(600);  // not a double click
  stage.clickAt(icon.center());
  EXPECT_FALSE(app->waitFor(QStringLiteral("folded"), 3000).isEmpty()) << app->events();
  QThread::msleep(600);
  EXPECT_TRUE(app->waitFor(QStringLiteral("opened"), 10).isEmpty()) << "and not opened again";
  r = app->report();
  EXPECT_FALSE(visible(r.value(QStringLiteral("dropdown"))));

  // Leaving the tray mode takes the icon out; the tooltip follows the count.
  app->send(QStringLiteral("requests 0"));
  r = reportWhen(QStringLiteral("tray"), [](const QString& l) { return l.contains(QLatin1String("No requests")); });
  EXPECT_TRUE(r.value(QStringLiteral("tray")).contains(QLatin1String("tip=Ovalis|No requests|Connected")));
  QThread::msleep(300);
  stage.screenshot(shots + QStringLiteral("/tray_x11_plain.png"));
  app->send(QStringLiteral("mode normal"));
  r = reportWhen(QStringLiteral("main"), visible);
  EXPECT_TRUE(r.value(QStringLiteral("tray")).startsWith(QLatin1String("present=0")));
  EXPECT_TRUE(visible(r.value(QStringLiteral("main"))));
}

TEST_F(TrayX11, NewRequestsColourTheIconAndOpeningClearsThem) {
  launch({QStringLiteral("--setting"), QStringLiteral("window_mode=menubar")});
  QMap<QString, QString> r = reportWhen(QStringLiteral("tray"), [](const QString& l) {
    return l.startsWith(QLatin1String("present=1")) && ModesApp::geom(l).width() > 0;
  });
  const QRect icon = ModesApp::geom(r.value(QStringLiteral("tray")));
  app->send(QStringLiteral("requests 0"));
  app->send(QStringLiteral("requests 2"));
  r = reportWhen(QStringLiteral("unseen"), [](const QString& l) { return l == QLatin1String("1"); });
  EXPECT_TRUE(r.value(QStringLiteral("tray")).contains(QLatin1String("2 requests, new ones unseen")));
  stage.screenshot(viewtest::screenshotsDir() + QStringLiteral("/tray_x11_new.png"));
  stage.clickAt(icon.center());
  r = reportWhen(QStringLiteral("unseen"), [](const QString& l) { return l == QLatin1String("0"); });
  EXPECT_EQ(r.value(QStringLiteral("unseen")), QLatin1String("0"));
}

}  // namespace
