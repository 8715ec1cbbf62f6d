/*
 * Lays out one row of controls and keeps them in step with the model. The constructor builds the
 * row and connects the model's signals: a state change runs refresh(), which updates the user
 * name, and a window-mode change runs refreshIcons(). Both the state refresh and each resize end
 * in fitAccount(), which chooses between name and bare icon by comparing widthWithName() with the
 * header's width. The menus are filled as they open, so they read the model at that moment.
 */
#include "views/header.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/status_picker.h"
#include "views/view_style.h"
#include "views/window_mode_menu.h"

namespace {
constexpr int kPadH = 14;
constexpr int kPadV = 10;
constexpr int kIconPx = 18;

// A borderless menu button: the label is the whole button, without the
// indicator a tool button with its own menu draws.
void popUpOnClick(QToolButton* button, QMenu* menu) {
  // The menu is the connection's context object, so the connection ends with the menu. The popup's
  // corner is the point (0, button height) in the button's coordinates, which is just below its
  // left edge.
  QObject::connect(button, &QToolButton::clicked, menu,
                   [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
}

bool guestPageUsable(const QString& base) {
  if (!base.startsWith(QLatin1String("https://"))) return false;
  const QUrl url(base, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty();
}
}  // namespace

// product_ exists only with inMenuBar set and stays null otherwise, so code that uses it has to
// test it first, as widthWithName() does.
Header::Header(CoreModel& model, bool inMenuBar, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
  logo_ = new QLabel(this);
  row->addWidget(logo_, 0, Qt::AlignVCenter);
  if (inMenuBar) {
    product_ = new QLabel(QStringLiteral("Ovalis"), this);
    product_->setFont(ViewStyle::semibold(ViewStyle::title3(font())));
    product_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(product_, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  picker_ = new StatusPicker(model_, this);
  row->addWidget(picker_, 0, Qt::AlignVCenter);

  mode_ = new QToolButton(this);
  mode_->setAutoRaise(true);
  mode_->setIconSize(QSize(kIconPx, kIconPx));
  mode_->setToolTip(QStringLiteral(
      "How Ovalis sits beside your DJ software: a window, floating on top (even over full screen), or in the menu bar"));
  auto* modeMenu = new QMenu(mode_);
  WindowModeMenu::addWhenShown(*modeMenu, model_);
  popUpOnClick(mode_, modeMenu);
  row->addWidget(mode_, 0, Qt::AlignVCenter);

  account_ = new QToolButton(this);
  account_->setAutoRaise(true);
  account_->setIconSize(QSize(kIconPx, kIconPx));
  auto* accountMenu = new QMenu(account_);
  connect(accountMenu, &QMenu::aboutToShow, this, [this, accountMenu] {
    // clear() deletes the actions the menu owns along with their connections; without it each
    // opening would add a second set of items.
    accountMenu->clear();
    fillAccountMenu(*accountMenu);
  });
  popUpOnClick(account_, accountMenu);
  // The name form gives way to the icon alone, so the header may shrink to
  // the icon's width.
  account_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  account_->setMinimumWidth(iconOnlyWidth());
  row->addWidget(account_, 0, Qt::AlignVCenter);

  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(&model_, &CoreModel::stateChanged, this, &Header::refresh);
  connect(&model_, &CoreModel::windowModeChanged, this, &Header::refreshIcons);
  // Icons come first because refresh() measures the account button through iconOnlyWidth(), which
  // copies its icon.
  refreshIcons();
  refresh();
}

// The mode is passed as an int because the header only forward-declares CoreModel and so cannot
// name its nested enum. A number outside the listed modes also ends at "macwindow".
QString Header::symbolFor(int windowMode) {
  switch (CoreModel::WindowMode(windowMode)) {
    case CoreModel::WindowMode::top: return QStringLiteral("macwindow.on.rectangle");
    case CoreModel::WindowMode::menubar: return QStringLiteral("menubar.rectangle");
    case CoreModel::WindowMode::mini: return QStringLiteral("capsule");
    case CoreModel::WindowMode::normal: break;
  }
  return QStringLiteral("macwindow");
}

// Only adds items; the caller passes an empty menu.
void Header::fillAccountMenu(QMenu& menu) {
  const AppState& s = model_.state();
  QAction* who = menu.addAction(QStringLiteral("Signed in as ") + s.user);
  who->setEnabled(false);
  menu.addSeparator();
  if (guestPageUsable(s.base)) {
    // The lambda keeps its own copy of the URL, so a state change while the menu is open does not
    // alter where the item leads.
    const QUrl page(s.base);
    menu.addAction(QStringLiteral("My Guest Page"), &menu, [page] { QDesktopServices::openUrl(page); });
    menu.addSeparator();
  }
  menu.addAction(QStringLiteral("Sign Out"), &menu, [this] { model_.logout(); });
  QAction* quit = menu.addAction(QStringLiteral("Quit Ovalis"), qApp, &QCoreApplication::quit);
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void Header::refresh() {
  // The tooltip holds the full name, which the button may show shortened or not at all.
  account_->setToolTip(QStringLiteral("Signed in as ") + model_.state().user);
  fitAccount();
}

void Header::refreshIcons() {
  // The colour is baked into the icons, hence the call from changeEvent() when the palette
  // changes.
  const QColor ink = ViewStyle::primary(palette());
  logo_->setPixmap(Icons::logo(devicePixelRatioF()));
  mode_->setIcon(Icons::tintedIcon(symbolFor(int(model_.windowMode())), ink, kIconPx));
  account_->setIcon(Icons::tintedIcon(QStringLiteral("person.crop.circle"), ink, kIconPx));
}

int Header::widthWithName() const {
  // Everything else in the row at its ideal width, plus the account menu with
  // the name beside its icon.
  const auto* row = static_cast<const QHBoxLayout*>(layout());
  // A layout reports a negative spacing when the style decides it per pair of widgets; the style
  // is then asked directly, and a negative answer counts as 0 below.
  const int spacing = row->spacing() < 0 ? style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::DefaultType,
                                                                   Qt::Horizontal)
                                         : row->spacing();
  int w = 2 * kPadH + logo_->sizeHint().width() + picker_->sizeHint().width() + mode_->sizeHint().width();
  // Logo, picker, mode and account make four items and three gaps; the product name makes it five
  // and four. With a spacing of 6 that is 18 or 24 pixels.
  int items = 4;
  if (product_) {
    w += product_->sizeHint().width();
    ++items;
  }
  const QFontMetrics fm(account_->font());
  // Capped like the elided text in fitAccount(): a name 200 pixels wide counts as 140.
  const int name = qMin(fm.horizontalAdvance(model_.state().user), kNameWidth);
  w += iconOnlyWidth() + fm.horizontalAdvance(QLatin1Char(' ')) + name + 4;
  return w + (items - 1) * qMax(0, spacing);
}

// Measures a throwaway button, so the answer does not depend on whether account_ shows its name at
// present.
int Header::iconOnlyWidth() const {
  QToolButton probe;
  probe.setAutoRaise(true);
  probe.setIconSize(account_->iconSize());
  probe.setIcon(account_->icon());
  probe.setToolButtonStyle(Qt::ToolButtonIconOnly);
  return probe.sizeHint().width();
}

void Header::fitAccount() {
  // Compares against the whole header and not the button's current width, so switching form cannot
  // change the outcome and make it flip back. If 420 is needed, a width of 420 shows the name and
  // 419 the icon.
  const bool fits = widthWithName() <= width();
  showsName_ = fits;
  if (fits) {
    const QFontMetrics fm(account_->font());
    account_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    account_->setText(fm.elidedText(model_.state().user, Qt::ElideRight, kNameWidth));
  } else {
    account_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    account_->setText(QString());
  }
}

void Header::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitAccount();
}

void Header::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) refreshIcons();
}
