#include "views/sign_in_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/core_model.h"

SignInView::SignInView(CoreModel& model, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("SignInView"), this));
}
