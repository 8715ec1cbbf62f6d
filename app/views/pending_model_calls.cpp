/*
 * Builds the window-mode menu from a fixed table. The check marks show the model's mode at the
 * moment of filling, and choosing an entry writes its mode to the model and the settings.
 */
#include "views/pending_model_calls.h"

#include <QActionGroup>
#include <QMenu>

#include "model/core_model.h"
#include "views/icons.h"

namespace pending {

void fillWindowModeMenu(QMenu& menu, CoreModel& model) {
  using Mode = CoreModel::WindowMode;
  struct Entry {
    Mode mode;
    const char* title;
    const char* symbol;
  };
  static const Entry entries[] = {
      {Mode::normal, "Window", "macwindow"},
      {Mode::top, "Float on Top", "macwindow.on.rectangle"},
      {Mode::menubar, "Menu Bar", "menubar.rectangle"},
      {Mode::mini, "Mini Badge", "capsule"},
  };
  // The group keeps the check marks exclusive and is deleted with the menu.
  auto* group = new QActionGroup(&menu);
  const QColor ink = menu.palette().color(QPalette::WindowText);
  for (const Entry& e : entries) {
    QAction* a = menu.addAction(Icons::tintedIcon(QLatin1String(e.symbol), ink, 16), QLatin1String(e.title));
    a->setCheckable(true);
    a->setChecked(model.windowMode() == e.mode);
    group->addAction(a);
    const Mode mode = e.mode;
    QObject::connect(a, &QAction::triggered, &model, [&model, mode] {
      // Choosing the entry that is already checked triggers it too, so this skips setting and
      // storing the same mode again.
      if (model.windowMode() == mode) return;
      model.setWindowMode(mode);
      model.setSetting(QStringLiteral("window_mode"), CoreModel::windowModeRaw(mode));
    });
  }
}

}  // namespace pending
