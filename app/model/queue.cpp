// Karaoke queue handling: adding singers from requests and song files,
// moving, starting, finishing, renaming, and bringing singers back.
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "views/name_dialog.h"

namespace {

const QString kOnlySongs = QStringLiteral("Only song requests can go in the rotation.");

}  // namespace

// The types the rotation accepts: its own rows, request rows and files. Both dropIntoQueue
// versions test for them in this order.
const QStringList& CoreModel::queueDropTypes() {
  static const QStringList types{queueItemDragType(), requestDragType(), fileUrlType()};
  return types;
}

void CoreModel::addToQueue(const RequestItem& request, bool top) {
  if (request.kind != QLatin1String("song")) {
    setStatusText(kOnlySongs);
    return;
  }
  // Position 0 is the top of the rotation and -1 the end. Drops pass their row through the same
  // argument.
  if (api_.queueAddRequest(request.id, top ? 0 : -1) != 1) {
    setStatusText(QStringLiteral("Couldn't add that request to the Karaoke Queue."));
    return;
  }
  setStatusText(request.name + (top ? QStringLiteral(" is now #1 in the Karaoke Queue.")
                                    : QStringLiteral(" added to the end of the Karaoke Queue.")));
}

void CoreModel::takeOutSinger(const QueueItem& item, bool start) {
  // Pushed before the core is asked, whatever it answers: an entry that
  // cannot come back is dropped by the next Undo.
  QList<QueueUndoEntry> stack = queueUndo_;
  // pos counts from 1 and the undo index from 0, so a singer at #3 is kept with index 2, the place
  // bringBackSinger hands to queueRestore.
  stack.append({item, item.pos - 1, false});
  setQueueUndo(stack);
  if (start) {
    api_.queueStart(item.id);
  } else {
    api_.queueRemove(item.id);
  }
}

void CoreModel::queueRemove(const QueueItem& item) { takeOutSinger(item, false); }

void CoreModel::queueStart(const QueueItem& item) { takeOutSinger(item, true); }

void CoreModel::queueClearNow() {
  if (queue_.now) {
    QList<QueueUndoEntry> stack = queueUndo_;
    // The last value marks a singer who was up now, so the undo returns them to that spot and the
    // index 0 is only a filler.
    stack.append({*queue_.now, 0, true});
    setQueueUndo(stack);
  }
  api_.queueClearNow();
}

void CoreModel::bringBackSinger() {
  QList<QueueUndoEntry> stack = queueUndo_;
  // Tries the newest entry first and drops each one the core refuses, until one is accepted. If
  // entries A, B and C are stacked and C is refused, B is restored and only A remains.
  while (!stack.isEmpty()) {
    const QueueUndoEntry entry = stack.takeLast();
    if (api_.queueRestore(entry.item.id, int(entry.index), entry.asNow ? 1 : 0) == 1) {
      setQueueUndo(stack);
      setStatusText(entry.item.singer + QStringLiteral(" is back in the rotation."));
      return;
    }
  }
  // The stack is empty here; writing it back discards the entries that could not be restored.
  setQueueUndo(stack);
  setStatusText(QStringLiteral("Nothing to bring back."));
}

bool CoreModel::dropIntoQueue(int row, const QMimeData* mime) {
  if (!mime) return false;
  // The program's own types must be tested before files. A row dragged from its lists can carry
  // the song's file URL as well, and taking that first would ask for a walk-up singer instead of
  // moving the entry. An id that cannot be read falls through to the next type.
  if (mime->hasFormat(queueItemDragType())) {
    if (auto id = readID(mime->data(queueItemDragType()))) {
      api_.queueMove(*id, row);
      setSelectedSinger(*id);
      // True means the drop was recognised and handled, not that the core agreed to the move.
      return true;
    }
  }
  if (mime->hasFormat(requestDragType())) {
    if (auto id = readID(mime->data(requestDragType()))) {
      if (api_.queueAddRequest(*id, row) != 1) setStatusText(kOnlySongs);
      return true;
    }
  }
  const QList<QUrl> files = fileURLs(mime);
  if (files.isEmpty()) return false;
  // Only the first file; its dialog opens after the drop has finished.
  const QString path = files.first().toLocalFile();
  QMetaObject::invokeMethod(this, [this, path, row] { addWalkUp(path, row); }, Qt::QueuedConnection);
  return true;
}

