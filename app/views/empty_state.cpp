/*
 * Stacks a symbol, a title and a description between two equal stretches, and doubles as a drop
 * target. Once acceptDrops has stored the types and the handler, accepts() decides for enter, move
 * and drop alike, and dropEvent passes matching data on to the handler. hovered_ links the drag
 * events to painting: an accepted enter sets it, leave or drop clears it, and paintEvent draws the
 * outline only while it is set.
 */
#include "views/empty_state.h"

#include <QDragEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "views/tab_symbols.h"
#include "views/view_style.h"

namespace {
constexpr int kSymbolPx = 34;
}

EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), symbol_(symbol) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  column->setSpacing(6);
  column->addStretch(1);
  picture_ = new QLabel(this);
  picture_->setAlignment(Qt::AlignCenter);
  column->addWidget(picture_);
  column->addSpacing(4);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("emptyTitle"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  // Plain text, so a "<" or "&" in the title is shown as typed and not read as markup.
  title_->setTextFormat(Qt::PlainText);
  column->addWidget(title_);
  description_ = new QLabel(description, this);
  description_->setObjectName(QStringLiteral("emptyDescription"));
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  description_->setTextFormat(Qt::PlainText);
  column->addWidget(description_);
  column->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  restyle();
}

void EmptyState::setTexts(const QString& title, const QString& description) {
  title_->setText(title);
  description_->setText(description);
}

QString EmptyState::title() const { return title_->text(); }
QString EmptyState::description() const { return description_->text(); }

// The symbol's colour and pixel density are fixed when its pixmap is made, so a new palette needs
// a new pixmap. The fonts start from the widget's own font(), not from the labels' current ones,
// so repeated calls do not add up.
void EmptyState::restyle() {
  const QPalette pal = palette();
  picture_->setPixmap(TabSymbols::pixmap(symbol_, ViewStyle::secondary(pal), kSymbolPx, devicePixelRatioF()));
  QFont big = ViewStyle::semibold(ViewStyle::title3(font()));
  title_->setFont(big);
  QPalette secondary = pal;
  secondary.setColor(QPalette::WindowText, ViewStyle::secondary(pal));
  description_->setPalette(secondary);
  description_->setFont(ViewStyle::callout(font()));
}

void EmptyState::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // restyle() changes only the child labels, so it does not set off another change event here.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) restyle();
}

void EmptyState::acceptDrops(const QStringList& types, std::function<void(const QMimeData*)> drop) {
  types_ = types;
  drop_ = std::move(drop);
  // An empty type list turns drops off again.
  setAcceptDrops(!types_.isEmpty());
}

bool EmptyState::accepts(const QMimeData* data) const {
  if (!data) return false;
  for (const QString& type : types_) {
    // A web link alone does not match here, but the loop goes on: with both text/uri-list and
    // text/plain in the list, a link that also carries plain text is accepted.
    if (type == QLatin1String("text/uri-list")) {
      for (const QUrl& u : data->urls())
        if (u.isLocalFile()) return true;
    } else if (data->hasFormat(type)) {
      return true;
    }
  }
  return false;
}

void EmptyState::dragEnterEvent(QDragEnterEvent* e) {
  if (!accepts(e->mimeData())) return e->ignore();
  e->setDropAction(Qt::CopyAction);
  e->accept();
  hovered_ = true;
  update();
}

void EmptyState::dragMoveEvent(QDragMoveEvent* e) {
  if (!accepts(e->mimeData())) return e->ignore();
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

void EmptyState::dragLeaveEvent(QDragLeaveEvent* e) {
  hovered_ = false;
  update();
  e->accept();
}

void EmptyState::dropEvent(QDropEvent* e) {
  hovered_ = false;
  update();
  if (!accepts(e->mimeData())) return e->ignore();
  if (drop_) drop_(e->mimeData());
  // Reported as a copy even when the source proposed a move, so the source has no cause to delete
  // its original.
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

void EmptyState::paintEvent(QPaintEvent*) {
  if (!hovered_) return;
  // Where a drop will land: the whole area, outlined.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Inset by 6 on each side, so the 1.5 wide outline is not cut off at the widget's edge.
  path.addRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 8, 8);
  p.fillPath(path, ViewStyle::withAlpha(ViewStyle::accent(palette()), 0.08));
  QPen pen(ViewStyle::accent(palette()), 1.5, Qt::DashLine);
  p.setPen(pen);
  p.drawPath(path);
}
