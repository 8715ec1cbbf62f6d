// Stand-ins for what the model tells the DJ through and asks names with:
// a notifier and a chime player that record, and an asker that answers from
// a script.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/chime_audio.h"
#include "platform/notifications_dbus.h"
#include "views/name_dialog.h"

namespace apptest {

struct RecordingNotifier : Notifier {
  QList<QList<Notification>> batches;
  void post(const QList<Notification>& batch) override { batches.append(batch); }
};

struct RecordingChime : ChimePlayer {
  QStringList played;
  void play(const QString& uid) override { played.append(uid); }
};

struct ScriptedAsker : NameAsker {
  struct Asked {
    QString message, informative, initial, acceptLabel;
  };
  QList<Asked> asked;
  QList<std::optional<QString>> answers;  // taken in order; cancel when none left
  std::optional<QString> askName(const QString& message, const QString& informative, const QString& initial,
                                 const QString& acceptLabel) override {
    asked.append({message, informative, initial, acceptLabel});
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
  }
};

}  // namespace apptest
