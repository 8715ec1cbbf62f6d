/*
 * Turns a symbol name into a drawing made of lines and filled paths, with no image files involved.
 * paint does the drawing: it picks the branch for the name and places its points as fractions of a
 * centred square, so a symbol scales with its box. pixmap runs paint on a transparent surface, and
 * icon collects such pixmaps for two pixel densities and two states. The list behind known and the
 * branches in paint are kept in step by hand: a name added to the list alone is reported as known
 * but draws nothing.
 */
#include "views/tab_symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace TabSymbols {

namespace {

// Built on the first call and shared afterwards.
const QStringList& names() {
  static const QStringList n = {
      QStringLiteral("xmark"),     QStringLiteral("xmark.circle.fill"), QStringLiteral("chevron.right.2"),
      QStringLiteral("checkmark"), QStringLiteral("bell.fill"),         QStringLiteral("magnifyingglass"),
      QStringLiteral("music.note"), QStringLiteral("music.mic"),        QStringLiteral("film"),
      QStringLiteral("music.note.list")};
  return n;
}

// Round caps and joins soften the open line ends and corners. A cap also reaches half the pen
// width past its end point, which the fractions in paint leave room for.
QPen stroke(const QColor& c, qreal width) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// One eighth note: a head at (x, y) and a stem up to the top.
void note(QPainter& p, QPointF head, qreal r, qreal top, const QColor& c, qreal w) {
  // The head is an ellipse 2.5r wide and 2r high, drawn around the origin after moving there, so
  // the turn of -20 degrees tilts it about its own centre and lifts its right side.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.save();
  p.translate(head);
  p.rotate(-20);
  p.drawEllipse(QRectF(-r * 1.25, -r, r * 2.5, r * 2));
  // Undoes the move and the tilt, because the stem is given in the caller's coordinates. The brush
  // was set before the save, so it stays filled with c after the call, and the stem's pen stays
  // set too.
  p.restore();
  p.setPen(stroke(c, w));
  // The stem stands 1.1r right of the head's centre, just inside its edge. Callers that attach
  // something to the stem's top repeat this sum.
  const qreal x = head.x() + r * 1.1;
  p.drawLine(QPointF(x, head.y() - r * 0.3), QPointF(x, top));
}

}  // namespace

bool known(const QString& symbol) { return names().contains(symbol); }

