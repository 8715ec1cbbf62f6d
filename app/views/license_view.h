// LicenseView: the licence texts.
#pragma once

#include <QWidget>

class CoreModel;

class LicenseView : public QWidget {
  Q_OBJECT
 public:
  explicit LicenseView(const QString& shareDir, QWidget* parent = nullptr);
};
