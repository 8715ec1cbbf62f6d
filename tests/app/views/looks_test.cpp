// How the views look, measured: scroll bars only where there is something to
// scroll, row symbols readable on the selection, nothing drawn under the
// status line, and texts that fit when the desktop's font is larger.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "support/app_testkit.h"
#include "support/tab_testkit.h"
#include "support/view_testkit.h"
#include "views/get_started_view.h"
#include "views/help_view.h"
#include "views/main_view.h"
#include "views/queue_row.h"
#include "views/request_row.h"
#include "views/settings_view.h"
#include "views/sign_in_view.h"
#include "views/song_row.h"
#include "views/status_area.h"

namespace {

struct Looks : ::testing::Test, viewtest::ModelFixture {};

TEST_F(Looks, ScrollBarsShowOnlyWithSomethingToScroll) {
  signedIn();
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
    const char* scrollArea;
    QSize roomy, cramped;
  } cases[] = {
      {"getting started", [&] { return new GetStartedView(*model); }, "getStartedScroll", {460, 720}, {460, 300}},
      {"help", [] { return new HelpView; }, "helpDetail", {760, 520}, {680, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> view(c.make());
    view->setMinimumSize(0, 0);
    view->resize(c.roomy);
    view->show();
    apptest::spin(30);
    auto* area = view->findChild<QScrollArea*>(QString::fromLatin1(c.scrollArea));
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "a bar with nothing to scroll";
    view->resize(c.cramped);
    apptest::spin(30);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "the page runs past the bottom";
  }
}

TEST_F(Looks, NothingIsDrawnUnderTheStatusLine) {
  signedIn();
  withLibrary(2400);
  MainView view(*model, false);
  view.resize(460, 720);
  view.show();
  apptest::spin(30);
  StatusArea* status = view.statusArea();
  EXPECT_EQ(status->mapTo(&view, QPoint(0, status->height())).y(), view.height());
  EXPECT_EQ(status->width(), view.width());
}

}  // namespace
