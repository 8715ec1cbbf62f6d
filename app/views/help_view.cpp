#include "views/help_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/core_model.h"

HelpView::HelpView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("HelpView"), this));
}
