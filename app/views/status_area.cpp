/*
 * Shows the model's progress and connection state in two rows that are brought up to date
 * together. The model's signals all lead to one refresh, which reads the whole state again instead
 * of tracking what changed. The connection row has no Qt layout: it shares its width between two
 * eliding labels by hand, so it must be placed again whenever their texts or visibility change,
 * not only on a resize. The spinner runs its own timer, and only while it is shown.
 */
#include "views/status_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "model/core_model.h"
#include "views/view_style.h"

// ---- ElidedLabel ----------------------------------------------------------

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Room for one wide letter and the ellipsis, so a layout may shrink the label far below its full
// text.
QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(QStringLiteral("M…")), fm.height()};
}

bool ElidedLabel::elided() const { return shownText() != text(); }

QString ElidedLabel::shownText() const {
  return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Rounded up, since a width of 57.2 cut to 57 would elide a text that should fit. The margins are
// added because shownText measures against the contents rectangle, which leaves them out.
int ElidedLabel::naturalWidth() const {
  const QMargins m = contentsMargins();
  return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right();
}

bool ElidedLabel::event(QEvent* e) {
  // A tooltip set from outside wins; otherwise a cut text shows whole.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (elided()) {
      QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
    } else {
      // Nothing is cut, so a tooltip still open is closed, and the ignored event can go on to the
      // parent widget.
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  return QLabel::event(e);
}

// Replaces QLabel's own painting, which would clip a long text without an ellipsis.
void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = contentsRect();
  p.setPen(palette().color(foregroundRole()));
  p.setFont(font());
  p.drawText(r, int(alignment()) | Qt::TextSingleLine, shownText());
}

// ---- ConnectionRow --------------------------------------------------------

namespace {
constexpr int kDot = 8;
constexpr int kSpacing = 6;
// The flexible space between the two texts never closes completely.
constexpr int kGap = 2 * kSpacing;
}  // namespace

// Takes over labels made without a parent: setParent puts them inside the row, which then deletes
// them with itself.
ConnectionRow::ConnectionRow(QLabel* dot, ElidedLabel* connection, ElidedLabel* status, QWidget* parent)
    : QWidget(parent), dot_(dot), connection_(connection), status_(status) {
  for (QWidget* w : {static_cast<QWidget*>(dot_), static_cast<QWidget*>(connection_), static_cast<QWidget*>(status_)})
    w->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ConnectionRow::sizeHint() const {
  int w = kDot + kSpacing + connection_->naturalWidth();
  // isHidden() tells whether the label was hidden explicitly. isVisible() would also be false
  // before the window is shown, and the status would be left out of the hint.
  if (!status_->isHidden()) w += kGap + status_->naturalWidth();
  return {w, qMax(kDot, connection_->sizeHint().height())};
}

QSize ConnectionRow::minimumSizeHint() const {
  int w = kDot + kSpacing + connection_->minimumSizeHint().width();
  if (!status_->isHidden()) w += kGap + status_->minimumSizeHint().width();
  return {w, sizeHint().height()};
}

void ConnectionRow::resizeEvent(QResizeEvent*) { place(); }

// At a width of 214 with a status, 214 - 8 - 6 - 12 leaves a room of 188, and half is 94. Texts of
// 60 and 300 get 60 and 128; texts of 150 and 150 get 94 each. With an odd room the connection
// text has the extra pixel.
void ConnectionRow::place() {
  const int h = height();
  const int textHeight = connection_->sizeHint().height();
  const int textTop = (h - textHeight) / 2;
  const QRect dotRect(0, (h - kDot) / 2, kDot, kDot);
  int room = width() - kDot - kSpacing;
  int connectionWidth = connection_->naturalWidth();
  int statusWidth = 0;
  if (!status_->isHidden()) {
    room -= kGap;
    statusWidth = status_->naturalWidth();
    if (connectionWidth + statusWidth > room) {
      const int half = room / 2;
      if (connectionWidth <= half) {
        statusWidth = room - connectionWidth;
      } else if (statusWidth <= half) {
        connectionWidth = room - statusWidth;
      } else {
        statusWidth = half;
        connectionWidth = room - half;
      }
    }
  } else {
    connectionWidth = qMin(connectionWidth, room);
  }
  // In a very narrow row the room turns negative, and so would the widths.
  connectionWidth = qMax(0, connectionWidth);
  statusWidth = qMax(0, statusWidth);
  const QRect connectionRect(kDot + kSpacing, textTop, connectionWidth, textHeight);
  const QRect statusRect(width() - statusWidth, textTop, statusWidth, textHeight);
  // The rectangles are worked out left to right; visualRect mirrors them for right-to-left
  // layouts.
  dot_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), dotRect));
  connection_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), connectionRect));
  status_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), statusRect));
}

// ---- Spinner --------------------------------------------------------------

Spinner::Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

