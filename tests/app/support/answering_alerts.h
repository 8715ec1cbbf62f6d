// Answers the model's folder picker and messages in place of a person, and
// records what was asked.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/alerts.h"

class AnsweringAlerts final : public ModalAlerts {
 public:
  struct Picker {
    QString title, confirm, startDir;
  };
  struct Message {
    QString message, informative;
  };

  QStringList folders;  // what the next picker answers; empty: cancelled
  QList<Picker> pickers;
  QList<Message> messages;

  QStringList chooseFolders(const QString& title, const QString& confirm, const QString& startDir) override {
    pickers.append({title, confirm, startDir});
    return folders;
  }
  void inform(const QString& message, const QString& informative) override { messages.append({message, informative}); }
};
