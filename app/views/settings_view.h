// SettingsView: the settings tabs.
#pragma once

#include <QWidget>

class CoreModel;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsView(CoreModel& model, QWidget* parent = nullptr);
};
