// The window modes on a real X server with openbox: the main window's flags
// and window-manager states after each switch, read back with xprop; the
// quit rule when the main window closes; and, without a tray, a stored tray
// mode opening as the ordinary window.
#include <gtest/gtest.h>

#include "support/modes_stage.h"

namespace {

struct WindowModesX11 : ::testing::Test {
  ModesStage stage;
  std::unique_ptr<ModesApp> app;
  void SetUp() override { ASSERT_TRUE(stage.server.start()) << stage.server.error().toStdString(); }
  void launch(const QStringList& more = {}) {
    app = std::make_unique<ModesApp>(stage.server, stage.appArgs(more));
    ASSERT_FALSE(app->waitFor(QStringLiteral("ready"), 20000).isEmpty());
  }
  // The main window's line of a report once it settled into `visible`.
  QString mainWhen(bool visible) {
    QString line;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
      line = app->report().value(QStringLiteral("main"));
      if (ModesApp::field(line, QStringLiteral("visible")) == (visible ? QLatin1String("1") : QLatin1String("0")))
        return line;
      QThread::msleep(100);
    }
    return line;
  }
  QString states(const QString& id) {
    QString out;
    QDeadlineTimer deadline(3000);
    // The window manager answers a moment after the window is mapped.
    while (!deadline.hasExpired()) {
      out = stage.xprop(id, {QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")});
      if (out.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL)"))) break;
      QThread::msleep(100);
    }
    return out;
  }
};

TEST_F(WindowModesX11, EachSwitchSetsTheWindowsFlagsAndStates) {
  launch();
  QString main = mainWhen(true);
  ASSERT_FALSE(ModesApp::field(main, QStringLiteral("id")).isEmpty());
  struct Case {
    const char* mode;
    bool visible;
    bool above;
  };
  for (const Case& c : {Case{"top", true, true}, Case{"normal", true, false}, Case{"mini", false, false},
                        Case{"top", true, true}, Case{"normal", true, false}}) {
    SCOPED_TRACE(c.mode);
    app->send(QStringLiteral("mode ") + QLatin1String(c.mode));
    main = mainWhen(c.visible);
    ASSERT_EQ(ModesApp::field(main, QStringLiteral("visible")), c.visible ? QLatin1String("1") : QLatin1String("0"));
    EXPECT_EQ(app->report().value(QStringLiteral("window_mode")), QLatin1String(c.mode));
    // A change of flags may give the window a new X window.
    const QString id = ModesApp::field(main, QStringLiteral("id"));
    if (!c.visible) {
      const auto info = stage.server.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
      ASSERT_TRUE(info);
      EXPECT_TRUE(info->contains(QLatin1String("IsUnMapped"))) << info->toStdString();
      continue;
    }
    EXPECT_EQ(ModesApp::field(main, QStringLiteral("ontop")), c.above ? QLatin1String("1") : QLatin1String("0"));
    // Wait for the states to settle the way asked, then read them once more.
    QString s;
    QDeadlineTimer deadline(4000);
    const QString allDesktops = QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295");
    while (!deadline.hasExpired()) {
      s = states(id);
      if (s.contains(QLatin1String("_NET_WM_STATE_ABOVE")) == c.above && s.contains(allDesktops) == c.above) break;
      QThread::msleep(100);
    }
    EXPECT_EQ(s.contains(QLatin1String("_NET_WM_STATE_ABOVE")), c.above) << s.toStdString();
    // openbox offers every workspace as the desktop number "all", not as the
    // sticky state.
    EXPECT_EQ(s.contains(allDesktops), c.above) << s.toStdString();
    if (!c.above) {
      EXPECT_TRUE(s.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL) = 0"))) << s.toStdString();
    }
  }
}

TEST_F(WindowModesX11, ClosingTheMainWindowQuitsOnlyInTheWindowModes) {
  struct Case {
    const char* mode;
    bool quits;
  };
  for (const Case& c : {Case{"normal", true}, Case{"top", true}, Case{"mini", false}}) {
    SCOPED_TRACE(c.mode);
    launch({QStringLiteral("--setting"), QStringLiteral("window_mode=") + QLatin1String(c.mode)});
    mainWhen(std::string(c.mode) != "mini");
    app->send(QStringLiteral("close main"));
    if (c.quits) {
      EXPECT_FALSE(app->waitFor(QStringLiteral("quit"), 5000).isEmpty());
      EXPECT_TRUE(app->waitForExit(5000));
    } else {
      QThread::msleep(500);
      EXPECT_TRUE(app->running());
      EXPECT_EQ(ModesApp::field(app->report().value(QStringLiteral("badge")), QStringLiteral("visible")),
                QLatin1String("1"));
    }
    app.reset();
  }
}

TEST_F(WindowModesX11, WithoutATrayTheTrayModeIsNotOfferedAndAStoredOneOpensTheWindow) {
  launch({QStringLiteral("--setting"), QStringLiteral("window_mode=menubar")});
  const QString main = mainWhen(true);
  EXPECT_EQ(ModesApp::field(main, QStringLiteral("visible")), QLatin1String("1"));
  const QMap<QString, QString> r = app->report();
  EXPECT_EQ(r.value(QStringLiteral("trayavailable")), QLatin1String("0"));
  EXPECT_EQ(r.value(QStringLiteral("mode")), QLatin1String("normal"));
  EXPECT_EQ(r.value(QStringLiteral("offered")), QLatin1String("normal,top,mini"));
  EXPECT_EQ(r.value(QStringLiteral("window_mode")), QLatin1String("menubar")) << "kept for a run with a tray";
  EXPECT_TRUE(r.value(QStringLiteral("tray")).startsWith(QLatin1String("present=0")));
  // Still open a moment later: nothing hides it.
  QThread::msleep(400);
  EXPECT_EQ(ModesApp::field(app->report().value(QStringLiteral("main")), QStringLiteral("visible")),
            QLatin1String("1"));
}

}  // namespace
