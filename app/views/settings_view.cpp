#include "views/settings_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/core_model.h"

SettingsView::SettingsView(CoreModel& model, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("SettingsView"), this));
}
