/*
 * Draws a title followed by an arrow symbol and opens a web address on a click or key press.
 * setUrl decides whether the address is usable, and that one flag governs size, painting,
 * visibility and opening, so an unusable link takes no room and does nothing. Hover changes the
 * underline alone. sizeHint and paintEvent repeat the same measurements and must be changed
 * together.
 */
#include "views/web_link.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "views/text_style.h"

namespace {
constexpr int kSpacing = 4;
}

WebLink::WebLink(const QString& title, const QString& url, QWidget* parent) : QWidget(parent), title_(title) {
  setCursor(Qt::PointingHandCursor);
  // Reached with the Tab key; a mouse click does not move the focus here.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(title);
  setUrl(url);
}

void WebLink::setUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // Both a scheme and a host are required, so a bare host name or a mail address is refused.
  // Strict parsing rejects malformed text instead of repairing it.
  valid_ = parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty();
  url_ = valid_ ? parsed : QUrl();
  setToolTip(valid_ ? url_.toString() : QString());
  // The flag remembers that the address caused the hiding. A good address then brings the link
  // back, while a link its owner hid under a good address stays hidden when another good one is
  // set.
  if (!valid_ && !hiddenForAddress_) {
    hiddenForAddress_ = true;
    hide();
  } else if (valid_ && hiddenForAddress_) {
    hiddenForAddress_ = false;
    show();
  }
  // The size hint depends on validity, so the layout has to ask for it again.
  updateGeometry();
  update();
}

// show ends up here too, so showing a link without a usable address keeps it hidden. For the same
// reason setUrl stores valid_ before it calls show.
void WebLink::setVisible(bool visible) { QWidget::setVisible(visible && valid_); }

QPixmap WebLink::outsideSymbol(const QColor& c, int side, qreal dpr) {
  QPixmap pm(QSize(side, side) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(c, qMax(1.0, side / 10.0));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // Insets the drawing by a full pen width so strokes are not clipped: side 12 gives a pen of 1.2
  // and a box 9.6 wide.
  const qreal m = pen.widthF();
  const QRectF box(m, m, side - 2 * m, side - 2 * m);
  // A rounded square open at its top right corner, an arrow leaving it there.
  QPainterPath frame;
  // Runs from 45% along the top, round by the left and bottom, to 55% down the right side, leaving
  // the corner open for the arrow.
  frame.moveTo(box.left() + box.width() * 0.45, box.top());
  frame.lineTo(box.left() + 2, box.top());
  frame.quadTo(box.topLeft(), QPointF(box.left(), box.top() + 2));
  frame.lineTo(box.left(), box.bottom() - 2);
  frame.quadTo(box.bottomLeft(), QPointF(box.left() + 2, box.bottom()));
  frame.lineTo(box.right() - 2, box.bottom());
  frame.quadTo(box.bottomRight(), QPointF(box.right(), box.bottom() - 2));
  frame.lineTo(box.right(), box.top() + box.height() * 0.55);
  p.drawPath(frame);
  const QPointF tip(box.right(), box.top());
  p.drawLine(QPointF(box.left() + box.width() * 0.4, box.top() + box.height() * 0.6), tip);
  p.drawLine(tip, QPointF(tip.x() - box.width() * 0.38, tip.y()));
  p.drawLine(tip, QPointF(tip.x(), tip.y() + box.height() * 0.38));
  return pm;
}

QSize WebLink::sizeHint() const {
  if (!valid_) return QSize(0, 0);
  const QFontMetrics fm(font());
  // The symbol is a sixth smaller than the ascent: an ascent of 12 gives 10.
  const int side = fm.ascent() - fm.ascent() / 6;
  // The extra 2 is one pixel of room at either side. Text 50 wide with a symbol of 10 needs 50 + 4
  // + 10 + 2 = 66.
  return QSize(fm.horizontalAdvance(title_) + kSpacing + side + 2, fm.height() + 2);
}

void WebLink::paintEvent(QPaintEvent*) {
  if (!valid_) return;
  QPainter p(this);
  const QColor colour = TextStyle::link(this);
  QFont f = font();
  f.setUnderline(hover_);
  p.setFont(f);
  p.setPen(colour);
  const QFontMetrics fm(f);
  const int textWidth = fm.horizontalAdvance(title_);
  const QRect textRect(1, 0, textWidth, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, title_);
  const int side = fm.ascent() - fm.ascent() / 6;
  const QPixmap symbol = outsideSymbol(colour, side, devicePixelRatioF());
  // QRect::right is the last pixel inside, hence the + 1. With text 50 wide the symbol starts at
  // 55 and ends before 65, leaving one pixel of the 66 free.
  p.drawPixmap(textRect.right() + 1 + kSpacing, (height() - side) / 2, symbol);
  if (hasFocus()) {
    QStyleOptionFocusRect opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
  }
}

void WebLink::open() {
  if (valid_) QDesktopServices::openUrl(url_);
}

void WebLink::mouseReleaseEvent(QMouseEvent* event) {
  // Opens on release and inside the widget, so dragging off before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    open();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void WebLink::keyPressEvent(QKeyEvent* event) {
  // Return and the keypad's Enter are separate keys in Qt. Other keys go to the base class, which
  // leaves them for the parent.
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    open();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void WebLink::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QWidget::enterEvent(event);
}

void WebLink::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QWidget::leaveEvent(event);
}
