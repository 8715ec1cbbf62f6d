// HelpView: the help sections.
#pragma once

#include <QWidget>

class CoreModel;

class HelpView : public QWidget {
  Q_OBJECT
 public:
  explicit HelpView(QWidget* parent = nullptr);
};
