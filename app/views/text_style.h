// Text looks shared by the sign-in, getting-started and help views: the
// secondary colour and fonts by role, all from the system palette and font.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractButton;
class QWidget;

namespace TextStyle {

// The contrast ratio of two colours as the web's accessibility guidelines
// measure it: 1 for the same colour, 21 for black on white.
double contrast(const QColor& a, const QColor& b);
// c moved step by step towards `toward` until it stands out by `ratio` from
// both surfaces texts sit on: the window and the button colour (styles
// draw panes and group boxes in shades of it).
QColor standingOut(QColor c, const QColor& toward, const QPalette& p, double ratio = 4.5);
// The window text blended halfway towards the window colour, readable in
// light and dark palettes alike.
QColor secondary(const QWidget* w);
// The palette's link colour, lightened or darkened where it would not
// stand out from the window.
QColor link(const QWidget* w);
// Gives w's text the secondary colour.
void makeSecondary(QWidget* w);
// The system font at `points`, with `weight`; a point is a device-independent
// pixel, as everywhere in the views.
QFont font(double points, QFont::Weight weight = QFont::Normal);
// Roles by the system font's size: callout a little smaller, headline bold,
// title-2 larger and semibold.
QFont callout();
QFont headline();
QFont title2();
// The prominent (filled) button look: the accent colour behind the label
// while enabled, the plain look while disabled so it reads as unavailable.
void makeProminent(QAbstractButton* b);
// The red of failure texts, readable on the window colour.
QColor failure(const QWidget* w);

}  // namespace TextStyle