void CoreModel::dropIntoQueue(int row, const QList<DropItem>& items) {
  // Set before any check, even for an empty drop, so that DragOut::droppedIntoOtherSoftware does
  // not count this drag as gone to another program.
  DragOut::shared().droppedInside = true;
  if (items.isEmpty()) return;
  const DropItem& item = items.first();
  if (item.data.contains(queueItemDragType())) {
    if (auto id = readID(item.data.value(queueItemDragType()))) {
      // Queued so that the core is called after the drop has finished. The id and row are captured
      // by value because the items belong to the caller.
      QMetaObject::invokeMethod(
          this,
          [this, id = *id, row] {
            api_.queueMove(id, row);
            setSelectedSinger(id);
          },
          Qt::QueuedConnection);
    }
    // Unlike the version taking mime data, an unreadable id ends the drop here and the file is not
    // tried.
    return;
  }
  if (item.data.contains(requestDragType())) {
    if (auto id = readID(item.data.value(requestDragType()))) {
      QMetaObject::invokeMethod(
          this,
          [this, id = *id, row] {
            if (api_.queueAddRequest(id, row) != 1) setStatusText(kOnlySongs);
          },
          Qt::QueuedConnection);
    }
    return;
  }
  if (item.url && item.url->isLocalFile()) {
    const QString path = item.url->toLocalFile();
    QMetaObject::invokeMethod(this, [this, path, row] { addWalkUp(path, row); }, Qt::QueuedConnection);
  }
}

void CoreModel::addWalkUp(const QString& path, int position) {
  // Removes only the last suffix, so "Artist - Mr. Song.mp3" is shown as "Artist - Mr. Song".
  const QString song = QFileInfo(path).completeBaseName();
  const QString q = QStringLiteral("\"");
  const auto name = nameAsker()->askName(
      QStringLiteral("Walk-up singer"),
      QStringLiteral("Who's singing ") + q + song + q + QStringLiteral("? (Leave it empty for ") + q +
          QStringLiteral("Walk-Up") + q + QStringLiteral(".)"),
      QString(), QStringLiteral("Add"));
  // No value means the dialog was cancelled and nothing is added; an empty name is a valid answer
  // and becomes "Walk-Up" below.
  if (!name) return;
  QString singer = trimSpacesAndTabs(*name);
  if (singer.isEmpty()) singer = QStringLiteral("Walk-Up");
  // The path goes out in the file system's encoding, as it names a file on disk, while the
  // singer's name goes as UTF-8.
  if (api_.queueAddSong(singer.toUtf8().constData(), QFile::encodeName(path).constData(), position) != 1) {
    setStatusText(QStringLiteral("Couldn't add that song."));
  }
}

void CoreModel::renameSinger(const QueueItem& item) {
  // A positive request id marks an entry that came from a guest's request; walk-ups have none.
  if (item.requestId > 0) {
    setStatusText(QStringLiteral("Only walk-ups can be renamed: guests' names come from their phones."));
    return;
  }
  const QString initial = item.singer == QLatin1String("Walk-Up") ? QString() : item.singer;
  const auto name = nameAsker()->askName(QStringLiteral("Rename walk-up"), QStringLiteral("Name to call out:"),
                                         initial, QStringLiteral("Rename"));
  if (!name) return;
  api_.queueRename(item.id, trimSpacesAndTabs(*name).toUtf8().constData());
}

void CoreModel::turnQueueOn(bool on) {
  setSetting(QStringLiteral("use_queue"), on ? QStringLiteral("1") : QStringLiteral("0"));
  setQueueOn(on);
  // Leaves the queue tab when the queue is switched off, so the user is not left on a tab for a
  // feature that is off. Switching it on does not change the tab.
  if (!on && tab_ == Tab::queue) setTab(Tab::requests);
}
