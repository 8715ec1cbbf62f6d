/*
 * Draws the main window's tabs as capsules and keeps them in step with the model. A click, or a
 * drag held over a tab, changes the model's tab, and the model's signals then restyle the buttons.
 * The bar picks the longest pair of titles that fits its width, counting in the numbers shown
 * after them. It calculates that width itself, so the padding used there has to agree with the
 * buttons' own size hint.
 */
#include "views/tab_bar.h"

#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include "views/view_style.h"

namespace {
constexpr int kStripPad = 3;
constexpr int kStripSpacing = 2;
constexpr int kBarPadH = 10;
constexpr int kBarPadV = 8;

// A URL list counts only if it holds at least one local file, so a dragged web link is refused.
// For the other types it is enough that the format is present.
bool carriesAccepted(const QMimeData* data) {
  if (!data) return false;
  for (const QString& type : TabButton::acceptedTypes()) {
    if (type == QLatin1String("text/uri-list")) {
      for (const QUrl& u : data->urls()) {
        if (u.isLocalFile()) return true;
      }
    } else if (data->hasFormat(type)) {
      return true;
    }
  }
  return false;
}

// A corner radius of half the height makes the ends full half circles.
void paintCapsule(QPainter& p, const QRectF& r, const QColor& c) {
  if (c.alpha() == 0) return;
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(path, c);
}
}  // namespace

// ---- TabButton ------------------------------------------------------------

TabButton::TabButton(CoreModel& model, CoreModel::Tab tab, QWidget* parent)
    : QAbstractButton(parent), model_(model), tab_(tab) {
  setAcceptDrops(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(800);
  QEasingCurve ease(QEasingCurve::BezierSpline);
  // A curve that starts and ends slowly, so the pulse swells and fades without a jerk.
  ease.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  fade_->setEasingCurve(ease);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fill_ = v.value<QColor>();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, &TabButton::clicked_);
  // Tab and unseen changes show at once; only the pulse is faded.
  connect(&model_, &CoreModel::tabChanged, this, [this] { restyle(false); });
  connect(&model_, &CoreModel::unseenChanged, this, [this] { restyle(false); });
  connect(&model_, &CoreModel::pulseOnChanged, this, [this] { restyle(true); });
  restyle(false);
}

QStringList TabButton::acceptedTypes() {
  return CoreModel::queueDropTypes();
}

QColor TabButton::targetFill() const {
  const QPalette& pal = palette();
  // Pulsing comes before selection, so a tab that is both shows the accent fill.
  if (pulses()) return ViewStyle::withAlpha(ViewStyle::accent(pal), model_.pulseOn() ? 0.55 : 0.15);
  if (selected()) return ViewStyle::withAlpha(ViewStyle::primary(pal), 0.14);
  return QColor(0, 0, 0, 0);
}

QFont TabButton::titleFont() const {
  QFont f = font();
  if (selected() || pulses()) f = ViewStyle::semibold(f);
  return f;
}

QSize TabButton::sizeHint() const {
  // Measured in the semibold face so a button keeps its width when selected.
  const QFontMetrics fm(ViewStyle::semibold(font()));
  // The 28 and the 10 are repeated in TabBar::stripWidth and TabBar::sizeHint; change them
  // together, or the bar chooses titles by a wrong width.
  return {fm.horizontalAdvance(text()) + 28, fm.height() + 10};
}

void TabButton::restyle(bool animate) {
  const QColor target = targetFill();
  // Stopped first, or a running fade would go on writing its colours over the new fill_. As fill_
  // follows the animation, a new fade starts from the colour now on screen.
  fade_->stop();
  if (animate && isVisible()) {
    QColor from = fill_.isValid() ? fill_ : target;
    // Fade from a clear fill in the target's hue, not from black.
    if (from.alpha() == 0) from = ViewStyle::withAlpha(target, 0);
    fade_->setStartValue(from);
    fade_->setEndValue(target);
    fade_->start();
  } else {
    fill_ = target;
  }
  update();
}

void TabButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintCapsule(p, QRectF(rect()), fill_);
  if (hasFocus()) {
    QPen pen(ViewStyle::withAlpha(ViewStyle::accent(palette()), 0.8), 1.5);
    p.setPen(pen);
    // Drawn inside the edge, so that the widget does not clip the 1.5 pixel pen.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
  p.setFont(titleFont());
  p.setPen(ViewStyle::primary(palette()));
  p.drawText(rect(), Qt::AlignCenter, text());
}

void TabButton::changeEvent(QEvent* e) {
  QAbstractButton::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) restyle(false);
}

void TabButton::clicked_() {
  if (model_.tab() != tab_) model_.setTab(tab_);
  // Checked apart from the tab change, so clicking Requests while it is already open also clears
  // the unseen mark.
  if (tab_ == CoreModel::Tab::requests && model_.unseen()) model_.setUnseen(false);
}

// A null hoverTimer_ means no hover is pending. A timer that has fired stays until the drag
// leaves, drops or enters again, so calling this more than once does no harm.
void TabButton::dropTimer() {
  if (!hoverTimer_) return;
  hoverTimer_->stop();
  hoverTimer_->deleteLater();
  hoverTimer_ = nullptr;
}

// Every tab accepts the drag here, though only the queue takes a drop: resting on another tab for
// kHoverMs opens it, so the drag can go on to a place inside.
void TabButton::dragEnterEvent(QDragEnterEvent* e) {
  if (!carriesAccepted(e->mimeData())) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  dropTimer();
  if (model_.tab() == tab_) return;
  hoverTimer_ = new QTimer(this);
  hoverTimer_->setSingleShot(true);
  connect(hoverTimer_, &QTimer::timeout, this, [this] {
    // Asked again, since the tab may have changed while the timer ran.
    if (model_.tab() != tab_) model_.setTab(tab_);
  });
  hoverTimer_->start(kHoverMs);
}

void TabButton::dragMoveEvent(QDragMoveEvent* e) {
  if (carriesAccepted(e->mimeData())) {
    e->acceptProposedAction();
  } else {
    e->ignore();
  }
}

void TabButton::dragLeaveEvent(QDragLeaveEvent*) { dropTimer(); }

void TabButton::dropEvent(QDropEvent* e) {
  dropTimer();
  if (tab_ != CoreModel::Tab::queue || !carriesAccepted(e->mimeData())) {
    // The enter event was accepted, so the drop has to be refused explicitly; IgnoreAction tells
    // the source that nothing was taken.
    e->setDropAction(Qt::IgnoreAction);
    e->ignore();
    return;
  }
  // Onto the tab: at the end of the rotation.
  model_.dropIntoQueue(int(model_.queue().waiting.size()), CoreModel::dropItems(e->mimeData()));
  e->acceptProposedAction();
}

// ---- TabBar ---------------------------------------------------------------

