// The desktop's own style, except that the menu bar's overflow arrow is drawn
// only when it is first painted. Every menu bar makes that arrow when it is
// made, and reading its picture makes Qt look through every image plugin:
// the arrow shows only in a menu bar too narrow for its menus, so the first
// window need not wait for it.
#pragma once

#include <QProxyStyle>

class DeferredIconStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Wraps a fresh copy of the application's current style (by name).
  DeferredIconStyle();

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;

  // Puts it in place of the application's style.
  static void install();
};
