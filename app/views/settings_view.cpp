#include "views/settings_view.h"

#include <QEvent>
#include <QLayout>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/settings_alerts.h"
#include "views/settings_library.h"
#include "views/settings_requests.h"
#include "views/settings_troubleshooting.h"
#include "views/settings_updates.h"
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

// One tab's content framed to its height. Only the tab on screen asks for
// room, so the window takes the size of the tab that is shown.
class TabPage : public QWidget {
 public:
  TabPage(QWidget* content, int height) : content_(content), height_(height) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
  }
  QWidget* content() const { return content_; }
  void setCurrent(bool current) {
    current_ = current;
    updateGeometry();
  }
  QSize sizeHint() const override {
    // Never shorter than the content needs, so nothing is cut off.
    if (!current_) return QSize(0, 0);
    // Wrapped notes need less height the wider they are: ask at about the
    // width the tab view gives its pages.
    const int width = SettingsView::kWidth - 8;
    const int needed = content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                                     : content_->minimumSizeHint().height();
    return QSize(0, qMax(height_, needed));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QWidget* content_;
  int height_;
  bool current_ = false;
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
  tabs_->setDocumentMode(false);
  tabs_->setUsesScrollButtons(false);
  // Six titles with their symbols fit the width in the smaller text.
  tabs_->tabBar()->setFont(TextStyle::callout());
  tabs_->setIconSize(QSize(14, 14));
  layout->addWidget(tabs_);

  QWidget* pages[] = {new LibrarySettings(model_), new RequestSettings(model_), new AlertSettings(model_),
                      new UpdateSettings(model_),  new AccountSettings(model_), new TroubleshootingSettings(model_)};
  for (int i = 0; i < 6; ++i) {
    pages[i]->setObjectName(QString::fromUtf16(kTabs[i].title).toLower());
    tabs_->addTab(new TabPage(pages[i], kTabs[i].height), QString::fromUtf16(kTabs[i].title));
    // A tab's content settles its size when first shown and when its rows
    // change; the window follows.
    pages[i]->installEventFilter(this);
  }
  paintIcons();
  // Wider where a larger desktop font needs it, so every tab's title shows
  // whole.
  tabs_->setFixedWidth(qMax(kWidth, tabs_->tabBar()->sizeHint().width() + 4));
  connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::fitTab);
  fitTab(0);
}

QWidget* SettingsView::page(int index) const {
  auto* framed = static_cast<TabPage*>(tabs_->widget(index));
  return framed ? framed->content() : nullptr;
}

void SettingsView::fitTab(int index) {
  for (int i = 0; i < tabs_->count(); ++i) static_cast<TabPage*>(tabs_->widget(i))->setCurrent(i == index);
  refit();
}

void SettingsView::refit() {
  refitPending_ = false;
  // A fixed height, because a changed size hint alone does not always reach
  // the window's layout.
  tabs_->setFixedHeight(tabs_->sizeHint().height());
}

bool SettingsView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::LayoutRequest && !refitPending_) {
    refitPending_ = true;
    QTimer::singleShot(0, this, &SettingsView::refit);
  }
  return QWidget::eventFilter(watched, e);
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
