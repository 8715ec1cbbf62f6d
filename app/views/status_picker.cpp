#include "views/status_picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>

#include "model/core_model.h"
#include "views/icons.h"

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
    combo_->setItemIcon(i, Icons::tintedIcon(QLatin1String(symbols[i]), ink, 16));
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
