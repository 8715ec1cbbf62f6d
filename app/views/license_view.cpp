#include "views/license_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/core_model.h"

LicenseView::LicenseView(const QString& shareDir, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("LicenseView"), this));
}
