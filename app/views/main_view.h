// MainView: the requests, queue and search tabs.
#pragma once

#include <QWidget>

class CoreModel;

class MainView : public QWidget {
  Q_OBJECT
 public:
  explicit MainView(CoreModel& model, bool inMenuBar, QWidget* parent = nullptr);
};
