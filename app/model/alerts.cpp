/*
 * Puts the model's modal questions on screen with Qt's dialogs, each call blocking until the DJ
 * closes the dialog. Choosing folders builds a picker, runs it, collects absolute paths and
 * deletes it; building is a separate function so that a picker can also be configured without
 * being run.
 */
#include "model/alerts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

class PlatformAlerts final : public ModalAlerts {
 public:
  QStringList chooseFolders(const QString& title, const QString& confirm, const QString& startDir) override {
    // The dialog is a child of the active window, which may be destroyed while exec runs its event
    // loop; the pointer then turns null, the result stays empty and the delete does nothing.
    QPointer<QFileDialog> dialog = newFolderPicker(title, confirm, startDir, QApplication::activeWindow());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    QStringList chosen;
    if (dialog && accepted) {
      for (const QString& path : dialog->selectedFiles()) chosen.append(QDir(path).absolutePath());
    }
    delete dialog;
    return chosen;
  }

  void inform(const QString& message, const QString& informative) override {
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informative);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
  }
};

}  // namespace

ModalAlerts& ModalAlerts::platform() {
  // Built on the first call and kept until the program exits; callers must not delete it.
  static PlatformAlerts alerts;
  return alerts;
}

QFileDialog* newFolderPicker(const QString& title, const QString& confirm, const QString& startDir, QWidget* parent) {
  auto* dialog = new QFileDialog(parent, title, startDir);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  // The desktop's own dialogs choose one folder at a time; Qt's lets the
  // views take several.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setLabelText(QFileDialog::Accept, confirm);
  // Runs after the options are set, because these views exist only in Qt's own dialog, and after
  // setFileMode, which resets them to single selection.
  for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
    if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView")) {
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
  }
  return dialog;
}
