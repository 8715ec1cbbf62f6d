/*
 * Shows a small pill that floats above other windows, and opens a pop-over from it. BadgeView
 * paints the model's counts and state and turns mouse input into clicked, dragMoved and dragEnded,
 * which MiniBadge answers with toggle(), dragMove() and settle(). Positions are computed by
 * functions that work on plain rectangles and screens, and the methods that own the panel apply
 * the results. settle() writes the place to the model's settings, and place() reads it back when
 * the panel is made. The model is held by pointer, so modelGone() has to run before the model is
 * destroyed.
 */
#include "views/mini_badge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/core_model.h"
#include "platform/focus_handoff.h"
#include "platform/x11_window_state.h"
#include "shell/content_view.h"
#include "views/icons.h"
#include "views/view_style.h"
#include "views/window_mode_menu.h"

namespace {

constexpr int kGlowMs = 800;
const QChar kMiddleDot(0x00B7);

QFont badgeFont(const QFont& base) {
  QFont f = ViewStyle::callout(base);
  f.setWeight(QFont::Medium);
  return f;
}

// Half-open, as screen areas are: a point on the right or bottom edge
// belongs to the next screen.
bool holds(QRect r, QPointF p) {
  return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

QPainterPath capsule(QRectF r) {
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  return path;
}

}  // namespace

// ---- the pill -------------------------------------------------------------

BadgeView::BadgeView(QWidget* parent) : QWidget(parent) {
  setFont(badgeFont(font()));
  setAttribute(Qt::WA_TranslucentBackground);
  logo_ = Icons::svgPixmap(QStringLiteral("LogoSmall.svg"), devicePixelRatioF());
  glowAnimation_.setDuration(kGlowMs);
  glowAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
  // The animation writes straight into glow_, so stopping it midway leaves the value last painted,
  // from which pulse() carries on.
  connect(&glowAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    glow_ = v.toDouble();
    update();
  });
}

void BadgeView::setModel(CoreModel* model) {
  if (model_ == model) return;
  // The handles are kept because the lambda connections below cannot be named in a disconnect.
  // Without this step a former model would go on driving the badge.
  for (const QMetaObject::Connection& c : std::as_const(watching_)) disconnect(c);
  watching_.clear();
  model_ = model;
  if (model) {
    watching_.append(connect(model, &CoreModel::stateChanged, this, &BadgeView::refresh));
    watching_.append(connect(model, &CoreModel::pulseOnChanged, this, &BadgeView::pulse));
    watching_.append(connect(model, &CoreModel::unseenChanged, this, &BadgeView::pulse));
    for (auto counts : {&CoreModel::requestsChanged, &CoreModel::queueChanged, &CoreModel::queueOnChanged}) {
      // These signals can change the width of the text, so the panel is asked to resize as well. A
      // state change alters just the dot and the tooltip, and needs no more than refresh().
      watching_.append(connect(model, counts, this, [this] {
        refresh();
        emit contentChanged();
      }));
    }
  }
  glow_ = glowTarget();
  refresh();
}

QColor BadgeView::dot() const {
  const AppState s = model_ ? model_->state() : AppState{};
  // Tested before the connection, so this problem shows yellow whether or not the model is
  // connected. toolTipText() uses the same order, which keeps colour and text in agreement.
  if (s.problem == QLatin1String("taken_over")) return ViewStyle::yellow(palette());
  return s.connected ? ViewStyle::green(palette()) : ViewStyle::orange(palette());
}

QString BadgeView::requestsText() const {
  return QStringLiteral("Requests ") + QString::number(model_ ? model_->requests().size() : 0);
}

QString BadgeView::queueText() const {
  // An empty result tells sizeHint() and paintEvent() to leave out the separator and the queue. A
  // queue that is on with nothing waiting still reads "Queue 0".
  if (!model_ || !model_->queueOn()) return {};
  return QStringLiteral("Queue ") + QString::number(model_->queue().waiting.size());
}

double BadgeView::glowTarget() const {
  // The result is the opacity of the accent fill: none with nothing unseen, otherwise strong or
  // faint as pulseOn() flips.
  if (!model_ || !model_->unseen()) return 0.0;
  return model_->pulseOn() ? 0.55 : 0.18;
}

QString BadgeView::toolTipText() const {
  const AppState s = model_ ? model_->state() : AppState{};
  if (s.problem == QLatin1String("taken_over")) return QStringLiteral("Signed in on another computer");
  return s.connected ? QStringLiteral("Ovalis") : QStringLiteral("Not connected");
}

