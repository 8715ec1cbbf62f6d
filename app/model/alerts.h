// The modal questions the model asks the DJ: the folder picker and a plain
// message. The program uses the platform's dialogs; tests answer in place of
// a person.
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

class ModalAlerts {
 public:
  virtual ~ModalAlerts() = default;

  // Lets the DJ choose one or more folders. startDir empty: the dialog's own
  // default. Returns the chosen folders as absolute paths, in the dialog's
  // order; empty when the DJ cancelled or chose nothing.
  virtual QStringList chooseFolders(const QString& title, const QString& confirm, const QString& startDir) = 0;

  // A modal message with an informative text and one OK button.
  virtual void inform(const QString& message, const QString& informative) = 0;

  // QFileDialog and QMessageBox, parented to the active window.
  static ModalAlerts& platform();
};

// The folder picker the program shows: directories only, several at once.
// Not shown yet; the caller runs it.
QFileDialog* newFolderPicker(const QString& title, const QString& confirm, const QString& startDir,
                             QWidget* parent = nullptr);
