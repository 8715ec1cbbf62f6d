/*
 * Gives the list rows their shared colours, short texts, cached pictures, buttons and text
 * drawing. Wrapped text is measured and drawn through the same line breaker, breakLines(), so a
 * height from wrappedHeight() fits what drawWrapped() paints, provided that font, text, width and
 * line limit are the same. The drawing functions save and restore the painter, so callers keep
 * their own pen and font. Only the picture cache outlives a call.
 */
#include "views/row_pieces.h"

#include <QCache>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

#include "views/tab_symbols.h"
#include "views/view_style.h"

namespace RowPieces {

Colors colorsFor(const QStyleOptionViewItem& o) {
  const bool selected = o.state & QStyle::State_Selected;
  const QPalette& pal = o.palette;
  if (selected) {
    // The highlighted text colour can differ between an active and an inactive window, so the
    // group follows the row's state.
    const QPalette::ColorGroup g = (o.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor text = pal.color(g, QPalette::HighlightedText);
    return {text, ViewStyle::withAlpha(text, 0.78), text, text};
  }
  // The list draws on the window's colour (its own base is clear).
  return {ViewStyle::primary(pal), ViewStyle::secondary(pal), ViewStyle::accent(pal), ViewStyle::secondary(pal)};
}

// Minutes are not folded into hours: 185 gives "3:05" and 3605 gives "60:05".
QString lengthText(qint64 seconds) {
  if (seconds <= 0) return {};
  return QString::asprintf("%d:%02d", int(seconds / 60), int(seconds % 60));
}

QString cut(const QString& text, int max) {
  // Characters as code points, so a cut never splits a surrogate pair.
  const QList<uint> points = text.toUcs4();
  // The ellipsis counts towards max: with 30, a text of 31 code points becomes 29 of them and "…",
  // while one of exactly 30 stays whole.
  if (points.size() <= max) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), max - 1) + QChar(0x2026);
}

// The cache key is the whole string with its suffix, while the file is opened without it, so a new
// suffix reads the same file again. Up to 400 pictures are kept. A failed read is not remembered
// and is tried again at the next call.
QImage picture(const QString& avatar) {
  static QCache<QString, QImage> cache(400);
  const qsizetype q = avatar.indexOf(QLatin1Char('?'));
  const QString path = q < 0 ? avatar : avatar.left(q);
  if (path.isEmpty()) return {};
  if (QImage* hit = cache.object(avatar)) return *hit;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImage img;
  if (!img.loadFromData(file.readAll()) || img.isNull()) return {};
  // Rows show pictures small; a large photo is kept at a size rows can use.
  if (img.width() > 640 || img.height() > 640) img = img.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The cache owns the new image and may drop it at a later insert, so callers get a QImage by
  // value, which shares its pixels, and never a pointer into the cache.
  cache.insert(avatar, new QImage(img), 1);
  return img;
}

void paintButton(QPainter* p, const QRect& box, const QString& symbol, const QColor& color, bool hovered,
                 bool pressed) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (hovered || pressed) {
    QPainterPath back;
    back.addRoundedRect(QRectF(box), 5, 5);
    p->fillPath(back, ViewStyle::withAlpha(color, pressed ? 0.28 : 0.14));
  }
  // QRect::center() rounds down for an even size, and the half pixel makes up for the odd symbol
  // size. In a box from 0 to 19 the centre is 9 and the symbol runs from 3 to 16, on whole pixels.
  const QRectF symbolBox(box.center().x() - kButtonSymbol / 2.0 + 0.5, box.center().y() - kButtonSymbol / 2.0 + 0.5,
                         kButtonSymbol, kButtonSymbol);
  TabSymbols::paint(*p, symbol, symbolBox, color);
  p->restore();
}

namespace {

// The lines of the text at the width, the last one shown elided when the
// text runs past maxLines.
struct Lines {
  QList<QPair<QString, qreal>> texts;  // each line's text and its top
  qreal height = 0;
};

Lines breakLines(const QFont& font, const QString& given, int width, int maxLines) {
  Lines out;
  const QFontMetricsF fm(font);
  // Reserves the height of one line but returns no texts, so nothing is drawn.
  if (given.isEmpty() || width <= 0) {
    out.height = fm.height();
    return out;
  }
  // Line breaks in the text (a guest's message may have some) start new lines.
  QString text = given;
  // The pair must be replaced first, or it would count as two breaks and leave an empty line.
  text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  text.replace(QLatin1Char('\r'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    QString piece = text.mid(line.textStart(), line.textLength());
    // True on the last line allowed when text remains after it. With maxLines 2 that is when one
    // line is already stored; with 0 the test never passes and the lines run on.
    if (maxLines > 0 && out.texts.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
      // The last line shown takes the rest of the text, elided.
      QString rest = text.mid(line.textStart());
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      piece = fm.elidedText(rest, Qt::ElideRight, width);
      out.texts.append({piece, y});
      y += line.height();
      break;
    }
    while (piece.endsWith(QChar::LineSeparator)) piece.chop(1);
    out.texts.append({piece, y});
    y += line.height();
  }
  layout.endLayout();
  out.height = y;
  return out;
}

}  // namespace

int wrappedHeight(const QFont& font, const QString& text, int width, int maxLines) {
  // Line heights may be fractions, and rounding down would let the next piece of the row overlap:
  // 32.4 becomes 33.
  return qCeil(breakLines(font, text, width, maxLines).height);
}

void drawWrapped(QPainter* p, const QRect& box, const QFont& font, const QString& text, const QColor& color,
                 int maxLines) {
  const Lines lines = breakLines(font, text, box.width(), maxLines);
  const QFontMetricsF fm(font);
  p->save();
  p->setFont(font);
  p->setPen(color);
  for (const auto& [line, top] : lines.texts) {
    // drawText() at a point takes the baseline, while the stored top is the line's upper edge, so
    // the ascent is added.
    p->drawText(QPointF(box.left(), box.top() + top + fm.ascent()), line);
  }
  p->restore();
}

void drawLine(QPainter* p, const QRect& box, const QFont& font, const QString& text, const QColor& color,
              Qt::Alignment align) {
  const QFontMetrics fm(font);
  p->save();
  p->setFont(font);
  p->setPen(color);
  p->drawText(box, int(align | Qt::AlignTop) | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, box.width()));
  p->restore();
}

}  // namespace RowPieces
