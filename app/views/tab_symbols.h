// The small symbols of the three tabs' rows, buttons and empty states, drawn
// as shapes in the colour the caller asks for, so they read the same on every
// desktop whatever its icon theme holds.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace TabSymbols {

// Known names: "xmark", "xmark.circle.fill", "chevron.right.2", "checkmark",
// "bell.fill", "magnifyingglass", "music.note", "music.mic", "film",
// "music.note.list". Whether a name is known.
bool known(const QString& symbol);
// Draws the symbol into box (its drawing keeps the box's aspect centred).
void paint(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color);
QPixmap pixmap(const QString& symbol, const QColor& color, int px, qreal dpr = 1.0);
// Normal in `color`, disabled at a third of its strength.
QIcon icon(const QString& symbol, const QColor& color, int px);

}  // namespace TabSymbols
