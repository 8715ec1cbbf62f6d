// SignInView: the sign-in form.
#pragma once

#include <QWidget>

class CoreModel;

class SignInView : public QWidget {
  Q_OBJECT
 public:
  explicit SignInView(CoreModel& model, QWidget* parent = nullptr);
};
