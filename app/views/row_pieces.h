// Pieces shared by the painted rows of the requests, rotation and search
// lists: colours that follow the selection, the length and cut texts, the
// pictures a row shows, and the rows' small borderless buttons.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>

class QPainter;

namespace RowPieces {

// The side of a row button's square and of the symbol inside it.
constexpr int kButton = 20;
constexpr int kButtonSymbol = 13;

struct Colors {
  QColor primary;
  QColor secondary;
  QColor accent;
  QColor symbol;  // the row's buttons and kind symbols
};
// The row's text colours: the list's own, or the selection's text colour on
// a selected row, where the symbols take it whole too.
Colors colorsFor(const QStyleOptionViewItem& o);

// Minutes and two-digit seconds ("3:05", "60:00"); empty for 0 or less.
QString lengthText(qint64 seconds);
// The text whole when it has at most `max` characters, else its first
// max - 1 characters and "…".
QString cut(const QString& text, int max = 30);

// A picture file, read once and kept while it is in use; null when it cannot
// be read. An avatar's "?suffix" is not part of the file's name.
QImage picture(const QString& path);

// One borderless symbol button.
void paintButton(QPainter* p, const QRect& box, const QString& symbol, const QColor& color, bool hovered,
                 bool pressed);

// Text wrapped at `width` in `font`, at word boundaries where it can and
// anywhere in a word too long for a line; at most maxLines lines (0: any
// number), the last one elided. The height is one line for an empty text.
int wrappedHeight(const QFont& font, const QString& text, int width, int maxLines = 0);
void drawWrapped(QPainter* p, const QRect& box, const QFont& font, const QString& text, const QColor& color,
                 int maxLines = 0);
// One line, elided at the right when it does not fit.
void drawLine(QPainter* p, const QRect& box, const QFont& font, const QString& text, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft);

}  // namespace RowPieces
