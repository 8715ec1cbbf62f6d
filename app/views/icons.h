// The symbols the views draw: the desktop's icon theme first, then the
// program's own drawings in share/ovalis/icons beside the executable. The
// symbols are one-colour shapes, painted in the colour the view asks for.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>

namespace Icons {

// share/ovalis beside the executable, unless set (tests point it elsewhere).
QString shareDir();
void setShareDir(const QString& dir);

// The freedesktop name and the bundled file for one of the views' symbols
// ("person.crop.circle", "paperplane.fill", ...); empty for an unknown one.
QString themeName(const QString& symbol);
QString fallbackFile(const QString& symbol);

// The symbol as a square pixmap of px device-independent pixels, filled with
// color; a null pixmap when neither the theme nor the bundle has it.
QPixmap tinted(const QString& symbol, const QColor& color, int px, qreal dpr = 1.0);
// The same as an icon with pixmaps for device pixel ratios 1 and 2, drawn
// when it is first painted or measured (see deferred).
QIcon tintedIcon(const QString& symbol, const QColor& color, int px);

// The icon `make` gives, made the first time it is painted, measured or
// asked whether it is null, so a view that is built draws none of the icons
// it does not show yet. With `present` set, asking whether it is null
// answers "no" without making it, and with `natural` too, so does asking
// for its size (the natural size, shrunk to fit, as a made one answers).
QIcon deferred(std::function<QIcon()> make, bool present = false, QSize natural = QSize());

// The program's logo at its natural size (a null pixmap when the file is
// missing).
QPixmap logo(qreal dpr = 1.0);
// A drawing of share/ovalis at its natural size, for a device pixel ratio.
QPixmap svgPixmap(const QString& name, qreal dpr = 1.0);

}  // namespace Icons
