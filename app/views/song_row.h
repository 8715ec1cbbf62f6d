// One search result, painted: the kind's symbol, the song, its disc ID and
// its length.
#pragma once

#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>

#include "model/records.h"

class QPainter;

namespace SongRow {

struct Layout {
  QRect kind;
  QRect display;
  QRect discid;  // empty without a disc ID
  QRect length;
  int height = 0;
};

// The kind's symbol and its name: karaoke for kinds 3 and 4, video for 5,
// music otherwise.
QString kindSymbol(qint64 ftype);
QString kindName(qint64 ftype);

Layout layout(const SongItem& s, const QStyleOptionViewItem& o);
void paint(QPainter* p, const QStyleOptionViewItem& o, const SongItem& s);

}  // namespace SongRow