void BadgeView::refresh() {
  setToolTip(toolTipText());
  updateGeometry();
  update();
}

void BadgeView::pulse() {
  glowAnimation_.stop();
  // Starts from the present glow to avoid a jump: if pulseOn() turns off when a rise has reached
  // 0.30, the fade runs from 0.30 to 0.18. Each call runs one transition; the repetition comes
  // from the model's signals.
  glowAnimation_.setStartValue(glow_);
  glowAnimation_.setEndValue(glowTarget());
  glowAnimation_.start();
}

QSize BadgeView::sizeHint() const {
  const QFontMetrics fm(font());
  // These widths mirror the steps of x in paintEvent(), including both gaps around a missing logo.
  // A change in one has to be made in the other, or the text no longer fits the pill.
  int w = kPadH + kDot + kSpacing + int(logo_.deviceIndependentSize().width()) + kSpacing +
          fm.horizontalAdvance(requestsText());
  const QString queue = queueText();
  if (!queue.isEmpty()) w += 2 * kSpacing + fm.horizontalAdvance(kMiddleDot) + fm.horizontalAdvance(queue);
  w += kPadH;
  const int content = std::max({int(kDot), int(logo_.deviceIndependentSize().height()), fm.height()});
  return {w, content + 2 * kPadV};
}

void BadgeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the one-pixel edge on pixel centres and inside the widget.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = capsule(pill);
  // The material: the window colour, a little see-through where a
  // compositor shows what lies behind.
  QColor material = palette().color(QPalette::Window);
  // Both conditions are needed: without a translucent window or a running compositor the fill
  // stays opaque.
  if (window()->testAttribute(Qt::WA_TranslucentBackground) && X11WindowState::compositing()) material.setAlphaF(0.88);
  p.fillPath(shape, material);
  if (glow_ > 0) p.fillPath(shape, ViewStyle::withAlpha(ViewStyle::accent(palette()), glow_));

  const QFontMetrics fm(font());
  const int mid = height() / 2;
  int x = kPadH;
  p.setPen(Qt::NoPen);
  p.setBrush(dot());
  p.drawEllipse(QRectF(x, mid - kDot / 2.0, kDot, kDot));
  x += kDot + kSpacing;
  if (!logo_.isNull()) {
    const QSizeF ls = logo_.deviceIndependentSize();
    p.drawPixmap(QPointF(x, mid - ls.height() / 2.0), logo_);
    x += int(ls.width());
  }
  x += kSpacing;
  // Centres the text on mid: with ascent 12, descent 4 and mid 14 the baseline is 18, and the text
  // spans 6 to 22.
  const int base = mid + (fm.ascent() - fm.descent()) / 2;
  p.setPen(ViewStyle::primary(palette()));
  p.drawText(x, base, requestsText());
  x += fm.horizontalAdvance(requestsText());
  const QString queue = queueText();
  if (!queue.isEmpty()) {
    x += kSpacing;
    p.setPen(ViewStyle::secondary(palette()));
    p.drawText(x, base, QString(kMiddleDot));
    x += fm.horizontalAdvance(kMiddleDot) + kSpacing;
    p.setPen(ViewStyle::primary(palette()));
    p.drawText(x, base, queue);
  }
  // The edge, inside the capsule.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ViewStyle::withAlpha(ViewStyle::primary(palette()), 0.12), 1));
  p.drawPath(capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

void BadgeView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // Also marks that a left press began here; moves and releases without it are not treated as a
  // drag or a click. Global coordinates are used because the panel moves during a drag.
  pressedAt_ = e->globalPosition().toPoint();
  dragging_ = false;
}

void BadgeView::mouseMoveEvent(QMouseEvent* e) {
  if (!pressedAt_) return;
  const QPoint d = e->globalPosition().toPoint() - *pressedAt_;
  // The distance is the straight line, so 3 across and 4 down count as 5. Once past the threshold
  // the drag stays on, even if the pointer returns to its start.
  if (!dragging_ && std::hypot(d.x(), d.y()) < kDragAfter) return;
  dragging_ = true;
  emit dragMoved();
}

void BadgeView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressedAt_) return QWidget::mouseReleaseEvent(e);
  pressedAt_.reset();
  // A release ends a drag or is a click, never both, so dropping the badge does not toggle the
  // pop-over.
  if (dragging_) {
    dragging_ = false;
    emit dragEnded();
  } else {
    emit clicked();
  }
}

