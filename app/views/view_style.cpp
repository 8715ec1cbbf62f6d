/*
 * Computes fonts and colours from the font or palette the caller passes in and stores nothing, so
 * callers ask again after a change. The text sizes go through scaled, and the signal colours
 * through pick, which chooses by the window's lightness. The trimming helpers and the Divider
 * widget stand apart from these.
 */
#include "views/view_style.h"

#include <QPainter>

namespace ViewStyle {

namespace {
// The desktop body text stands for the 13-point body style the sizes below
// are drawn against.
QFont scaled(const QFont& body, qreal points) {
  // Keeps the unit the font was set in, since a font set in pixels reports no point size. A
  // 10-point body gives a 12/13 callout of about 9.2 points; a 13-pixel body gives a caption of
  // 10.5, rounded to 11. With neither size set the font is returned as it came.
  QFont f = body;
  if (body.pointSizeF() > 0) {
    f.setPointSizeF(body.pointSizeF() * points / 13.0);
  } else if (body.pixelSize() > 0) {
    f.setPixelSize(qMax(1, qRound(body.pixelSize() * points / 13.0)));
  }
  return f;
}

QColor pick(const QPalette& p, QColor light, QColor dark) { return isDark(p) ? dark : light; }
}  // namespace

QFont caption(const QFont& body) { return scaled(body, 10.5); }
QFont callout(const QFont& body) { return scaled(body, 12); }
QFont title3(const QFont& body) { return scaled(body, 15); }

QFont semibold(QFont f) {
  f.setWeight(QFont::DemiBold);
  return f;
}

bool isDark(const QPalette& p) { return p.color(QPalette::Window).lightnessF() < 0.5; }

QColor withAlpha(QColor c, qreal alpha) {
  // Multiplies the alpha already there: a colour at 0.5 with alpha 0.6 ends at 0.3.
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

QColor primary(const QPalette& p) { return p.color(QPalette::WindowText); }
// Dimmed by transparency, so the shade seen depends on what lies beneath, unlike the opaque
// TextStyle::secondary.
QColor secondary(const QPalette& p) { return withAlpha(p.color(QPalette::WindowText), 0.6); }
// Read from the active group, so the accent stays the same when the window loses focus.
QColor accent(const QPalette& p) { return p.color(QPalette::Active, QPalette::Highlight); }

QColor green(const QPalette& p) { return pick(p, QColor(40, 180, 70), QColor(50, 215, 75)); }
QColor orange(const QPalette& p) { return pick(p, QColor(245, 140, 0), QColor(255, 159, 10)); }
QColor red(const QPalette& p) { return pick(p, QColor(230, 50, 40), QColor(255, 69, 58)); }
QColor yellow(const QPalette& p) { return pick(p, QColor(230, 175, 0), QColor(255, 214, 10)); }
QColor blue(const QPalette& p) { return pick(p, QColor(0, 122, 255), QColor(10, 132, 255)); }

// chars is a set, not a sequence: trimming "-" from "--a-b-" keeps positions 2 to 4, "a-b". The
// second loop stops at from, so text made up wholly of such characters gives an empty string.
QString trimChars(const QString& text, QStringView chars) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && chars.contains(text.at(from))) ++from;
  while (to > from && chars.contains(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

QString trimBlanks(const QString& text) { return trimChars(text, u" \t"); }

}  // namespace ViewStyle

Divider::Divider(QWidget* parent) : QWidget(parent) {
  // Stretches sideways in a layout while the height stays at one pixel.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ViewStyle::withAlpha(palette().color(QPalette::WindowText), 0.15));
}
