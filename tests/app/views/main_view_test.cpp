/*
 * Drives the main window against a model that each test fills by hand: state, requests, queue or
 * library go in through the model, and the tests read back what the tab bar, header, status area
 * and body show. Clicks and drags go the other way, sent to the widgets as events and checked on
 * the model or on the calls that the fake recorded. The fixture owns the view, and its helpers for
 * widths, buttons and titles reach through it, so open has to run first. Model changes are often
 * checked right after the setter, while layout, fades and timers are first given time in the event
 * loop.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "model/drag_out.h"
#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/get_started_view.h"
#include "views/header.h"
#include "views/main_view.h"
#include "views/problem_banner.h"
#include "views/queue_view.h"
#include "views/requests_view.h"
#include "views/search_view.h"
#include "views/status_area.h"
#include "views/tab_bar.h"
#include "views/window_mode_menu.h"

namespace {

using Tab = CoreModel::Tab;

QStringList L(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items) out << QString::fromUtf8(i);
  return out;
}

struct MainViewTest : ::testing::Test, viewtest::ModelFixture {
  // Declared in the derived struct, so it is destroyed before the model in the base that it refers
  // to.
  std::unique_ptr<MainView> view;

  // Replaces any earlier view. The new one is built before the old one is deleted, so for a moment
  // both are attached to the model; pointers taken from the old view are dead afterwards.
  MainView& open(int width = 460, bool inMenuBar = false) {
    view = std::make_unique<MainView>(*model, inMenuBar);
    view->resize(width, 640);
    view->show();
    QCoreApplication::processEvents();
    return *view;
  }
  void setWidth(int width) {
    view->resize(width, 640);
    QCoreApplication::processEvents();
  }
  TabButton* button(Tab tab) { return view->tabBar()->button(tab); }
  // Titles of the visible tabs, in a fixed order. A button counts as visible only if its parents
  // are too, so the list is empty while the Get Started page hides the tab bar; tests that read it
  // give the library some songs first.
  QStringList titles() {
    QStringList out;
    for (Tab t : {Tab::requests, Tab::queue, Tab::search}) {
      if (button(t)->isVisible()) out << button(t)->text();
    }
    return out;
  }
  void requests(int n) {
    QList<RequestItem> list;
    for (int i = 0; i < n; ++i) {
      RequestItem r;
      r.id = i + 1;
      r.name = QStringLiteral("Guest %1").arg(i);
      list << r;
    }
    model->setRequests(list);
  }
  // Starts from a fresh QueueState, so an earlier singer on stage is gone unless the flag is
  // passed again.
  void waiting(int n, bool someoneOnStage) {
    QueueState q;
    if (someoneOnStage) q.now = QueueItem{};
    for (int i = 0; i < n; ++i) {
      QueueItem item;
      item.id = 100 + i;
      q.waiting << item;
    }
    model->setQueue(q);
  }
};

TEST_F(MainViewTest, TabStripAndAccountFormFollowTheWidth) {
  signedIn(QStringLiteral("dj.nova"));
  withLibrary(10);
  open();
  struct Case {
    int width;
    int requests;
    int waiting;
    QStringList titles;
    bool accountName;
  };
  // The strip and the account name are chosen apart from each other: at 360 the counts force the
  // short \"Queue (3)\" while the name still shows, and at 330 without counts the full titles fit.
  // One view runs through all rows, so the step from 300 to 460 also shows that both forms come
  // back.
  const Case cases[] = {
      {460, 0, 0, L({"Requests", "Karaoke Queue", "Search"}), true},
      {330, 0, 0, L({"Requests", "Karaoke Queue", "Search"}), true},
      {300, 0, 0, L({"Requests", "Queue", "Search"}), false},
      {460, 12, 3, L({"Requests (12)", "Karaoke Queue (3)", "Search"}), true},
      {360, 12, 3, L({"Requests (12)", "Queue (3)", "Search"}), true},
      {460, 1234, 0, L({"Requests (1,234)", "Karaoke Queue", "Search"}), true},
  };
  for (const Case& c : cases) {
    requests(c.requests);
    waiting(c.waiting, false);
    setWidth(c.width);
    EXPECT_EQ(titles(), c.titles) << c.width;
    EXPECT_EQ(view->header()->accountShowsName(), c.accountName) << c.width;
  }
  // The strip that just fits is kept; one pixel less gives the short one.
  requests(0);
  waiting(0, false);
  const int full = view->tabBar()->stripWidth(0);
  // Resizes the bar itself, past the view's layout, and checks it before the event loop runs
  // again. That hits the limit to the pixel, which a width set on the whole window would not do
  // directly.
  view->tabBar()->resize(full, view->tabBar()->height());
  EXPECT_EQ(view->tabBar()->strip(), 0);
  view->tabBar()->resize(full - 1, view->tabBar()->height());
  EXPECT_EQ(view->tabBar()->strip(), 1);
}

TEST_F(MainViewTest, AccountNameIsCutAtItsWidthOrGivesWayToTheIcon) {
  const QString longName = QStringLiteral("karaoke.night.at.the.harbour.bar@example.com");
  signedIn(longName);
  withLibrary(10);
  open(460);
  QToolButton* account = view->header()->accountButton();
  EXPECT_TRUE(view->header()->accountShowsName());
  EXPECT_TRUE(account->text().endsWith(QStringLiteral("…")));
  // The cut text, ellipsis included, has to stay within the limit; the tool tip is where the whole
  // name can still be read.
  EXPECT_LE(account->fontMetrics().horizontalAdvance(account->text()), Header::kNameWidth);
  EXPECT_EQ(account->toolTip(), QStringLiteral("Signed in as ") + longName);
  // The limit depends on the room the name takes: \"dj.nova\" still shows at 330, while this
  // longer name has already given way at 340.
  setWidth(340);
  EXPECT_FALSE(view->header()->accountShowsName());
  EXPECT_TRUE(account->text().isEmpty());
  EXPECT_EQ(account->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(MainViewTest, QueueTabCountsWaitingSingersOnlyAndHidesWhenTheQueueIsOff) {
  signedIn();
  withLibrary(10);
  open();
  // Three singers in all, one of them on stage, so the title says 2.
  waiting(2, true);
  EXPECT_EQ(button(Tab::queue)->text(), QStringLiteral("Karaoke Queue (2)"));
  model->setQueueOn(false);
  EXPECT_EQ(titles(), L({"Requests", "Search"}));
}

TEST_F(MainViewTest, BodyShowsGetStartedOnlyForAnEmptyIdleLibrary) {
  signedIn();
  open();
  auto* requestsPage = new QLabel(QStringLiteral("requests"));
  auto* queuePage = new QLabel(QStringLiteral("queue"));
  auto* searchPage = new QLabel(QStringLiteral("search"));
  view->setTabView(Tab::requests, requestsPage);
  view->setTabView(Tab::queue, queuePage);
  view->setTabView(Tab::search, searchPage);
  struct Case {
    qint64 total;
    bool indexing;
    bool busy;
    bool getStarted;
  };
  // Only the first row has no songs, no scan and no other work. Each later row breaks one of the
  // three conditions, and the tabs take the page's place.
  for (const Case& c : {Case{0, false, false, true}, Case{0, true, false, false}, Case{0, false, true, false},
                        Case{5, false, false, false}}) {
    // Changes indexing alone and keeps the sign-in that the state already holds.
    AppState s = model->state();
    s.indexing = c.indexing;
    model->setState(s);
    model->setBusy(c.busy);
    withLibrary(c.total);
    EXPECT_EQ(view->showsGetStarted(), c.getStarted) << c.total << c.indexing << c.busy;
    EXPECT_EQ(view->findChild<GetStartedView*>()->isVisible(), c.getStarted);
    EXPECT_EQ(view->tabBar()->isVisible(), !c.getStarted);
  }
  struct TabCase {
    bool queueOn;
    Tab tab;
    QWidget* page;
  };
  // The last row above left five songs and nothing running, so the tabs are showing here. With the
  // queue off, a model still set to the queue tab falls back to the requests page; the search page
  // is not affected.
  for (const TabCase& c : {TabCase{true, Tab::requests, requestsPage}, TabCase{true, Tab::queue, queuePage},
                           TabCase{true, Tab::search, searchPage}, TabCase{false, Tab::queue, requestsPage},
                           TabCase{false, Tab::search, searchPage}}) {
    model->setQueueOn(c.queueOn);
    model->setTab(c.tab);
    EXPECT_EQ(view->shownTabView(), c.page) << int(c.tab) << c.queueOn;
  }
}

// The pages that do not show at first are made once the loop runs; Tab
// still moves through the view from the top down, whichever page came first.
TEST_F(MainViewTest, PagesMadeLaterKeepTheTopToBottomTabOrder) {
  signedIn();
  model->setQueueOn(true);
  struct Case {
    qint64 total;
    Tab tab;
  };
  for (const Case& c : {Case{0, Tab::requests}, Case{5, Tab::requests}, Case{5, Tab::queue}, Case{5, Tab::search}}) {
    withLibrary(c.total);
    model->setTab(c.tab);
    open();
    // The focus order can be judged only once both pages exist, because each new page enters the
    // chain when it is made. The turn of the loop after this runs whatever was queued along with
    // them.
    ASSERT_TRUE(apptest::waitFor([&] { return view->findChild<SearchView*>() && view->findChild<QueueView*>(); }));
    QCoreApplication::processEvents();
    // Where each focusable widget sits, in the order the view is laid out.
    const QList<QWidget*> sections = {view->header(),
                                      view->problemBanner(),
                                      view->findChild<GetStartedView*>(),
                                      view->tabBar(),
                                      view->findChild<RequestsView*>(),
                                      view->findChild<QueueView*>(),
                                      view->findChild<SearchView*>(),
                                      view->statusArea()};
    int at = 0;
    int seen = 0;
    // The focus chain is a ring, so the walk starts at the view and ends when it comes back to it.
    // Hidden widgets are part of the chain, which is why pages that are not showing are checked as
    // well. Widgets that take no focus or lie in no section are skipped.
    for (QWidget* w = view->nextInFocusChain(); w != view.get(); w = w->nextInFocusChain()) {
      if (w->focusPolicy() == Qt::NoFocus) continue;
      int section = -1;
      for (int i = 0; i < sections.size() && section < 0; ++i) {
        if (sections[i] && (sections[i] == w || sections[i]->isAncestorOf(w))) section = i;
      }
      if (section < 0) continue;
      // Sections are numbered from 0 for the header to 7 for the status area, and the number may
      // never fall. A queue page (5) left at the end of the chain would come after the status area
      // (7) and fail here.
      EXPECT_GE(section, at) << w->metaObject()->className() << " of section " << section << " after section " << at
                             << " (library " << c.total << ", tab " << int(c.tab) << ")";
      at = qMax(at, section);
      ++seen;
    }
    // Guards against a walk that skipped nearly everything and so had nothing to compare.
    EXPECT_GT(seen, 5);
    EXPECT_EQ(at, sections.size() - 1);
    // The next case changes the model before it opens its view; with the old view gone, the new
    // one makes its first page from that case alone.
    view.reset();
  }
}

TEST_F(MainViewTest, RequestsTabPulsesBetweenTwoFillsAndClickingEndsIt) {
  signedIn();
  withLibrary(10);
  open();
  // The requests tab must not be the selected one, since a selected tab has a fill of its own.
  model->setTab(Tab::search);
  TabButton* req = button(Tab::requests);
  EXPECT_EQ(req->targetFill().alpha(), 0);
  EXPECT_FALSE(req->titleFont().bold());

  // The model's pulse flips pulseOn; the button draws each phase.
  model->setUnseen(true);
  ASSERT_TRUE(model->pulseOn());
  const QColor accent = view->palette().color(QPalette::Active, QPalette::Highlight);
  // rgb() leaves the alpha out, so the hue and the strength of the fill are compared separately.
  EXPECT_EQ(req->targetFill().rgb(), accent.rgb());
  EXPECT_NEAR(req->targetFill().alphaF(), 0.55, 0.01);
  EXPECT_GE(req->titleFont().weight(), QFont::DemiBold);
  ASSERT_TRUE(apptest::waitFor([&] { return !model->pulseOn(); }, 2000));
  // targetFill jumps with the phase, while fill is what is drawn on the way there.
  EXPECT_NEAR(req->targetFill().alphaF(), 0.15, 0.01);
  // The change of phase fades over 0.8 s rather than jumping.
  apptest::spin(200);
  // A straight fade from 0.55 to 0.15 would be at 0.45 after 200 of its 800 ms. The wide bounds
  // leave room for another curve or a late timer, but not for a jump to the end.
  EXPECT_GT(req->fill().alphaF(), 0.2);
  EXPECT_LT(req->fill().alphaF(), 0.55);
  ASSERT_TRUE(apptest::waitFor([&] { return model->pulseOn(); }, 2000));
  EXPECT_NEAR(req->targetFill().alphaF(), 0.55, 0.01);
  // Only the requests button pulses.
  EXPECT_EQ(button(Tab::queue)->targetFill().alpha(), 0);

  QTest::mouseClick(req, Qt::LeftButton);
  EXPECT_EQ(model->tab(), Tab::requests);
  EXPECT_FALSE(model->unseen());
  // Now it is the fill of a selected tab: the text colour, faint, instead of the accent.
  EXPECT_NEAR(req->targetFill().alphaF(), 0.14, 0.01);
  EXPECT_EQ(req->targetFill().rgb(), view->palette().color(QPalette::WindowText).rgb());

  // Clicking the requests tab while it is selected still ends a pulse.
  model->setUnseen(true);
  QTest::mouseClick(req, Qt::LeftButton);
  EXPECT_FALSE(model->unseen());
}

struct SpringLoaded : MainViewTest {
  // The drag events keep only a pointer to this data, so it lives in the fixture and outlasts
  // them. The payload is the request's id, which comes back in the call checked after a drop.
  QMimeData requestDrag;
  SpringLoaded() {
    requestDrag.setData(QStringLiteral("application/x-com.kestrelworks.ovalis.request"), "7");
  }
  // Sends the events straight to the button, with no real drag. The move follows only when the
  // enter was accepted, as in a drag run by Qt; the result is the button's answer to the enter
  // alone.
  bool enter(TabButton* b, const QMimeData& data) {
    QDragEnterEvent e(b->rect().center(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &e);
    if (e.isAccepted()) {
      QDragMoveEvent m(b->rect().center(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(b, &m);
    }
    return e.isAccepted();
  }
  void leave(TabButton* b) {
    QDragLeaveEvent e;
    QCoreApplication::sendEvent(b, &e);
  }
  bool drop(TabButton* b, const QMimeData& data) {
    QDropEvent e(QPointF(b->rect().center()), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                 Qt::NoModifier);
    QCoreApplication::sendEvent(b, &e);
    // A drop can be accepted and still end with the ignore action, which counts as refused here.
    return e.isAccepted() && e.dropAction() != Qt::IgnoreAction;
  }
};

TEST_F(SpringLoaded, RestingHalfASecondOpensTheTabLeavingEarlierDoesNot) {
  signedIn();
  withLibrary(10);
  open();
  for (Tab target : {Tab::queue, Tab::search, Tab::requests}) {
    // The start has to differ from the target, because resting on the selected tab starts no
    // timer.
    const Tab start = target == Tab::requests ? Tab::search : Tab::requests;
    model->setTab(start);
    TabButton* b = button(target);
    // On a loaded machine the event loop can stall past the half second;
    // the "not yet" checks hold only for waits that really ended in time.
    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(enter(b, requestDrag));
    EXPECT_TRUE(b->targeted());
    apptest::spin(400);
    leave(b);
    const bool leftInTime = held.elapsed() < 480;
    EXPECT_FALSE(b->targeted());
    // 400 and 250 ms together pass the half second, so a timer that leaving had not stopped would
    // fire within this wait.
    apptest::spin(250);
    if (leftInTime) {
      EXPECT_EQ(model->tab(), start) << int(target);
    }
    // After a stall the tab may have opened, so the second half sets its own start.
    model->setTab(start);

    held.restart();
    ASSERT_TRUE(enter(b, requestDrag));
    apptest::spin(300);
    if (held.elapsed() < 480) {
      EXPECT_EQ(model->tab(), start);
    }
    EXPECT_TRUE(apptest::waitFor([&] { return model->tab() == target; }, 1000)) << int(target);
    // Still targeted until the drag leaves.
    EXPECT_TRUE(b->targeted());
    leave(b);
    EXPECT_FALSE(b->targeted());
  }
}

TEST_F(SpringLoaded, SelectedTabStartsNoTimerAndOtherDragsAreNotAccepted) {
  signedIn();
  withLibrary(10);
  open();
  model->setTab(Tab::search);
  ASSERT_TRUE(enter(button(Tab::search), requestDrag));
  EXPECT_FALSE(button(Tab::search)->targeted());

  QMimeData text;
  text.setText(QStringLiteral("hello"));
  EXPECT_FALSE(enter(button(Tab::requests), text));
  QMimeData web;
  // Only links to local files are taken, so a web address is refused although it names a song too.
  web.setUrls({QUrl(QStringLiteral("https://example.com/song.mp3"))});
  EXPECT_FALSE(enter(button(Tab::requests), web));
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(QStringLiteral("/music/song.mp3"))});
  EXPECT_TRUE(enter(button(Tab::requests), file));
  EXPECT_TRUE(button(Tab::requests)->targeted());
  leave(button(Tab::requests));
  // Longer than the half second: neither the refused drags nor the one that left may open a tab
  // later.
  apptest::spin(600);
  EXPECT_EQ(model->tab(), Tab::search);
}

TEST_F(SpringLoaded, DropOnTheQueueTabAppendsAndOtherTabsRefuse) {
  signedIn();
  withLibrary(10);
  open();
  // Three are waiting, so the request goes in at position 3, behind the last of them; the singer
  // on stage does not count.
  waiting(3, true);
  fake.clearCalls();
  // The flag sits on a shared object, so a value left by an earlier drop would let the check below
  // pass.
  DragOut::shared().droppedInside = false;
  ASSERT_TRUE(enter(button(Tab::queue), requestDrag));
  EXPECT_TRUE(drop(button(Tab::queue), requestDrag));
  EXPECT_FALSE(button(Tab::queue)->targeted());
  EXPECT_TRUE(apptest::waitFor([&] { return fake.called("queue_add_request(7,3)"); }));
  EXPECT_TRUE(DragOut::shared().droppedInside);

  fake.clearCalls();
  for (Tab t : {Tab::requests, Tab::search}) {
    // These tabs take the enter, since a drag may rest on them to open them, but not the drop.
    ASSERT_TRUE(enter(button(t), requestDrag));
    EXPECT_FALSE(drop(button(t), requestDrag)) << int(t);
    EXPECT_FALSE(button(t)->targeted());
  }
  apptest::spin(50);
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(MainViewTest, StatusLineRows) {
  signedIn();
  withLibrary(10);
  open();
  StatusArea* status = view->statusArea();
  struct Case {
    bool busy;
    QString text;
    std::optional<double> progress;
    bool indexing;
    bool row, spinner, bar, pause;
  };
  // The row shows when there is text. While the model is busy, a progress value picks the bar and
  // its absence the spinner. Pause needs a scan with a progress value but not a busy model: the
  // last row, paused at 0.4, has the button and no bar.
  const Case cases[] = {
      {false, QString(), std::nullopt, false, false, false, false, false},
      {false, QStringLiteral("Upload finished."), std::nullopt, false, true, false, false, false},
      {true, QStringLiteral("Scanning…"), std::nullopt, true, true, true, false, false},
      {true, QStringLiteral("Reading songs: 40 of 100"), 0.4, true, true, false, true, true},
      {true, QStringLiteral("Uploading"), 0.5, false, true, false, true, false},
      {false, QStringLiteral("Reading songs: paused."), 0.4, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    AppState s = model->state();
    s.indexing = c.indexing;
    model->setState(s);
    model->setBusy(c.busy);
    model->setProgressText(c.text);
    model->setProgress(c.progress);
    const std::string where = c.text.toStdString();
    EXPECT_EQ(status->progressRow()->isVisible(), c.row) << where;
    EXPECT_EQ(status->spinner()->isVisible(), c.spinner) << where;
    EXPECT_EQ(status->bar()->isVisible(), c.bar) << where;
    EXPECT_EQ(status->pauseButton()->isVisible(), c.pause) << where;
    if (c.row) {
      EXPECT_EQ(status->progressLabel()->text(), c.text);
    }
  }
  // The last row's 0.4 gives 400, so the bar counts in thousandths. The same row leaves the pause
  // button visible, which the clicks below need.
  EXPECT_EQ(status->bar()->value(), 400);
  EXPECT_EQ(status->bar()->width(), 90);
  EXPECT_EQ(status->pauseButton()->text(), QStringLiteral("Pause"));
  fake.clearCalls();
  QTest::mouseClick(status->pauseButton(), Qt::LeftButton);
  EXPECT_TRUE(model->readPaused());
  EXPECT_TRUE(fake.called("index_pause(1)"));
  EXPECT_EQ(status->pauseButton()->text(), QStringLiteral("Resume"));
  QTest::mouseClick(status->pauseButton(), Qt::LeftButton);
  EXPECT_TRUE(fake.called("index_pause(0)"));
  EXPECT_EQ(status->pauseButton()->text(), QStringLiteral("Pause"));
}

TEST_F(MainViewTest, ConnectionRow) {
  open();
  struct Case {
    bool connected, dev;
    QString error;
    QString text;
  };
  // The test server is named only while connected, and an error is shown only while offline:
  // \"stale\" in the second row does not appear.
  const Case cases[] = {
      {true, true, QString(), QStringLiteral("Connected (test server)")},
      {true, false, QStringLiteral("stale"), QStringLiteral("Connected")},
      {false, false, QString(), QStringLiteral("Offline")},
      {false, true, QStringLiteral("Couldn't reach the server"),
       QStringLiteral("Offline \u00B7 Couldn't reach the server")},
  };
  StatusArea* status = view->statusArea();
  for (const Case& c : cases) {
    // A new state for each row, so nothing carries over; signedIn is set here because this test
    // does not sign in through the fixture.
    AppState s;
    s.signedIn = true;
    s.connected = c.connected;
    s.dev = c.dev;
    s.connError = c.error;
    model->setState(s);
    EXPECT_EQ(status->connectionLabel()->text(), c.text);
    EXPECT_EQ(status->dotColor().green() > status->dotColor().red(), c.connected);
  }
  EXPECT_FALSE(status->statusLabel()->isVisible());
  model->setStatusText(QStringLiteral("Message sent to Zoe."));
  EXPECT_TRUE(status->statusLabel()->isVisible());
  EXPECT_EQ(status->statusLabel()->text(), QStringLiteral("Message sent to Zoe."));
  EXPECT_LT(status->statusLabel()->palette().color(QPalette::WindowText).alphaF(), 1.0);
}

TEST_F(MainViewTest, AccountMenuLinksOnlyAUsableGuestPage) {
  signedIn();
  open();
  struct Case {
    QString base;
    bool link;
  };
  // A link needs https and a host, and has to parse: plain http, no address, a scheme alone and a
  // space in the host each leave the entry out, together with its separator.
  for (const Case& c : {Case{QStringLiteral("https://tunedeck.example/dj/nova"), true},
                        Case{QStringLiteral("http://tunedeck.example/dj/nova"), false}, Case{QString(), false},
                        Case{QStringLiteral("https://"), false}, Case{QStringLiteral("https://exa mple.com/"), false}}) {
    AppState s = model->state();
    s.base = c.base;
    model->setState(s);
    QMenu menu;
    view->header()->fillAccountMenu(menu);
    QStringList items;
    for (QAction* a : menu.actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    const QStringList expected = c.link ? L({"Signed in as dj.nova", "-", "My Guest Page", "-", "Sign Out", "Quit Ovalis"})
                                        : L({"Signed in as dj.nova", "-", "Sign Out", "Quit Ovalis"});
    EXPECT_EQ(items, expected) << c.base.toStdString();
  }
  QMenu menu;
  view->header()->fillAccountMenu(menu);
  fake.clearCalls();
  for (QAction* a : menu.actions()) {
    if (a->text() == QLatin1String("Sign Out")) a->trigger();
  }
  // Compares the whole list, so signing out may make this one call and no other.
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"logout()"});
}

TEST_F(MainViewTest, WindowModeButtonShowsTheModeAndItsMenuSwitchesIt) {
  signedIn();
  open();
  QToolButton* mode = view->header()->modeButton();
  EXPECT_TRUE(mode->toolTip().startsWith(QStringLiteral("How Ovalis sits beside your DJ software")));
  EXPECT_EQ(Header::symbolFor(int(CoreModel::WindowMode::top)), QStringLiteral("macwindow.on.rectangle"));
  EXPECT_EQ(Header::symbolFor(int(CoreModel::WindowMode::mini)), QStringLiteral("capsule"));
  // Icons cannot be compared directly, so both are rendered at 18 pixels and their images
  // compared.
  const QImage before = mode->icon().pixmap(18).toImage();
  model->setWindowMode(CoreModel::WindowMode::menubar);
  EXPECT_NE(mode->icon().pixmap(18).toImage(), before);

  QMenu menu;
  WindowModeMenu::addTo(menu, *model);
  QStringList items;
  for (QAction* a : menu.actions()) items << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
  EXPECT_EQ(items, L({"Window", "Float on Top", "Menu Bar *", "Mini Badge"}));
  fake.clearCalls();
  // The entry at 0 is the heading \"Window\", so the modes begin at 1 and the checked \"Menu Bar\"
  // is at 2.
  menu.actions().at(2)->trigger();  // the checked one: nothing
  EXPECT_TRUE(fake.calls().empty());
  menu.actions().at(1)->trigger();
  EXPECT_EQ(model->windowMode(), CoreModel::WindowMode::top);
  EXPECT_TRUE(fake.called("set_setting(\"window_mode\",\"top\")"));
}

TEST_F(MainViewTest, HeaderNamesTheProductOnlyInTheMenuBarWindow) {
  signedIn();
  open(460, false);
  EXPECT_EQ(view->header()->productName(), nullptr);
  open(460, true);
  ASSERT_NE(view->header()->productName(), nullptr);
  EXPECT_EQ(view->header()->productName()->text(), QStringLiteral("Ovalis"));
  EXPECT_TRUE(view->header()->productName()->isVisible());
}

}  // namespace