void BadgeView::contextMenuEvent(QContextMenuEvent* e) {
  if (!model_) return;
  QMenu menu(this);
  WindowModeMenu::addTo(menu, *model_);
  menu.addSeparator();
  // exec() below runs an event loop, during which the action could be deleted; the guarded pointer
  // then turns the menu entry into a no-op.
  QPointer<QAction> settings = MiniBadge::shared().settingsAction();
  menu.addAction(QStringLiteral("Settings…"), this, [settings] {
    if (settings) settings->trigger();
  });
  menu.addAction(QStringLiteral("Quit Ovalis"), qApp, &QCoreApplication::quit);
  menu.exec(e->globalPos());
}

// ---- the panel ------------------------------------------------------------

BadgePanel::BadgePanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("badge"));
  setWindowTitle(QStringLiteral("Ovalis"));
  // Together with WindowDoesNotAcceptFocus this leaves the active window active when the badge
  // appears or is clicked.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  // Qt shows tooltips only in active windows by default, and this panel is set up not to become
  // one.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFocusPolicy(Qt::NoFocus);
  view_ = new BadgeView(this);
  resize(MiniBadge::kInitialSize);
}

void BadgePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  view_->setGeometry(rect());
  // Without a compositor the corners would show black: the shape itself is
  // then the window, which also makes the capsule the only place to click.
  if (!X11WindowState::compositing()) {
    const QPainterPath shape = capsule(QRectF(rect()));
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  } else {
    // Compositing is asked for at each resize, so a mask set while there was none has to be
    // removed again.
    clearMask();
  }
}

// ---- the pop-over ---------------------------------------------------------

BadgePopover::BadgePopover(CoreModel& model)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("popover"));
  setWindowTitle(QStringLiteral("Ovalis"));
  setFixedSize(kSize);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new ContentView(model, true, this));
}

bool BadgePopover::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    // Transient: a click elsewhere closes it; its own dialogs and menus do not.
    QTimer::singleShot(0, this, [this] {
      // Checked one event loop turn after the deactivation, when the newly active window can be
      // known. The parent walk spares windows opened from this one; if no window of the
      // application is active, the walk ends at once and the pop-over closes.
      if (!isVisible() || isActiveWindow()) return;
      if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
      for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget())
        if (w == this) return;
      close();
    });
  }
  return QWidget::event(e);
}

void BadgePopover::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Closed by a click, by the lists' fold or by a mode change: reported once.
  if (reported_) return;
  // Never reset, as toggle() makes a new pop-over for each opening. Set before the signal, so a
  // handler that causes another hide does not report twice.
  reported_ = true;
  emit closed();
}

// ---- the badge --------------------------------------------------------------

MiniBadge& MiniBadge::shared() {
  // Never deleted, so its destructor does not run during static destruction, when the application
  // object may be gone.
  static auto* badge = new MiniBadge;
  return *badge;
}

void MiniBadge::modelGone(CoreModel* model) {
  MiniBadge& b = shared();
  // A model the badge no longer shows must not take down the badge of its successor.
  if (b.model_ && b.model_ != model) return;
  if (b.popover_) {
    // Closed before it is deleted, so that closed() still goes out and focus is given back. The
    // delete is immediate, because a deferred one could run after the model is gone.
    b.popover_->close();
    // Its content reads the model.
    delete b.popover_.data();
  }
  if (b.panel_) {
    b.panel_->hide();
    b.panel_->view()->setModel(nullptr);
  }
  b.model_ = nullptr;
}

QList<MiniBadge::Screen> MiniBadge::screens() {
  QList<Screen> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  // The primary screen goes first because settled(), placed() and availableFor() fall back on the
  // first entry.
  if (primary) out.append({primary->geometry(), primary->availableGeometry()});
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) out.append({s->geometry(), s->availableGeometry()});
  return out;
}

std::optional<QPoint> MiniBadge::storedPlace(const QString& x, const QString& y) {
  bool okX = false, okY = false;
  const double vx = x.trimmed().toDouble(&okX), vy = y.trimmed().toDouble(&okY);
  if (!okX || !okY || !std::isfinite(vx) || !std::isfinite(vy)) return std::nullopt;
  if (std::abs(vx) > 1e6 || std::abs(vy) > 1e6) return std::nullopt;
  return QPoint(int(std::trunc(vx)), int(std::trunc(vy)));
}

