#include "views/main_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/core_model.h"

MainView::MainView(CoreModel& model, bool inMenuBar, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("MainView"), this));
}