void paint(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color) {
  // The drawing area is the largest square centred in the box: a box 40 wide and 20 high gives s =
  // 20, starting 10 in from the left.
  const qreal s = qMin(box.width(), box.height());
  const QRectF b(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  auto at = [&](qreal fx, qreal fy) { return QPointF(b.left() + fx * s, b.top() + fy * s); };
  // Lines are 11% of the square but at least 1.2 wide, so small symbols stay visible: a square of
  // 16 gives 1.76, one of 10 gives 1.2 rather than 1.1.
  const qreal w = qMax<qreal>(1.2, s * 0.11);
  // Paired with the restore at the end, which every branch reaches, so the caller's pen, brush and
  // render hints come back unchanged even for an unknown name.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(color, w));

  if (symbol == QLatin1String("xmark")) {
    p.drawLine(at(0.22, 0.22), at(0.78, 0.78));
    p.drawLine(at(0.78, 0.22), at(0.22, 0.78));
  } else if (symbol == QLatin1String("xmark.circle.fill")) {
    QPainterPath disc;
    disc.addEllipse(QRectF(at(0.04, 0.04), at(0.96, 0.96)));
    QPainterPath cross;
    QPainterPathStroker st;
    st.setWidth(s * 0.11);
    st.setCapStyle(Qt::RoundCap);
    QPainterPath lines;
    lines.moveTo(at(0.33, 0.33));
    lines.lineTo(at(0.67, 0.67));
    lines.moveTo(at(0.67, 0.33));
    lines.lineTo(at(0.33, 0.67));
    // The cross is turned from lines into an outline with area, since only an area can be cut out
    // of the disc. The background then shows through the cross.
    cross = st.createStroke(lines);
    p.fillPath(disc.subtracted(cross), color);
  } else if (symbol == QLatin1String("chevron.right.2")) {
    // Two equal chevrons, the second shifted by 0.3, which puts their tips at 0.48 and 0.78.
    for (qreal dx : {0.0, 0.3}) {
      QPainterPath c;
      c.moveTo(at(0.2 + dx, 0.22));
      c.lineTo(at(0.48 + dx, 0.5));
      c.lineTo(at(0.2 + dx, 0.78));
      p.drawPath(c);
    }
  } else if (symbol == QLatin1String("checkmark")) {
    QPainterPath c;
    c.moveTo(at(0.16, 0.54));
    c.lineTo(at(0.4, 0.78));
    c.lineTo(at(0.84, 0.24));
    p.drawPath(c);
  } else if (symbol == QLatin1String("bell.fill")) {
    QPainterPath bell;
    bell.moveTo(at(0.5, 0.1));
    bell.cubicTo(at(0.28, 0.1), at(0.24, 0.3), at(0.24, 0.46));
    bell.lineTo(at(0.24, 0.62));
    bell.lineTo(at(0.12, 0.76));
    bell.lineTo(at(0.88, 0.76));
    bell.lineTo(at(0.76, 0.62));
    bell.lineTo(at(0.76, 0.46));
    bell.cubicTo(at(0.76, 0.3), at(0.72, 0.1), at(0.5, 0.1));
    bell.closeSubpath();
    p.fillPath(bell, color);
    // The clapper is filled without an outline; the pen set at the top would make it wider than
    // its rectangle.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(at(0.4, 0.78), at(0.6, 0.94)));
  } else if (symbol == QLatin1String("magnifyingglass")) {
    // No brush is set here, so the lens stays a ring. Its edge on the diagonal lies near 0.57, and
    // the thicker handle starting at 0.6 touches it with its round cap.
    p.drawEllipse(QRectF(at(0.14, 0.14), at(0.64, 0.64)));
    p.setPen(stroke(color, w * 1.3));
    p.drawLine(at(0.6, 0.6), at(0.86, 0.86));
  } else if (symbol == QLatin1String("music.note")) {
    note(p, at(0.4, 0.76), s * 0.12, b.top() + s * 0.14, color, w);
    p.setPen(stroke(color, w));
    // The top of the stem that note just drew: with r = 0.12s its offset is 1.1 * 0.12s = 0.132s.
    // Changing the head's radius means changing this too.
    const QPointF top(b.left() + 0.4 * s + s * 0.132, b.top() + s * 0.14);
    QPainterPath flag;
    flag.moveTo(top);
    flag.cubicTo(top + QPointF(s * 0.05, s * 0.16), top + QPointF(s * 0.28, s * 0.16), top + QPointF(s * 0.2, s * 0.4));
    // The brush left by note is still set, so the curve is filled as well as stroked.
    p.drawPath(flag);
  } else if (symbol == QLatin1String("music.note.list")) {
    p.drawLine(at(0.1, 0.2), at(0.55, 0.2));
    p.drawLine(at(0.1, 0.4), at(0.55, 0.4));
    p.drawLine(at(0.1, 0.6), at(0.4, 0.6));
    note(p, at(0.66, 0.8), s * 0.1, b.top() + s * 0.2, color, w);
    p.setPen(stroke(color, w));
    // Starts at the top of the stem: 0.66 + 1.1 * 0.1 = 0.77.
    p.drawLine(at(0.77, 0.2), at(0.92, 0.28));
  } else if (symbol == QLatin1String("music.mic")) {
    // A hand microphone leaning to the right, and a note beside it.
    p.save();
    p.translate(at(0.42, 0.56));
    // Positive angles turn clockwise on screen. Head and handle are given upright around the pivot
    // and lean together; the head reaches down to -0.14s and so overlaps the handle's top at
    // -0.16s.
    p.rotate(38);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(-s * 0.17, -s * 0.48, s * 0.34, s * 0.34));
    QPainterPath handle;
    handle.moveTo(-s * 0.1, -s * 0.16);
    handle.lineTo(s * 0.1, -s * 0.16);
    handle.lineTo(s * 0.05, s * 0.38);
    handle.lineTo(-s * 0.05, s * 0.38);
    handle.closeSubpath();
    p.drawPath(handle);
    // Ends the lean before the note is drawn, so the note stands upright.
    p.restore();
    note(p, at(0.72, 0.78), s * 0.08, b.top() + s * 0.5, color, w * 0.8);
  } else if (symbol == QLatin1String("film")) {
    const QRectF frame(at(0.12, 0.16), at(0.88, 0.84));
    QPainterPath body;
    body.addRoundedRect(frame, s * 0.08, s * 0.08);
    QPainterPath holes;
    // Four holes down each side, starting at 0.22, 0.38, 0.54 and 0.70. The last ends at 0.78,
    // inside the frame's lower edge at 0.84.
    for (int i = 0; i < 4; ++i) {
      const qreal y = 0.22 + i * 0.16;
      holes.addRect(QRectF(at(0.17, y), at(0.25, y + 0.08)));
      holes.addRect(QRectF(at(0.75, y), at(0.83, y + 0.08)));
    }
    holes.addRect(QRectF(at(0.32, 0.24), at(0.68, 0.46)));
    holes.addRect(QRectF(at(0.32, 0.54), at(0.68, 0.76)));
    p.fillPath(body.subtracted(holes), color);
  }
  p.restore();
}

QPixmap pixmap(const QString& symbol, const QColor& color, int px, qreal dpr) {
  QPixmap pm(QSize(px, px) * dpr);
  // Set before the painter is opened, so paint works in logical units: px = 16 at a ratio of 2
  // gives 32 device pixels, still drawn into a 16 by 16 box.
  pm.setDevicePixelRatio(dpr);
  // A new pixmap has undefined content until it is filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paint(p, symbol, QRectF(0, 0, px, px), color);
  return pm;
}

QIcon icon(const QString& symbol, const QColor& color, int px) {
  QIcon icon;
  for (qreal dpr : {1.0, 2.0}) {
    icon.addPixmap(pixmap(symbol, color, px, dpr), QIcon::Normal);
    QColor dim = color;
    // Scales the colour's own alpha rather than replacing it, so a colour at 0.5 is dimmed to
    // 0.175.
    dim.setAlphaF(color.alphaF() * 0.35f);
    icon.addPixmap(pixmap(symbol, dim, px, dpr), QIcon::Disabled);
  }
  return icon;
}

}  // namespace TabSymbols
