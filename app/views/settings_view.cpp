#include "views/settings_view.h"

#include <QEvent>
#include <QLayout>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/settings_alerts.h"
#include "views/settings_library.h"
#include "views/settings_requests.h"
#include "views/text_style.h"

namespace {

struct TabInfo {
  const char16_t* title;
  const char16_t* symbol;
  int height;
};

constexpr TabInfo kTabs[] = {
    {u"Library", u"music.note.house", 640},     {u"Requests", u"music.note.list", 470},
    {u"Alerts", u"bell", 250},                  {u"Updates", u"arrow.down.circle", 250},
    {u"Account", u"person.crop.circle", 200},   {u"Troubleshooting", u"stethoscope", 260},
};

}  // namespace

const QList<int>& SettingsView::contentHeights() {
  static const QList<int> heights = [] {
    QList<int> h;
    for (const TabInfo& t : kTabs) h.append(t.height);
    return h;
  }();
  return heights;
}

SettingsView::SettingsView(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window takes the size of the tab that is shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  tabs_ = new QTabWidget(this);
  tabs_->setFixedWidth(kWidth);
  tabs_->setDocumentMode(false);
  tabs_->setUsesScrollButtons(false);
  // Six titles with their symbols fit the width in the smaller text.
  tabs_->tabBar()->setFont(TextStyle::callout());
  tabs_->setIconSize(QSize(14, 14));
  layout->addWidget(tabs_);

  QWidget* pages[] = {new LibrarySettings(model_), new RequestSettings(model_), new AlertSettings(model_),
                      // Filled later; until then the tab shows its title only.
                      new QWidget, new QWidget, new QWidget};
  for (int i = 0; i < 6; ++i) {
    pages[i]->setObjectName(QString::fromUtf16(kTabs[i].title).toLower());
    tabs_->addTab(pages[i], QString::fromUtf16(kTabs[i].title));
  }
  paintIcons();
  connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::fitTab);
  fitTab(0);
}

void SettingsView::fitTab(int index) {
  // Only the tab on screen counts for the size; the others give way.
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* page = tabs_->widget(i);
    if (i == index) {
      // Never shorter than the content needs, so nothing is cut off.
      const int height = qMax(kTabs[i].height, page->minimumSizeHint().height());
      page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      page->setFixedHeight(height);
    } else {
      page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      page->setMinimumHeight(0);
      page->setMaximumHeight(QWIDGETSIZE_MAX);
    }
  }
  tabs_->updateGeometry();
}

void SettingsView::paintIcons() {
  const QColor colour = palette().color(QPalette::WindowText);
  for (int i = 0; i < tabs_->count(); ++i)
    tabs_->setTabIcon(i, Icons::tintedIcon(QString::fromUtf16(kTabs[i].symbol), colour, 14));
}

void SettingsView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) paintIcons();
}

void SettingsView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spontaneous events come from the window system (minimising and
  // restoring); the window opening and closing come as the others.
  if (e->spontaneous() || open_) return;
  if (window() != this && window()->layout()) window()->layout()->setSizeConstraint(QLayout::SetFixedSize);
  open_ = true;
  model_.settingsOpened();
}

void SettingsView::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous() || !open_) return;
  open_ = false;
  model_.settingsClosed();
}
