// Window modes: normal, always on top, the tray item and the mini badge.
#include "model/core_model.h"

QString CoreModel::windowModeRaw(WindowMode m) {
  switch (m) {
    case WindowMode::top: return QStringLiteral("top");
    case WindowMode::menubar: return QStringLiteral("menubar");
    case WindowMode::mini: return QStringLiteral("mini");
    case WindowMode::normal: break;
  }
  return QStringLiteral("normal");
}

CoreModel::WindowMode CoreModel::windowModeFromRaw(const QString& raw) {
  for (WindowMode m : {WindowMode::normal, WindowMode::top, WindowMode::menubar, WindowMode::mini}) {
    if (windowModeRaw(m) == raw) return m;
  }
  return WindowMode::normal;
}