TabBar::TabBar(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(kBarPadH, kBarPadV, kBarPadH, kBarPadV);
  outer->setSpacing(0);
  // A plain container that groups the buttons; the stretches on both sides centre it, and
  // paintEvent draws the capsule behind it.
  capsule_ = new QWidget(this);
  row_ = new QHBoxLayout(capsule_);
  row_->setContentsMargins(kStripPad, kStripPad, kStripPad, kStripPad);
  row_->setSpacing(kStripSpacing);
  requests_ = new TabButton(model_, CoreModel::Tab::requests, capsule_);
  queue_ = new TabButton(model_, CoreModel::Tab::queue, capsule_);
  search_ = new TabButton(model_, CoreModel::Tab::search, capsule_);
  row_->addWidget(requests_);
  row_->addWidget(queue_);
  row_->addWidget(search_);
  outer->addStretch(1);
  outer->addWidget(capsule_);
  outer->addStretch(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(&model_, &CoreModel::requestsChanged, this, &TabBar::retitle);
  connect(&model_, &CoreModel::queueChanged, this, &TabBar::retitle);
  connect(&model_, &CoreModel::queueOnChanged, this, &TabBar::retitle);
  retitle();
}

// Ordered from the longest to the shortest: chooseStrip takes the first pair that fits, and
// minimumSizeHint relies on the last being the narrowest.
const QList<QStringList>& TabBar::titlePairs() {
  static const QList<QStringList> pairs = {
      {QStringLiteral("Requests"), QStringLiteral("Karaoke Queue")},
      {QStringLiteral("Requests"), QStringLiteral("Queue")},
  };
  return pairs;
}

TabButton* TabBar::button(CoreModel::Tab tab) const {
  switch (tab) {
    case CoreModel::Tab::requests: return requests_;
    case CoreModel::Tab::queue: return queue_;
    case CoreModel::Tab::search: break;
  }
  return search_;
}

// Gives three titles in the order requests, queue, search, which stripWidth and retitle use by
// index. A count of 12 gives "Requests (12)"; a count of 0 adds nothing.
QStringList TabBar::titlesFor(int pair) const {
  const QStringList& titles = titlePairs().at(pair);
  const QLocale locale;
  auto counted = [&](const QString& title, qsizetype n) {
    return n == 0 ? title : title + QStringLiteral(" (") + locale.toString(qint64(n)) + QLatin1Char(')');
  };
  return {counted(titles.at(0), model_.requests().size()), counted(titles.at(1), model_.queue().waiting.size()),
          QStringLiteral("Search")};
}

// For texts 60, 90 and 40 wide, the buttons take 88 + 118 + 68 = 274; strip padding 6, spacing 4
// and bar padding 20 make 304. With the queue off its button and one gap drop out, leaving 184.
int TabBar::stripWidth(int pair) const {
  const QFontMetrics fm(ViewStyle::semibold(font()));
  const QStringList titles = titlesFor(pair);
  int w = 2 * kStripPad;
  int buttons = 0;
  for (int i = 0; i < titles.size(); ++i) {
    if (i == 1 && !model_.queueOn()) continue;
    w += fm.horizontalAdvance(titles.at(i)) + 28;
    ++buttons;
  }
  return w + (buttons - 1) * kStripSpacing + 2 * kBarPadH;
}

int TabBar::chooseStrip() const {
  const int pairs = int(titlePairs().size());
  for (int i = 0; i < pairs; ++i) {
    if (stripWidth(i) <= width()) return i;
  }
  // Nothing fits, so the shortest pair is used all the same.
  return pairs - 1;
}

void TabBar::retitle() {
  // Chosen anew each time, because a count gaining a digit or the queue button appearing changes
  // the width needed.
  strip_ = chooseStrip();
  const QStringList titles = titlesFor(strip_);
  requests_->setText(titles.at(0));
  queue_->setText(titles.at(1));
  search_->setText(titles.at(2));
  queue_->setVisible(model_.queueOn());
  for (TabButton* b : {requests_, queue_, search_}) b->updateGeometry();
  updateGeometry();
}

QSize TabBar::sizeHint() const {
  const QFontMetrics fm(ViewStyle::semibold(font()));
  // Asks for the longest pair even while a shorter one is shown, so the bar can grow back to it.
  return {stripWidth(0), fm.height() + 10 + 2 * kStripPad + 2 * kBarPadV};
}

QSize TabBar::minimumSizeHint() const {
  return {stripWidth(int(titlePairs().size()) - 1), sizeHint().height()};
}

void TabBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The titles depend on the width only through the chosen pair, so other resizes need no new
  // texts.
  if (chooseStrip() != strip_) retitle();
}

void TabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintCapsule(p, QRectF(capsule_->geometry()), ViewStyle::withAlpha(ViewStyle::primary(palette()), 0.06));
}
