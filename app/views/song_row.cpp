/*
 * Places and paints one search result. The rectangles come from layout, which needs only the item
 * and the style option, and paint calls layout itself, so drawing follows the same measurements a
 * caller gets. The row is as tall as its tallest column, with the symbol and the length centred
 * against one or two lines of text.
 */
#include "views/song_row.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>

#include "views/row_pieces.h"
#include "views/tab_symbols.h"
#include "views/view_style.h"

namespace SongRow {

namespace {
constexpr int kKindWidth = 18;
constexpr int kSymbolPx = 15;
constexpr int kSpacing = 10;
constexpr int kLineSpacing = 1;
}  // namespace

QString kindSymbol(qint64 ftype) {
  if (ftype == 3 || ftype == 4) return QStringLiteral("music.mic");
  if (ftype == 5) return QStringLiteral("film");
  return QStringLiteral("music.note");
}

QString kindName(qint64 ftype) {
  if (ftype == 3 || ftype == 4) return QStringLiteral("Karaoke");
  if (ftype == 5) return QStringLiteral("Video");
  return QStringLiteral("Music");
}

// With a body line of 16, a caption line of 13 and a disc ID, the text takes 16 + 1 + 13 = 30
// pixels and mid lies 15 below the top.
Layout layout(const SongItem& s, const QStyleOptionViewItem& o) {
  Layout l;
  const QRect c = o.rect;
  const QFont body = o.font;
  const QFontMetrics fm(body);
  const QFontMetrics caption(ViewStyle::caption(body));
  const QFontMetrics callout(ViewStyle::callout(body));
  const int textHeight = fm.height() + (s.discid.isEmpty() ? 0 : kLineSpacing + caption.height());
  const int height = std::max({textHeight, kSymbolPx, callout.height()});
  const int mid = c.top() + height / 2;
  l.kind = QRect(c.left(), mid - kSymbolPx / 2, kKindWidth, kSymbolPx);
  const QString len = RowPieces::lengthText(s.len);
  const int lenWidth = len.isEmpty() ? 0 : callout.horizontalAdvance(len) + 1;
  // QRect::right() is the last pixel inside, so + 1 gives the outer edge.
  l.length = QRect(c.right() + 1 - lenWidth, mid - callout.height() / 2, lenWidth, callout.height());
  const int left = l.kind.right() + 1 + kSpacing;
  // Without a length the song's text runs to the row's edge, with no spacing kept free.
  const int right = len.isEmpty() ? c.right() + 1 : l.length.left() - kSpacing;
  const int top = mid - textHeight / 2;
  l.display = QRect(left, top, qMax(0, right - left), fm.height());
  if (!s.discid.isEmpty()) l.discid = QRect(left, l.display.bottom() + 1 + kLineSpacing, l.display.width(), caption.height());
  l.height = height;
  return l;
}

void paint(QPainter* p, const QStyleOptionViewItem& o, const SongItem& s) {
  const Layout l = layout(s, o);
  const RowPieces::Colors colors = RowPieces::colorsFor(o);
  const QFont body = o.font;
  // Centres the 15 pixel symbol in its 18 pixel column, 1.5 in from the left.
  TabSymbols::paint(*p, kindSymbol(s.ftype), QRectF(l.kind.left() + (kKindWidth - kSymbolPx) / 2.0, l.kind.top(), kSymbolPx, kSymbolPx),
                    colors.symbol);
  RowPieces::drawLine(p, l.display, body, s.display(), colors.primary);
  if (!l.discid.isEmpty()) RowPieces::drawLine(p, l.discid, ViewStyle::caption(body), s.discid, colors.secondary);
  if (!l.length.isEmpty())
    RowPieces::drawLine(p, l.length, ViewStyle::callout(body), RowPieces::lengthText(s.len), colors.secondary, Qt::AlignRight);
}

}  // namespace SongRow
