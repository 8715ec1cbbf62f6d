#include "platform/tray.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "platform/focus_handoff.h"
#include "shell/content_view.h"
#include "views/window_mode_menu.h"

namespace {
// The click that folded the drop-down by taking the focus reaches the icon
// right after; within this time it counts as that same click.
constexpr int kSameClickMs = 300;
}  // namespace

MenuBarExtraWindow::MenuBarExtraWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("dropdown"));
  setWindowTitle(QStringLiteral("Ovalis"));
  setFixedSize(MenuBarExtra::kDropDownSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

bool MenuBarExtraWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    // Looked at once the focus has settled: a dialog or a menu of the
    // drop-down's own keeps it open.
    QTimer::singleShot(0, this, [this] {
      if (!isVisible() || isActiveWindow()) return;
      if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
      QWidget* active = QApplication::activeWindow();
      for (QWidget* w = active; w; w = w->parentWidget())
        if (w == this) return;
      emit focusLost();
    });
  }
  return QWidget::event(e);
}

MenuBarExtra& MenuBarExtra::shared() {
  static auto* extra = new MenuBarExtra;
  return *extra;
}

bool MenuBarExtra::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MenuBarExtra::modelGone(CoreModel* model) {
  MenuBarExtra& e = shared();
  if (e.model_ != model && e.model_) return;
  e.remove();
  for (const QMetaObject::Connection& c : std::as_const(e.watching_)) QObject::disconnect(c);
  e.watching_.clear();
  // The content reads the model: it goes with it.
  delete e.content_.data();
  e.model_ = nullptr;
}

bool MenuBarExtra::present() const { return icon_ && icon_->isVisible(); }

void MenuBarExtra::show(CoreModel& model) {
  if (model_ != &model) {
    if (model_) modelGone(model_);
    model_ = &model;
    for (auto signal : {&CoreModel::requestsChanged, &CoreModel::unseenChanged, &CoreModel::pulseOnChanged,
                        &CoreModel::stateChanged})
      watching_.append(connect(&model, signal, this, &MenuBarExtra::refresh));
    watching_.append(connect(&model, &CoreModel::requestsWritten, this, &MenuBarExtra::refresh));
  }
  if (!icon_) {
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
      // A double click has already opened it with its first press.
      if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::MiddleClick) toggle();
    });
  }
  refresh();
  icon_->show();
}

void MenuBarExtra::remove() {
  fold();
  if (icon_) icon_->hide();
}

void MenuBarExtra::refresh() {
  if (!icon_ || !model_) return;
  icon_->setIcon(MenuBarLabel::icon(*model_, QApplication::palette()));
  icon_->setToolTip(MenuBarLabel::toolTip(*model_));
}

void MenuBarExtra::toggle() {
  if (window_ && window_->isVisible()) {
    fold();
    return;
  }
  if (foldedByFocus_.isValid() && foldedByFocus_.elapsed() < kSameClickMs) {
    foldedByFocus_.invalidate();
    return;
  }
  open();
}

void MenuBarExtra::buildContent() {
  if (content_ || !model_ || !window_) return;
  content_ = new ContentView(*model_, true, window_);
  window_->layout()->addWidget(content_);
}

QRect MenuBarExtra::iconArea() const {
  const QRect r = icon_ ? icon_->geometry() : QRect();
  if (r.isValid() && !r.isEmpty()) return r;
  // Some trays keep the icon's place to themselves: the pointer that just
  // clicked it is the best guess.
  return QRect(QCursor::pos(), QSize(1, 1));
}

void MenuBarExtra::open() {
  if (!model_) return;
  if (!window_) {
    window_ = new MenuBarExtraWindow;
    new DropDownFocus(window_);
    connect(window_, &MenuBarExtraWindow::focusLost, this, [this] {
      foldedByFocus_.start();
      fold();
    });
  }
  buildContent();
  const QRect at = iconArea();
  QScreen* screen = QGuiApplication::screenAt(at.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) window_->setGeometry(dropDownGeometry(at, screen->availableGeometry()));
  window_->show();
  if (model_->unseen()) model_->setUnseen(false);
  emit opened();
}

void MenuBarExtra::fold() {
  if (!window_ || !window_->isVisible()) return;
  window_->hide();
  emit folded();
}

QRect MenuBarExtra::dropDownGeometry(QRect icon, QRect available, QSize size) {
  const int w = size.width(), h = size.height();
  int x = icon.x() + icon.width() / 2 - w / 2;
  const bool upper = icon.y() + icon.height() / 2 < available.y() + available.height() / 2;
  int y = upper ? icon.y() + icon.height() : icon.y() - h;
  // On the screen's free area; its left and top edges win when it is too
  // small.
  x = qMax(available.x(), qMin(x, available.x() + available.width() - w));
  y = qMax(available.y(), qMin(y, available.y() + available.height() - h));
  return QRect(x, y, w, h);
}
