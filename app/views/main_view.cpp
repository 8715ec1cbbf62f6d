#include "views/main_view.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "views/get_started_view.h"
#include "views/header.h"
#include "views/problem_banner.h"
#include "views/queue_view.h"
#include "views/requests_view.h"
#include "views/search_view.h"
#include "views/status_area.h"
#include "views/tab_bar.h"
#include "views/update_banner.h"
#include "views/view_style.h"

namespace {
enum Body { getStartedPage = 0, tabsPageIndex = 1 };
// Indexes into tabViews_, in the same order as requests, queue and search in Page. The arithmetic
// between the two relies on it: Page requests (1) plus queuePage (1) gives Page queue (2).
enum TabPage { requestsPage = 0, queuePage = 1, searchPage = 2 };

// An empty page in the place of one made later. It holds the page's place
// in the window's focus chain too, which only widgets that take focus do;
// it is never shown.
QWidget* standIn(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFocusPolicy(Qt::TabFocus);
  return w;
}

int pageFor(CoreModel::Tab tab) {
  switch (tab) {
    case CoreModel::Tab::requests: return requestsPage;
    case CoreModel::Tab::queue: return queuePage;
    case CoreModel::Tab::search: break;
  }
  return searchPage;
}
}  // namespace

MainView::MainView(CoreModel& model, bool inMenuBar, QWidget* parent)
    : QWidget(parent), model_(model), inMenuBar_(inMenuBar) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  header_ = new Header(model_, inMenuBar_, this);
  stack->addWidget(header_);
  stack->addWidget(new Divider(this));
  problem_ = new ProblemBanner(model_, this);
  stack->addWidget(problem_);
  stack->addWidget(new UpdateBanner(model_, this));

  body_ = new QStackedWidget(this);
  standIns_[getStarted] = standIn(body_);
  body_->addWidget(standIns_[getStarted]);
  tabsPage_ = new QWidget(body_);
  auto* tabs = new QVBoxLayout(tabsPage_);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  tabBar_ = new TabBar(model_, tabsPage_);
  tabs->addWidget(tabBar_);
  tabViews_ = new QStackedWidget(tabsPage_);
  for (Page page : {requests, queue, search}) {
    standIns_[page] = standIn(tabViews_);
    tabViews_->addWidget(standIns_[page]);
  }
  tabs->addWidget(tabViews_, 1);
  body_->addWidget(tabsPage_);
  stack->addWidget(body_, 1);

  stack->addWidget(new Divider(this));
  status_ = new StatusArea(model_, this);
  stack->addWidget(status_);

  for (auto sig : {&CoreModel::libraryChanged, &CoreModel::stateChanged, &CoreModel::busyChanged,
                   &CoreModel::tabChanged, &CoreModel::queueOnChanged}) {
    connect(&model_, sig, this, &MainView::showBody);
  }
  showBody();
  QTimer::singleShot(0, this, &MainView::makePages);
}

void MainView::showBody() {
  // A total of 0 while indexing runs or the model is busy still shows the tabs.
  const bool empty = model_.library().total == 0 && !model_.state().indexing && !model_.busy();
  CoreModel::Tab tab = model_.tab();
  // With the queue switched off, a stored queue tab shows the requests.
  if (tab == CoreModel::Tab::queue && !model_.queueOn()) tab = CoreModel::Tab::requests;
  const int tabPage = pageFor(tab);
  makePage(empty ? getStarted : Page(requests + tabPage));
  body_->setCurrentIndex(empty ? getStartedPage : tabsPageIndex);
  tabViews_->setCurrentIndex(tabPage);
}

void MainView::makePages() {
  for (Page page : {getStarted, requests, queue, search}) makePage(page);
}

void MainView::makePage(Page page) {
  QWidget* const place = standIns_[page];
  // Null once the page is made or setTabView() has filled its place, so repeated calls do nothing
  // and a view set from outside is kept.
  if (!place) return;
  QWidget* const top = window();
  // The focus chain is a ring, so the window's predecessor is its last widget. Read before the
  // view is constructed, it marks where the new widgets begin.
  QWidget* const last = top->previousInFocusChain();
  QWidget* view = nullptr;
  switch (page) {
    case getStarted: view = new GetStartedView(model_, body_); break;
    case requests: view = new RequestsView(model_, tabViews_); break;
    case queue: view = new QueueView(model_, tabViews_); break;
    case search: view = new SearchView(model_, tabViews_); break;
    case pageCount: return;
  }
  // A widget made now comes last in the window's focus chain: the page's
  // take the stand-in's place, so Tab moves through the view top to bottom
  // as when every page was made with it.
  QWidgetList made;
  // Collected first, since setTabOrder() relinks the chain being walked here.
  for (QWidget* w = last->nextInFocusChain(); w != top; w = w->nextInFocusChain()) made.append(w);
  QWidget* after = place;
  for (QWidget* w : std::as_const(made)) {
    if (w->focusPolicy() == Qt::NoFocus) continue;
    QWidget::setTabOrder(after, w);
    after = w;
  }
  if (page == getStarted) replacePage(body_, getStartedPage, view);
  else replacePage(tabViews_, page - requests, view);
}

void MainView::replacePage(QStackedWidget* stack, int index, QWidget* view) {
  QWidget* old = stack->widget(index);
  for (QWidget*& place : standIns_) {
    if (place == old) place = nullptr;
  }
  // Asked before the insertion, which raises the current index by one when it is at or past this
  // index. Removing the old page then brings the later pages back to their indexes.
  const bool current = stack->currentIndex() == index;
  stack->insertWidget(index, view);
  stack->removeWidget(old);
  old->deleteLater();
  if (current) stack->setCurrentIndex(index);
}

void MainView::setTabView(CoreModel::Tab tab, QWidget* view) { replacePage(tabViews_, pageFor(tab), view); }

QWidget* MainView::shownTabView() const { return tabViews_->currentWidget(); }

bool MainView::showsGetStarted() const { return body_->currentIndex() == getStartedPage; }
