/*
 * Derives readable text colours and role fonts from the system palette and font. contrast measures
 * a pair of colours, blend moves one towards another, and standingOut repeats the two until a
 * colour is legible; secondary and link differ in the colour they start from. makeProminent runs a
 * similar loop against an estimate of the face a style will draw. Results are computed at the call
 * and do not follow later palette changes by themselves.
 */
#include "views/text_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace TextStyle {

namespace {
// t = 0 gives a and t = 1 gives b. Alpha is not carried over, so the result is opaque.
QColor blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t));
}
// The system font's size in device-independent pixels (13 on most desktops).
int basePixels() {
  // Asked through QFontInfo because a QFont set in points reports -1 as its pixel size.
  const int px = QFontInfo(QApplication::font()).pixelSize();
  return px > 0 ? px : 13;
}
}  // namespace

double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    // Undoes the sRGB curve, since luminance is a weighted sum of linear light.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // Taking the larger value first makes the order of the arguments irrelevant. Black and white
  // give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor standingOut(QColor c, const QColor& toward, const QPalette& p, double ratio) {
  const QColor window = p.color(QPalette::Window), button = p.color(QPalette::Button);
  // The worse of the two surfaces decides. A step covers a tenth of the distance left, so after
  // the limit of 20 about 12% remains, and the result can still fall short of the ratio if
  // `toward` itself barely reaches it.
  for (int step = 0; step < 20 && std::min(contrast(c, window), contrast(c, button)) < ratio; ++step)
    c = blend(c, toward, 0.1);
  return c;
}

QColor secondary(const QWidget* w) {
  // Without a widget the application's palette is used. The conditional yields a temporary here,
  // which the const reference keeps alive to the end of the function.
  const QPalette& p = w ? w->palette() : QApplication::palette();
  const QColor text = p.color(QPalette::WindowText);
  return standingOut(blend(text, p.color(QPalette::Window), 0.45), text, p);
}

QColor link(const QWidget* w) {
  const QPalette& p = w ? w->palette() : QApplication::palette();
  return standingOut(p.color(QPalette::Link), p.color(QPalette::WindowText), p);
}

// A second call takes the already dimmed colour for the text colour and blends it again.
void makeSecondary(QWidget* w) {
  QPalette p = w->palette();
  const QColor c = secondary(w);
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}

QFont font(double points, QFont::Weight weight) {
  QFont f = QApplication::font();
  // Qt rejects pixel sizes of zero or less, hence the lower bound of 1.
  f.setPixelSize(qMax(1, qRound(points)));
  f.setWeight(weight);
  return f;
}

QFont callout() { return font(basePixels() - 1); }
QFont headline() { return font(basePixels(), QFont::Bold); }
// Keeps the ratio 17 to 13: a base of 13 gives 17, a base of 16 gives 20.9, rounded to 21.
QFont title2() { return font(basePixels() * 17.0 / 13.0, QFont::DemiBold); }

void makeProminent(QAbstractButton* b) {
  QPalette p = b->palette();
  // Styles draw a button's face lighter and paler than its colour (Fusion by
  // up to a quarter), so the accent is taken darker, or lighter under a dark
  // label, until the label stands out from such a face too.
  auto face = [](QColor c) {
    c = c.lighter(125);
    c.setHsvF(c.hsvHueF(), c.hsvSaturationF() * 0.75f, c.valueF());
    return c;
  };
  // The disabled group is left out, which keeps its plain look.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    const QColor label = p.color(g, QPalette::HighlightedText);
    QColor accent = p.color(g, QPalette::Highlight);
    // Decided once before the loop, so the accent keeps moving away from the label in one
    // direction.
    const bool lightLabel = label.lightnessF() > accent.lightnessF();
    for (int step = 0; step < 12 && contrast(face(accent), label) < 4.5; ++step)
      accent = lightLabel ? accent.darker(108) : accent.lighter(108);
    p.setColor(g, QPalette::Button, accent);
    p.setColor(g, QPalette::ButtonText, label);
  }
  b->setPalette(p);
  QFont f = b->font();
  f.setWeight(QFont::DemiBold);
  b->setFont(f);
}

QColor failure(const QWidget* w) {
  const QPalette& p = w ? w->palette() : QApplication::palette();
  // A lighter red on dark windows.
  return p.color(QPalette::Window).lightnessF() < 0.5 ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28);
}

}  // namespace TextStyle
