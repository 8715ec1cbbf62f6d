#include "views/status_picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QApplication>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>

#include "model/core_model.h"
#include "views/icons.h"

namespace {

// A symbol drawn only when it is first painted at a size, so building the
// picker draws nothing: the closed box paints one of its three icons, and
// the others are drawn when the list first opens.
class LazySymbolEngine : public QIconEngine {
 public:
  LazySymbolEngine(QString symbol, QColor color, int px) : symbol_(std::move(symbol)), color_(color), px_(px) {}

  QIconEngine* clone() const override { return new LazySymbolEngine(symbol_, color_, px_); }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return QSize(px_, px_).boundedTo(size);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = pixmap(rect.size() * dpr, mode, state);
    pm.setDevicePixelRatio(dpr);
    painter->drawPixmap(rect.topLeft(), pm);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    const int side = qMin(size.width(), size.height());
    if (side < 1) return {};
    QPixmap& pm = drawn_[side];
    if (pm.isNull()) pm = Icons::tinted(symbol_, color_, side);
    if (pm.isNull() || mode == QIcon::Normal || mode == QIcon::Active) return pm;
    QStyleOption opt;
    opt.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, pm, &opt);
  }

 private:
  QString symbol_;
  QColor color_;
  int px_;
  QHash<int, QPixmap> drawn_;
};

}  // namespace

StatusPicker::StatusPicker(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  combo_ = new QComboBox(this);
  combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo_->setToolTip(QStringLiteral("What guests can do on your tunedeck page"));
  layout->addWidget(combo_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(combo_, &QComboBox::activated, this, [this](int index) { change(combo_->itemData(index).toInt()); });
  connect(&model_, &CoreModel::stateChanged, this, &StatusPicker::refresh);
  refresh();
}

int StatusPicker::shown() const { return combo_->currentData().toInt(); }

void StatusPicker::refresh() {
  // Rebuilt only when the entries change, so a state arriving while the DJ
  // has the menu open leaves it alone.
  const QSignalBlocker block(combo_);
  const int status = int(model_.state().appStatus);
  const bool known = status >= 1 && status <= 3;
  if (combo_->count() == 0) {
    combo_->addItem(QStringLiteral("Requests On"), 1);
    combo_->addItem(QStringLiteral("Requests Off"), 2);
    combo_->addItem(QStringLiteral("App Disabled"), 3);
    refreshIcons();
    // The drop-down list as wide as its longest entry with its icon, not
    // only as wide as the closed box, which elided "App Disabled".
    combo_->view()->setMinimumWidth(combo_->view()->sizeHintForColumn(0) + 2 * combo_->view()->frameWidth() + 8);
  }
  // Before the service has told the core the status, the picker shows "…".
  if (known) {
    while (combo_->count() > 3) combo_->removeItem(3);
  } else if (combo_->count() == 3) {
    combo_->addItem(QStringLiteral("…"), status);
  } else {
    combo_->setItemData(3, status);
  }
  combo_->setCurrentIndex(combo_->findData(status));
  combo_->setEnabled(!busy_ && model_.state().connected);
}

void StatusPicker::refreshIcons() {
  const QColor ink = palette().color(QPalette::WindowText);
  const char* symbols[] = {"circle.fill", "pause.circle", "nosign"};
  for (int i = 0; i < 3 && i < combo_->count(); ++i)
    combo_->setItemIcon(i, QIcon(new LazySymbolEngine(QLatin1String(symbols[i]), ink, 16)));
}

void StatusPicker::change(int status) {
  if (status < 1 || status > 3 || status == model_.state().appStatus) return;
  if (busy_) return;
  busy_ = true;
  combo_->setEnabled(false);
  QPointer<StatusPicker> self(this);
  CoreModel* model = &model_;
  model_.setStatus(status, nullptr, [self, model](const OkResult& r) {
    if (self) {
      self->busy_ = false;
      self->combo_->setEnabled(model->state().connected);
    }
    if (!r.ok) {
      model->setStatusText(QStringLiteral("Couldn't change it: ") + r.message);
      // Show the status the core really has.
      model->refreshState();
    }
  });
}

void StatusPicker::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) refreshIcons();
}
