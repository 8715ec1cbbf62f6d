// The window-mode items (one checkable item per mode the DJ can choose,
// checked for the current one) shared by the header's mode menu, the main
// window's Window menu and the badge's context menu; and the tray item's
// label: the icon with the request count painted in, and its tooltip.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include "model/core_model.h"

class QAction;
class QMenu;
class QPalette;

namespace WindowModeMenu {

QString title(CoreModel::WindowMode mode);
QString symbol(CoreModel::WindowMode mode);

// Adds the items for the modes the model offers, before `before` (at the
// end when null). Choosing the checked item does nothing; another item
// switches the mode. When the menu stays (the Window menu), the items are
// brought up to date each time it opens.
QList<QAction*> addTo(QMenu& menu, CoreModel& model, QAction* before = nullptr);
// The same items, made when the menu first opens rather than now: they
// draw icons, and whether a tray is there to offer the menu-bar mode takes
// a question on the session bus.
void addWhenShown(QMenu& menu, CoreModel& model, QAction* before = nullptr);

}  // namespace WindowModeMenu

namespace MenuBarLabel {

// The icon as the tray shows it, `px` pixels square: the coloured note list
// while unseen requests pulse, else the note list (connected) or the warning
// triangle (not connected) in `ink`; the number of requests, when there are
// any, painted over its lower right corner. Mark and count are rimmed in the
// window colour, so they stand out from light and dark panels alike.
QImage render(const CoreModel& model, int px, const QPalette& palette);
QIcon icon(const CoreModel& model, const QPalette& palette);
// The count and the state, for the tray's tooltip.
QString toolTip(const CoreModel& model);

}  // namespace MenuBarLabel
