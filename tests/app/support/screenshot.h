// Saves a picture of a widget as it is drawn, for looking at by eye, when
// OVALIS_SCREENSHOTS names a folder; does nothing otherwise.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace apptest {

// Lays w out at `size` (its current size when empty), shows it off screen
// and writes <folder>/<name>.png. Returns the path, or empty when not saved.
QString screenshot(QWidget& w, const QString& name, QSize size = QSize());

}  // namespace apptest
