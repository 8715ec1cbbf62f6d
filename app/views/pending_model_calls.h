// The window-mode menu of the header, until the model offers one that the
// menus of the program share.
#pragma once

class CoreModel;
class QMenu;

namespace pending {

// One checkable item per window mode.
void fillWindowModeMenu(QMenu& menu, CoreModel& model);

}  // namespace pending
