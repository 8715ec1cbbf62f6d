#include "shell/content_view.h"

#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/main_view.h"
#include "views/sign_in_view.h"

ContentView::ContentView(CoreModel& model, bool inMenuBar, QWidget* parent)
    : QWidget(parent), model_(model), inMenuBar_(inMenuBar), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  connect(&model_, &CoreModel::stateChanged, this, &ContentView::choose);
  choose();
}

void ContentView::choose() {
  const AppState& s = model_.state();
  const bool main = s.signedIn && s.problem != QLatin1String("too_old");
  if (content_ && main == showsMain_) return;
  showsMain_ = main;
  if (content_) {
    // Later: the change may come from inside the old view's own handler.
    layout_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  if (main) content_ = new MainView(model_, inMenuBar_, this);
  else content_ = new SignInView(model_, this);
  layout_->addWidget(content_);
}

void ContentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  // Only changes after the first showing count, and only the main window's
  // view opens help, so one change opens one window.
  if (!inMenuBar_) connect(&model_, &CoreModel::openHelpChanged, this, &ContentView::helpRequested);
}
