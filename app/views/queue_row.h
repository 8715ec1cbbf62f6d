// One waiting singer of the karaoke rotation, painted: the place in line, the
// singer's picture, name, song, key and message, and the button that takes
// them out of the rotation.
#pragma once

#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>

#include "model/records.h"

class QPainter;

namespace QueueRow {

struct Layout {
  QRect pos;
  QRect picture;
  QRect name;
  QRect tag;  // "walk-up"; empty for a guest's entry
  QRect length;
  QRect song;
  QRect key;
  QRect message;
  QRect remove;
  int height = 0;
};

// An entry the DJ added, with no guest's request behind it.
bool isWalkUp(const QueueItem& q);

Layout layout(const QueueItem& q, const QStyleOptionViewItem& o);
void paint(QPainter* p, const QStyleOptionViewItem& o, const QueueItem& q, bool removeHovered, bool removePressed);
QString removeTooltip();

}  // namespace QueueRow
