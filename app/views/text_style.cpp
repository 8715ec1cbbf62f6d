#include "views/text_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QWidget>

namespace TextStyle {

namespace {
QColor blend(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t));
}
// The system font's size in device-independent pixels (13 on most desktops).
int basePixels() {
  const int px = QFontInfo(QApplication::font()).pixelSize();
  return px > 0 ? px : 13;
}
}  // namespace

QColor secondary(const QWidget* w) {
  const QPalette& p = w ? w->palette() : QApplication::palette();
  return blend(p.color(QPalette::WindowText), p.color(QPalette::Window), 0.45);
}

void makeSecondary(QWidget* w) {
  QPalette p = w->palette();
  const QColor c = secondary(w);
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  w->setPalette(p);
}

QFont font(double points, QFont::Weight weight) {
  QFont f = QApplication::font();
  f.setPixelSize(qMax(1, qRound(points)));
  f.setWeight(weight);
  return f;
}

QFont callout() { return font(basePixels() - 1); }
QFont headline() { return font(basePixels(), QFont::Bold); }
QFont title2() { return font(basePixels() * 17.0 / 13.0, QFont::DemiBold); }

void makeProminent(QAbstractButton* b) {
  QPalette p = b->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Button, p.color(g, QPalette::Highlight));
    p.setColor(g, QPalette::ButtonText, p.color(g, QPalette::HighlightedText));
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