void Spinner::showEvent(QShowEvent*) {
  // A timer_ of 0 means that none runs, so a second show event does not start another one and lose
  // the first one's id.
  if (!timer_) timer_ = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*) {
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

void Spinner::timerEvent(QTimerEvent*) {
  // Twelve steps of 30 degrees at 80 ms make one turn in about a second.
  angle_ = (angle_ + 30) % 360;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the 2 pixel pen, half of which lies outside the ellipse.
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  QPen track(ViewStyle::withAlpha(palette().color(QPalette::WindowText), 0.15), 2);
  p.setPen(track);
  p.drawEllipse(r);
  QPen arc(ViewStyle::withAlpha(palette().color(QPalette::WindowText), 0.7), 2);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // drawArc counts in sixteenths of a degree, counterclockwise, so the negative start turns the
  // arc clockwise. Its length is 100 degrees.
  p.drawArc(r, -angle_ * 16, 100 * 16);
}

// ---- StatusArea -----------------------------------------------------------

StatusArea::StatusArea(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  // Set before the children are built, because the pause button's font and height are taken from
  // it.
  setFont(ViewStyle::caption(font()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 6, 14, 6);
  column->setSpacing(4);

  progressRow_ = new QWidget(this);
  auto* progress = new QHBoxLayout(progressRow_);
  progress->setContentsMargins(0, 0, 0, 0);
  progress->setSpacing(8);
  progressText_ = new ElidedLabel(progressRow_);
  spinner_ = new Spinner(progressRow_);
  bar_ = new QProgressBar(progressRow_);
  bar_->setFixedWidth(90);
  bar_->setMaximumHeight(8);
  // Thousandths, to match the scaling in refresh.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  pause_ = new QPushButton(progressRow_);
  pause_->setFont(font());
  pause_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A small button, no taller than the row's text needs.
  pause_->setFixedHeight(QFontMetrics(font()).height() + 6);
  progress->addWidget(progressText_, 1);
  progress->addWidget(spinner_);
  progress->addWidget(bar_);
  progress->addWidget(pause_);
  column->addWidget(progressRow_);

  dot_ = new QLabel;
  dot_->setFixedSize(kDot, kDot);
  connection_ = new ElidedLabel;
  connection_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status_ = new ElidedLabel;
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connectionRow_ = new ConnectionRow(dot_, connection_, status_, this);
  column->addWidget(connectionRow_);

  connect(pause_, &QPushButton::clicked, this, [this] { model_.togglePause(); });
  // The loop needs signals of one and the same pointer type; one with other parameters must be
  // connected separately.
  for (auto sig : {&CoreModel::stateChanged, &CoreModel::busyChanged, &CoreModel::progressTextChanged,
                   &CoreModel::progressChanged, &CoreModel::readPausedChanged, &CoreModel::statusTextChanged}) {
    connect(&model_, sig, this, &StatusArea::refresh);
  }
  refresh();
}

QString StatusArea::connectionText(const AppState& s) {
  if (s.connected) return s.dev ? QStringLiteral("Connected (test server)") : QStringLiteral("Connected");
  if (s.connError.isEmpty()) return QStringLiteral("Offline");
  return QStringLiteral("Offline \u00B7 ") + s.connError;
}

QColor StatusArea::dotColor() const {
  return model_.state().connected ? ViewStyle::green(palette()) : ViewStyle::orange(palette());
}

void StatusArea::refresh() {
  const bool busy = model_.busy();
  const std::optional<double>& fraction = model_.progress();
  // A text left after the work has ended keeps the row open, without spinner or bar.
  progressRow_->setVisible(busy || !model_.progressText().isEmpty());
  progressText_->setText(model_.progressText());
  spinner_->setVisible(busy && !fraction);
  bar_->setVisible(busy && fraction.has_value());
  // Bounded first, so 0.5 gives 500 and 1.2 gives 1000, not a value outside the bar's range.
  if (fraction) bar_->setValue(int(qBound(0.0, *fraction, 1.0) * 1000));
  pause_->setVisible(model_.state().indexing && fraction.has_value());
  pause_->setText(model_.readPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));

  // Drawn in device pixels to stay sharp: at a ratio of 2 the pixmap has 16 by 16 pixels but still
  // measures 8 by 8.
  QPixmap dot(QSize(8, 8) * devicePixelRatioF());
  dot.setDevicePixelRatio(devicePixelRatioF());
  dot.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is handed to the label.
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    p.drawEllipse(QRectF(0, 0, 8, 8));
  }
  dot_->setPixmap(dot);
  connection_->setText(connectionText(model_.state()));
  status_->setText(model_.statusText());
  status_->setVisible(!model_.statusText().isEmpty());
  connectionRow_->updateGeometry();
  // New texts need not change the row's size, and then no resize event comes. This must follow
  // setVisible, since place checks whether the status is hidden.
  connectionRow_->place();
  QPalette dim = status_->palette();
  dim.setColor(QPalette::WindowText, ViewStyle::secondary(palette()));
  status_->setPalette(dim);
}

void StatusArea::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The dot and the dimmed status hold colours taken from the old palette. The refresh sets a
  // palette only on the child label, so it does not lead back here.
  if (e->type() == QEvent::PaletteChange) refresh();
}
