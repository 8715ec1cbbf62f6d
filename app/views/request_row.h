// One row of the requests list, painted: the guest's picture, the title and
// age, the song, the key change, the message and the selfie, and the remove
// and add buttons on the right.
#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>

#include "model/records.h"

class QPainter;

namespace RequestRow {

enum class Button { none, remove, add };

// Where each piece of a row goes, for a row content rectangle.
struct Layout {
  QRect picture;
  QRect title;
  QRect age;
  QRect headline;  // empty when not shown
  QRect key;
  QRect message;
  QRect selfie;
  QRect remove;
  QRect add;  // empty when the row has no add button
  int height = 0;
};

// The name a row shows: none for a message of the service.
QString displayName(const RequestItem& r);
// The title: the display name, else the headline.
QString titleText(const RequestItem& r);
// Whether the headline has a line of its own under the title.
bool showsHeadline(const RequestItem& r);
// The name drawn in the guest's picture.
QString pictureName(const RequestItem& r);
// How long ago the request came, against now: "now", "5m", "25h"; empty for
// a request without a time.
QString age(qint64 time, const QDateTime& now);
// The add button is there for songs while the karaoke queue is on.
bool hasAddButton(const RequestItem& r, bool queueOn);

Layout layout(const RequestItem& r, const QStyleOptionViewItem& o, bool queueOn, const QDateTime& now);
void paint(QPainter* p, const QStyleOptionViewItem& o, const RequestItem& r, const QDateTime& now, bool queueOn,
           Button hovered, Button pressed);
Button buttonAt(const Layout& l, QPoint at);
QString tooltip(Button b);

}  // namespace RequestRow
