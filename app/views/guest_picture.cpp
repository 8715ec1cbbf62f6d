/*
 * Shows a guest as a circle, filled either with the picture file or with initials on a colour
 * worked out from the name. setGuest loads the image and keeps it, so painting does not touch the
 * disk. paintEvent hands the stored state to the static paint(), which needs no widget and so
 * draws the same circle for list delegates.
 */
#include "views/guest_picture.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include "views/view_style.h"

GuestPicture::GuestPicture(const QString& avatar, const QString& name, int size, QWidget* parent)
    : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  setGuest(avatar, name);
}

void GuestPicture::setGuest(const QString& avatar, const QString& name) {
  // The whole string is compared, suffix included: going from "a.png?1" to "a.png?2" reads the
  // same file again. Without an image, each call tries the load anew, so a file that appears later
  // is picked up.
  if (avatar != avatar_ || !image_) image_ = loadImage(avatar);
  avatar_ = avatar;
  name_ = name;
  update();
}

std::uint32_t GuestPicture::nameHash(const QString& name) {
  // The unsigned product wraps at 32 bits, which the hash relies on. Lower-casing gives "Ann" and
  // "ann" one colour; an empty name keeps the start value, whose remainder by 8 is 5.
  std::uint32_t h = 2166136261u;
  for (QChar u : name.toLower()) {
    h ^= u.unicode();
    h *= 16777619u;
  }
  return h;
}

QColor GuestPicture::colorFor(const QString& name) {
  // The order matters: moving an entry changes the colour of guests who map to it. The size must
  // match the 8 in colorIndex.
  static const QColor table[8] = {
      QColor(58, 95, 176),  QColor(46, 139, 122), QColor(138, 79, 168), QColor(176, 90, 60),
      QColor(94, 125, 46),  QColor(168, 69, 110), QColor(74, 111, 138), QColor(154, 122, 42),
  };
  return table[colorIndex(name)];
}

namespace {
// Cuts by grapheme, so a letter with a combining accent or an emoji made of several code units
// stays whole.
QString firstCharacter(const QString& piece) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, piece);
  const qsizetype end = f.toNextBoundary();
  return piece.left(end < 0 ? piece.size() : end);
}

int characterCount(const QString& text) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (f.toNextBoundary() >= 0) ++n;
  return n;
}
}  // namespace

// Uses the first and last pieces only: "Ann Mary Lee" gives "AL", "Ann" gives "A", and a name of
// nothing but spaces gives "?".
QString GuestPicture::initialsFor(const QString& name) {
  const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return QStringLiteral("?");
  QString out = firstCharacter(pieces.first()).toUpper();
  if (pieces.size() >= 2) out += firstCharacter(pieces.last()).toUpper();
  return out;
}

std::optional<QImage> GuestPicture::loadImage(const QString& avatar) {
  const qsizetype q = avatar.indexOf(QLatin1Char('?'));
  const QString path = q < 0 ? avatar : avatar.left(q);
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QImage img;
  if (!img.loadFromData(file.readAll()) || img.isNull()) return std::nullopt;
  return img;
}

void GuestPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(0, 0, size_, size_), image_ ? &*image_ : nullptr, name_, font());
}

void GuestPicture::paint(QPainter& p, const QRectF& box, const QImage* image, const QString& name,
                         const QFont& font) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(box);
  // Intersecting keeps a clip the caller has already set, such as a list's visible area; restore()
  // at the end brings it back.
  p.setClipPath(circle, Qt::IntersectClip);
  if (image && !image->isNull()) {
    // Scaled to fill: the shorter side fits, the longer is cut evenly.
    const QSizeF src = image->size();
    // For a 200 by 100 image in a box of 50, the scale is max(0.25, 0.5) = 0.5, so a 100 by 100
    // part is shown, starting at x = 50.
    const qreal scale = qMax(box.width() / src.width(), box.height() / src.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    p.drawImage(box, *image, from);
  } else {
    p.fillPath(circle, colorFor(name));
    const QString text = initialsFor(name);
    QFont f = ViewStyle::semibold(font);
    // In a box of 36, one character is 16 pixels high and two are 14; other sizes scale in
    // proportion, and qMax keeps the size valid in a tiny box.
    f.setPixelSize(qMax(1, qRound(box.width() * (characterCount(text) < 2 ? 16.0 : 14.0) / 36.0)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
  }
  p.restore();
}
