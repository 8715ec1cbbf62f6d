#include "shell/window_accessor.h"

#include <QEvent>

#include "model/core_model.h"

MainWindowProbe::MainWindowProbe(QWidget* watched, CoreModel& model)
    : QObject(watched), watched_(watched), model_(&model) {
  watched->installEventFilter(this);
  check();
}

bool MainWindowProbe::eventFilter(QObject* o, QEvent* e) {
  if (o == watched_ && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)) check();
  return false;
}

void MainWindowProbe::check() {
  if (!watched_ || !model_) return;
  QWidget* now = watched_->window();
  // Only a window counts, not the content on its own; taking it out of a
  // window tells nothing.
  if (now == watched_ || now == window_) return;
  window_ = now;
  model_->mainWindowFound(now);
}

WindowAccessor::WindowAccessor(CoreModel& model, QWidget* content) : QWidget(content) {
  setObjectName(QStringLiteral("windowAccessor"));
  // Nothing to see or to lay out.
  setFixedSize(0, 0);
  hide();
  probe_ = new MainWindowProbe(content, model);
}
