/*
 * Turns a request and a style option into a set of rectangles, and paints or hit-tests a row from
 * those. Nothing is stored between calls: layout() is worked out afresh from the request, the
 * content rectangle, the font, the queue state and the moment the age is measured against. paint()
 * calls it itself, while buttonAt() expects a Layout made by the caller. Height, painting and
 * mouse handling therefore agree only when they are given the same inputs. A piece that is not
 * shown keeps an empty rectangle, which paint() tests before drawing.
 */
#include "views/request_row.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>

#include "views/guest_picture.h"
#include "views/row_pieces.h"
#include "views/view_style.h"

namespace RequestRow {

namespace {
constexpr int kPicture = 36;
constexpr int kSpacing = 10;
constexpr int kLineSpacing = 3;
constexpr int kButtonSpacing = 6;
constexpr int kSelfieMax = 160;

QFont titleFont(const QFont& body) { return ViewStyle::semibold(body); }
QFont captionFont(const QFont& body) { return ViewStyle::caption(body); }

// Fits the picture into width by kSelfieMax, keeping its shape: 400x800 at width 200 becomes
// 80x160. A 50x40 picture would grow to 200x160, so it goes back to its own size. A null picture
// or no width gives an empty size, which layout() takes as no selfie.
QSize selfieSize(const QImage& img, int width) {
  if (img.isNull() || width <= 0) return {};
  QSize s = img.size();
  s.scale(QSize(width, kSelfieMax), Qt::KeepAspectRatio);
  // Never larger than the picture itself.
  if (s.width() > img.width()) s = img.size();
  return s;
}
}  // namespace

QString displayName(const RequestItem& r) { return r.kind == QLatin1String("server") ? QString() : r.name; }

QString titleText(const RequestItem& r) {
  const QString name = displayName(r);
  return name.isEmpty() ? r.headline() : name;
}

bool showsHeadline(const RequestItem& r) { return !displayName(r).isEmpty() || r.kind == QLatin1String("song"); }

QString pictureName(const RequestItem& r) {
  return r.kind == QLatin1String("server") ? QStringLiteral("Ovalis") : r.name;
}

// The time is in seconds since the epoch, while now is read in milliseconds and divided down.
// Units are cut, not rounded: 3599 seconds give "59m" and 90000 give "25h". A time later than now
// gives a negative difference and so reads "now".
QString age(qint64 time, const QDateTime& now) {
  if (time < 1) return {};
  const double d = double(now.toMSecsSinceEpoch()) / 1000.0 - double(time);
  if (d < 60) return QStringLiteral("now");
  if (d < 3600) return QString::number(qint64(d / 60)) + QLatin1Char('m');
  return QString::number(qint64(d / 3600)) + QLatin1Char('h');
}

bool hasAddButton(const RequestItem& r, bool queueOn) { return queueOn && r.kind == QLatin1String("song"); }

Layout layout(const RequestItem& r, const QStyleOptionViewItem& o, bool queueOn, const QDateTime& now) {
  Layout l;
  const QRect c = o.rect;
  const QFont body = o.font;
  const QFontMetrics title(titleFont(body));
  const QFontMetrics caption(captionFont(body));
  l.picture = QRect(c.left(), c.top(), kPicture, kPicture);

  // QRect::right() is the last pixel inside, hence the + 1 here and below. For a content rectangle
  // 300 wide starting at 0, the buttons start at 280, the text at 46, and the text is 224 wide.
  const int buttonsLeft = c.right() + 1 - RowPieces::kButton;
  l.remove = QRect(buttonsLeft, c.top(), RowPieces::kButton, RowPieces::kButton);
  int buttonsBottom = l.remove.bottom() + 1;
  if (hasAddButton(r, queueOn)) {
    l.add = QRect(buttonsLeft, l.remove.bottom() + 1 + kButtonSpacing, RowPieces::kButton, RowPieces::kButton);
    buttonsBottom = l.add.bottom() + 1;
  }

  const int left = l.picture.right() + 1 + kSpacing;
  const int width = qMax(0, buttonsLeft - kSpacing - left);
  int y = c.top();
  // The first line: the title, and the age at the right on the same baseline.
  const QString ageText = age(r.time, now);
  const int ageWidth = ageText.isEmpty() ? 0 : caption.horizontalAdvance(ageText) + 1;
  // Both texts are drawn from the top of their boxes, so the smaller font's box is moved down by
  // the difference of the ascents to share the title's baseline.
  l.age = QRect(left + width - ageWidth, y + title.ascent() - caption.ascent(), ageWidth, caption.height());
  // The title gives up the age's width and a gap of 8 pixels, but only when there is an age.
  l.title = QRect(left, y, qMax(0, width - ageWidth - (ageWidth ? 8 : 0)), title.height());
  y += title.height();
  if (showsHeadline(r)) {
    y += kLineSpacing;
    const int h = RowPieces::wrappedHeight(body, r.headline(), width);
    l.headline = QRect(left, y, width, h);
    y += h;
  }
  if (!r.keyText().isEmpty()) {
    y += kLineSpacing;
    l.key = QRect(left, y, width, caption.height());
    y += caption.height();
  }
  if (!r.message.isEmpty()) {
    y += kLineSpacing;
    const int h = RowPieces::wrappedHeight(body, r.message, width);
    l.message = QRect(left, y, width, h);
    y += h;
  }
  if (!r.selfie.isEmpty()) {
    const QSize s = selfieSize(RowPieces::picture(r.selfie), width);
    // A selfie that cannot be read takes neither height nor spacing, so the row closes up as if
    // there were none.
    if (!s.isEmpty()) {
      y += kLineSpacing;
      l.selfie = QRect(QPoint(left, y), s);
      y += s.height();
    }
  }
  // The tallest of the three columns decides. With both buttons the right column needs 20 + 6 + 20
  // = 46 pixels, so such a row is taller than the picture even with a single line of text.
  l.height = std::max({kPicture, y - c.top(), buttonsBottom - c.top()});
  return l;
}

void paint(QPainter* p, const QStyleOptionViewItem& o, const RequestItem& r, const QDateTime& now, bool queueOn,
           Button hovered, Button pressed) {
  const Layout l = layout(r, o, queueOn, now);
  const RowPieces::Colors colors = RowPieces::colorsFor(o);
  const QFont body = o.font;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QImage avatar = RowPieces::picture(r.avatar);
  GuestPicture::paint(*p, QRectF(l.picture), avatar.isNull() ? nullptr : &avatar, pictureName(r), body);

  RowPieces::drawLine(p, l.title, titleFont(body), titleText(r), colors.primary);
  RowPieces::drawLine(p, l.age, captionFont(body), age(r.time, now), colors.secondary, Qt::AlignRight);
  if (!l.headline.isEmpty()) RowPieces::drawWrapped(p, l.headline, body, r.headline(), colors.primary);
  if (!l.key.isEmpty()) RowPieces::drawLine(p, l.key, captionFont(body), r.keyText(), colors.secondary);
  if (!l.message.isEmpty()) RowPieces::drawWrapped(p, l.message, body, r.message, colors.secondary);
  if (!l.selfie.isEmpty()) {
    const QImage selfie = RowPieces::picture(r.selfie);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(l.selfie), 6, 6);
    // The clip is kept inside its own save and restore; otherwise the buttons painted next would
    // be cut to the selfie's shape.
    p->save();
    p->setClipPath(rounded, Qt::IntersectClip);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRectF(l.selfie), selfie);
    p->restore();
  }
  RowPieces::paintButton(p, l.remove, QStringLiteral("xmark"), colors.symbol, hovered == Button::remove,
                         pressed == Button::remove);
  if (!l.add.isEmpty()) {
    RowPieces::paintButton(p, l.add, QStringLiteral("chevron.right.2"), colors.symbol, hovered == Button::add,
                           pressed == Button::add);
  }
  p->restore();
}

// The point must be in the same coordinates as the rectangle given to layout().
Button buttonAt(const Layout& l, QPoint at) {
  if (l.remove.contains(at)) return Button::remove;
  if (!l.add.isEmpty() && l.add.contains(at)) return Button::add;
  return Button::none;
}

QString tooltip(Button b) {
  switch (b) {
    case Button::remove: return QStringLiteral("Remove from the list (Ctrl+Z brings it back)");
    case Button::add: return QStringLiteral("Add to End of Queue");
    case Button::none: break;
  }
  return {};
}

}  // namespace RequestRow
