#include "shell/deferred_icon_style.h"

#include <QApplication>
#include <QPointer>

#include "views/icons.h"

DeferredIconStyle::DeferredIconStyle() : QProxyStyle(QApplication::style()->name()) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(icon, option, widget);
  // Made later without the option or the widget, which may be gone by then;
  // the arrow's direction follows the application's. The style always has
  // this arrow.
  QPointer<const DeferredIconStyle> self(this);
  return Icons::deferred(
      [self, icon] { return self ? self->QProxyStyle::standardIcon(icon, nullptr, nullptr) : QIcon(); }, true);
}

void DeferredIconStyle::install() { QApplication::setStyle(new DeferredIconStyle); }
