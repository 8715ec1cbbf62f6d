// Model operations the main window calls that the model does not offer yet:
// the window-mode menu the program's menus will share.
#pragma once

class CoreModel;
class QMenu;

namespace pending {

// One checkable item per window mode.
void fillWindowModeMenu(QMenu& menu, CoreModel& model);

}  // namespace pending
