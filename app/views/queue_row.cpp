/*
 * Computes and paints one row of the waiting list. layout() alone decides where each piece goes,
 * and paint() calls it again, so row height, drawing and hit tests on the remove button agree as
 * long as they are given the same item, rectangle and font. Optional pieces that don't apply keep
 * an empty rectangle, which paint() takes as the sign to skip them.
 */
#include "views/queue_row.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>

#include "views/guest_picture.h"
#include "views/row_pieces.h"
#include "views/view_style.h"

namespace QueueRow {

namespace {
constexpr int kPosWidth = 22;
constexpr int kPicture = 36;
constexpr int kSpacing = 10;
constexpr int kLineSpacing = 3;
constexpr int kTagSpacing = 6;

QFont nameFont(const QFont& body) { return ViewStyle::semibold(body); }
QFont captionFont(const QFont& body) { return ViewStyle::caption(body); }
QFont posFont(const QFont& body) { return ViewStyle::semibold(body); }
const QString& walkUpTag() {
  static const QString t = QStringLiteral("walk-up");
  return t;
}
}  // namespace

bool isWalkUp(const QueueItem& q) { return q.requestId <= 0; }

Layout layout(const QueueItem& q, const QStyleOptionViewItem& o) {
  Layout l;
  const QRect c = o.rect;
  const QFont body = o.font;
  const QFontMetrics name(nameFont(body));
  const QFontMetrics caption(captionFont(body));
  const QFontMetrics pos(posFont(body));
  const QString posText = QString::number(q.pos);
  // A number too wide for 22 pixels widens the column and pushes the picture and texts to the
  // right instead of being cut off.
  const int posWidth = qMax(kPosWidth, pos.horizontalAdvance(posText));
  l.pos = QRect(c.left(), c.top() + (kPicture - pos.height()) / 2, posWidth, pos.height());
  // QRect::right() is the last pixel inside, so + 1 gives the first one past it. With c.left() at
  // 0 and a 22 pixel position, the picture starts at 21 + 1 + 10 = 32 and the texts at 67 + 1 + 10
  // = 78.
  l.picture = QRect(l.pos.right() + 1 + kSpacing, c.top(), kPicture, kPicture);
  l.remove = QRect(c.right() + 1 - RowPieces::kButton, c.top(), RowPieces::kButton, RowPieces::kButton);

  const int left = l.picture.right() + 1 + kSpacing;
  const int width = qMax(0, l.remove.left() - kSpacing - left);
  int y = c.top();
  const QString len = RowPieces::lengthText(q.len);
  const int lenWidth = len.isEmpty() ? 0 : caption.horizontalAdvance(len) + 1;
  // Puts the smaller caption font on the name's baseline: with ascents of 13 and 10, the caption
  // starts 3 pixels lower.
  const int captionTop = y + name.ascent() - caption.ascent();
  l.length = QRect(left + width - lenWidth, captionTop, lenWidth, caption.height());
  int nameRoom = width - lenWidth - (lenWidth ? 8 : 0);
  if (isWalkUp(q)) {
    const int tagWidth = caption.horizontalAdvance(walkUpTag()) + 1;
    nameRoom -= tagWidth + kTagSpacing;
    // A walk-up's name is only as wide as its text, so the tag follows it directly. With 100
    // pixels of room, a name needing 60 gets 60 and one needing 140 gets 100; the tag's width was
    // set aside before.
    const int nameWidth = qBound(0, name.horizontalAdvance(q.singer) + 1, qMax(0, nameRoom));
    l.name = QRect(left, y, nameWidth, name.height());
    l.tag = QRect(l.name.right() + 1 + kTagSpacing, captionTop, tagWidth, caption.height());
  } else {
    l.name = QRect(left, y, qMax(0, nameRoom), name.height());
  }
  y += name.height() + kLineSpacing;
  const int songHeight = RowPieces::wrappedHeight(body, q.song(), width);
  l.song = QRect(left, y, width, songHeight);
  y += songHeight;
  if (!q.keyText().isEmpty()) {
    y += kLineSpacing;
    l.key = QRect(left, y, width, caption.height());
    y += caption.height();
  }
  if (!q.message.isEmpty()) {
    y += kLineSpacing;
    const int h = RowPieces::wrappedHeight(body, q.message, width);
    l.message = QRect(left, y, width, h);
    y += h;
  }
  // The picture and the button don't take part in y, so a row with little text must still be made
  // tall enough for them.
  l.height = std::max({kPicture, y - c.top(), RowPieces::kButton});
  return l;
}

void paint(QPainter* p, const QStyleOptionViewItem& o, const QueueItem& q, bool removeHovered, bool removePressed) {
  const Layout l = layout(q, o);
  const RowPieces::Colors colors = RowPieces::colorsFor(o);
  const QFont body = o.font;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  RowPieces::drawLine(p, l.pos, posFont(body), QString::number(q.pos), colors.accent, Qt::AlignRight);
  const QImage avatar = RowPieces::picture(q.avatar);
  // Without a loaded avatar the picture is painted from a null image and the singer's name.
  GuestPicture::paint(*p, QRectF(l.picture), avatar.isNull() ? nullptr : &avatar, q.singer, body);
  RowPieces::drawLine(p, l.name, nameFont(body), q.singer, colors.primary);
  if (!l.tag.isEmpty()) RowPieces::drawLine(p, l.tag, captionFont(body), walkUpTag(), colors.secondary);
  if (!l.length.isEmpty())
    RowPieces::drawLine(p, l.length, captionFont(body), RowPieces::lengthText(q.len), colors.secondary, Qt::AlignRight);
  RowPieces::drawWrapped(p, l.song, body, q.song(), colors.primary);
  if (!l.key.isEmpty()) RowPieces::drawLine(p, l.key, captionFont(body), q.keyText(), colors.secondary);
  if (!l.message.isEmpty()) RowPieces::drawWrapped(p, l.message, body, q.message, colors.secondary);
  RowPieces::paintButton(p, l.remove, QStringLiteral("xmark"), colors.symbol, removeHovered, removePressed);
  p->restore();
}

QString removeTooltip() { return QStringLiteral("Take out of the rotation (Ctrl+Z brings them back)"); }

}  // namespace QueueRow