std::optional<QPoint> MiniBadge::settled(QRect f, const QList<Screen>& screens) {
  if (screens.isEmpty()) return std::nullopt;
  const QPointF centre(f.x() + f.width() / 2.0, f.y() + f.height() / 2.0);
  // Stands when the centre lies on no screen, as after a monitor was unplugged.
  QRect v = screens.first().available;
  for (const Screen& s : screens) {
    if (holds(s.geometry, centre)) {
      v = s.available;
      break;
    }
  }
  // Summed by hand because QRect::right() and bottom() give the last pixel inside, one less than
  // these edges.
  const int left = v.x(), right = v.x() + v.width(), top = v.y(), bottom = v.y() + v.height();
  const int w = f.width(), h = f.height();
  int x = f.x();
  if (std::abs(f.x() - left) < kSnap) x = left;
  if (std::abs(f.x() + w - right) < kSnap) x = right - w;  // the right edge wins
  int y = f.y();
  if (std::abs(f.y() + h - bottom) < kSnap) y = bottom - h;
  if (std::abs(f.y() - top) < kSnap) y = top;  // the top edge wins
  // On the free area; when the badge is larger than it, the right and the
  // top edge win.
  x = qMin(qMax(x, left), right - w);
  // The outer call decides when the badge does not fit. In an area 200 wide starting at 0, a badge
  // 300 wide gets x = -100, keeping its right edge in view, while y falls back to top.
  y = qMax(qMin(y, bottom - h), top);
  return QPoint(x, y);
}

std::optional<QPoint> MiniBadge::placed(std::optional<QPoint> stored, QSize size, const QList<Screen>& screens) {
  if (stored) {
    // Just inside the badge's lower-left corner.
    const QPoint probe(stored->x() + kProbe, stored->y() + size.height() - kProbe);
    // Testing one point lets a badge that hangs partly off a screen keep its place; settle() then
    // pulls it in.
    for (const Screen& s : screens)
      if (holds(s.available, probe)) return stored;
  }
  if (screens.isEmpty()) return std::nullopt;
  const QRect v = screens.first().available;
  return QPoint(v.x() + kInset, v.y() + kInset);
}

QRect MiniBadge::fitted(QRect frame, QSize want, QRect available) {
  if (want.width() <= 0 || want.height() <= 0 || want == frame.size()) return frame;
  const int right = frame.x() + frame.width();
  int x = frame.x();
  // A badge resting on the right edge grows leftward: at x 1720, 200 wide, in an area ending at
  // 1920, a wanted width of 230 gives x 1690. Elsewhere the left edge stays.
  if (std::abs(right - (available.x() + available.width())) < 1) x = right - want.width();
  // The bottom edge stays.
  const int y = frame.y() + frame.height() - want.height();
  return QRect(QPoint(x, y), want);
}

QRect MiniBadge::popoverGeometry(QRect badge, QRect v, QSize size) {
  const int w = size.width(), h = size.height();
  const int below = v.y() + v.height() - (badge.y() + badge.height());
  const int above = badge.y() - v.y();
  // Opens below if it fits or if there is at least as much room as above. In an area from 0 to
  // 1000, a badge from 700 to 730 has 270 below and 700 above, so a pop-over 500 high goes to y
  // 200.
  int y = below >= h || below >= above ? badge.y() + badge.height() : badge.y() - h;
  int x = badge.x() + badge.width() / 2 - w / 2;
  // The outer qMax makes the left and top edges win when the pop-over is larger than the area.
  x = qMax(v.x(), qMin(x, v.x() + v.width() - w));
  y = qMax(v.y(), qMin(y, v.y() + v.height() - h));
  return QRect(x, y, w, h);
}

QRect MiniBadge::availableFor(QRect frame) {
  const QPointF centre(frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0);
  const QList<Screen> all = screens();
  for (const Screen& s : all)
    if (holds(s.geometry, centre)) return s.available;
  return all.isEmpty() ? QRect() : all.first().available;
}

void MiniBadge::make() {
  panel_ = new BadgePanel;
  BadgeView* view = panel_->view();
  view->setModel(model_);
  connect(view, &BadgeView::clicked, this, &MiniBadge::toggle);
  connect(view, &BadgeView::dragMoved, this, &MiniBadge::dragMove);
  connect(view, &BadgeView::dragEnded, this, [this] {
    dragStart_.reset();
    settle();
  });
  // Resized once the new content has been laid out.
  connect(view, &BadgeView::contentChanged, this, [this] { QTimer::singleShot(0, this, &MiniBadge::fit); });
  // The order matters: the size depends on the model's texts, so setModel() comes first, and
  // place() uses the size to test the stored position and to settle the panel.
  fit();
  place();
  watchScreens();
}

