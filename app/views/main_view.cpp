#include "views/main_view.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "views/get_started_view.h"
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
enum TabPage { requestsPage = 0, queuePage = 1, searchPage = 2 };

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
  body_->addWidget(new GetStartedView(model_, body_));
  tabsPage_ = new QWidget(body_);
  auto* tabs = new QVBoxLayout(tabsPage_);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  tabBar_ = new TabBar(model_, tabsPage_);
  tabs->addWidget(tabBar_);
  tabViews_ = new QStackedWidget(tabsPage_);
  tabViews_->addWidget(new RequestsView(model_, tabViews_));
  tabViews_->addWidget(new QueueView(model_, tabViews_));
  tabViews_->addWidget(new SearchView(model_, tabViews_));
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
}

void MainView::showBody() {
  const bool empty = model_.library().total == 0 && !model_.state().indexing && !model_.busy();
  body_->setCurrentIndex(empty ? getStartedPage : tabsPageIndex);
  CoreModel::Tab tab = model_.tab();
  // With the queue switched off, a stored queue tab shows the requests.
  if (tab == CoreModel::Tab::queue && !model_.queueOn()) tab = CoreModel::Tab::requests;
  tabViews_->setCurrentIndex(pageFor(tab));
}

void MainView::replacePage(QStackedWidget* stack, int index, QWidget* view) {
  QWidget* old = stack->widget(index);
  const bool current = stack->currentIndex() == index;
  stack->insertWidget(index, view);
  stack->removeWidget(old);
  old->deleteLater();
  if (current) stack->setCurrentIndex(index);
}

void MainView::setTabView(CoreModel::Tab tab, QWidget* view) { replacePage(tabViews_, pageFor(tab), view); }

QWidget* MainView::shownTabView() const { return tabViews_->currentWidget(); }

bool MainView::showsGetStarted() const { return body_->currentIndex() == getStartedPage; }