void MiniBadge::watchScreens() {
  if (screensWatched_) return;
  screensWatched_ = true;
  // A screen that goes or shrinks must not take the badge with it.
  const auto again = [this] {
    // Deferred so that settle() reads the screens after the change has gone through; a hidden
    // panel is left alone.
    QTimer::singleShot(0, this, [this] {
      if (panel_ && panel_->isVisible()) settle();
    });
  };
  const auto watch = [this, again](QScreen* s) {
    connect(s, &QScreen::availableGeometryChanged, this, again);
    connect(s, &QScreen::geometryChanged, this, again);
  };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  connect(qApp, &QGuiApplication::screenAdded, this, [watch, again](QScreen* s) {
    watch(s);
    again();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, again);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, again);
}

void MiniBadge::show(CoreModel& model) {
  // Set before make(), which hands model_ to the view and reads the stored place from it.
  if (model_ != &model) {
    model_ = &model;
    if (panel_) panel_->view()->setModel(&model);
  }
  if (!panel_) make();
  X11WindowState::setStates(panel_, true, true);
  panel_->show();
  panel_->raise();
}

void MiniBadge::hide() {
  if (popover_ && popover_->isVisible()) popover_->close();
  if (panel_) panel_->hide();
}

void MiniBadge::fit() {
  if (!panel_) return;
  const QRect frame = panel_->geometry();
  const QRect now = fitted(frame, panel_->view()->sizeHint(), availableFor(frame));
  // The new geometry is applied without being stored; the settings change in settle().
  if (now == frame) return;
  panel_->setGeometry(now);
  panel_->update();
}

void MiniBadge::place() {
  std::optional<QPoint> stored;
  if (model_) {
    stored = storedPlace(model_->setting(QStringLiteral("mini_x")), model_->setting(QStringLiteral("mini_y")));
  }
  // settle() follows in either case, so the default place is also snapped and saved.
  if (const std::optional<QPoint> at = placed(stored, panel_->size(), screens())) panel_->move(*at);
  settle();
}

void MiniBadge::settle() {
  if (!panel_) return;
  const std::optional<QPoint> at = settled(panel_->geometry(), screens());
  // With no screen at all, it returns before the settings are touched, and the stored place
  // survives.
  if (!at) return;
  panel_->move(*at);
  if (model_) {
    model_->setSetting(QStringLiteral("mini_x"), QString::number(at->x()));
    model_->setSetting(QStringLiteral("mini_y"), QString::number(at->y()));
  }
  emit settledAt(*at);
}

void MiniBadge::dragMove() {
  if (!panel_) return;
  // The pointer's place on the screen, not the event's: the panel moves
  // under it.
  const QPoint pointer = QCursor::pos();
  // The start is taken at the first reported move, not at the press, so the panel does not jump by
  // the threshold. From pointer (500, 300) and panel (400, 280), a pointer at (530, 290) puts the
  // panel at (430, 270). Nothing is clamped until the drag ends.
  if (!dragStart_) dragStart_ = DragStart{pointer, panel_->pos()};
  panel_->move(dragStart_->origin + (pointer - dragStart_->mouse));
}

void MiniBadge::toggle() {
  if (!panel_ || !model_) return;
  if (popover_ && popover_->isVisible()) {
    popover_->close();
    return;
  }
  // Paired with giveBack() in the closed handler, and called before the pop-over is activated.
  FocusHandoff::shared().take(nullptr);
  // A closed pop-over stays hidden until the next opening replaces it here.
  if (popover_) popover_->deleteLater();
  auto* pop = new BadgePopover(*model_);
  popover_ = pop;
  connect(pop, &BadgePopover::closed, this, [this] {
    FocusHandoff::shared().giveBack();
    emit popoverClosed();
  });
  QRect v = availableFor(panel_->geometry());
  // With no screen known, an area spanning the badge and one pop-over size from its corner stands
  // in, so the placement has something to clamp to.
  if (v.isEmpty()) v = panel_->geometry().united(QRect(panel_->pos(), BadgePopover::kSize));
  pop->setGeometry(popoverGeometry(panel_->geometry(), v));
  pop->show();
  pop->raise();
  pop->activateWindow();
  // Opening the pop-over counts as having seen the news.
  if (model_->unseen()) model_->setUnseen(false);
  emit popoverOpened();
}
