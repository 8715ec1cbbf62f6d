// What a drag out of the program's lists carries, and the one end-of-drag
// rule they share.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>
#include <memory>
#include <optional>
#include <variant>

#include "model/records.h"

class QMimeData;

// The program's own drag types, beside text/uri-list for other software.
inline QString ovcQueueItemType() {
  return QStringLiteral("application/x-com.kestrelworks.ovalis.queue-item");
}
inline QString ovcRequestType() { return QStringLiteral("application/x-com.kestrelworks.ovalis.request"); }
inline QString fileUrlType() { return QStringLiteral("text/uri-list"); }

// What is being dragged: a rotation entry, a request or a search result.
struct DragPayload {
  std::variant<QueueItem, RequestItem, SongItem> record;

  static DragPayload queueItem(const QueueItem& q) { return {q}; }
  static DragPayload request(const RequestItem& r) { return {r}; }
  static DragPayload song(const SongItem& s) { return {s}; }
  // The song file the payload stands for.
  QString filePath() const;
};

// The screen's top-level windows, front to back, as the window manager keeps
// them. Implemented over X11 (platform/x11_windows); tests give a table.
class WindowList {
 public:
  enum class Kind { Ordinary, Desktop, Other };
  struct Window {
    QRect frame;              // in the root window's coordinates, device pixels
    QStringList classNames;   // WM_CLASS: instance and class
    Kind kind = Kind::Ordinary;
  };
  virtual ~WindowList() = default;
  // Nothing when the list cannot be read.
  virtual std::optional<QList<Window>> frontToBack() = 0;
  // Turns a point of Qt's global coordinates into the list's coordinates.
  virtual QPoint toListPoint(QPoint global) const { return global; }
};

class DragOut {
 public:
  static DragOut& shared() {
    static DragOut d;
    return d;
  }

  // Drags leave the program offering copy and link only: no file manager may
  // move a song out of the library.
  static constexpr Qt::DropActions outsideActions() { return Qt::CopyAction | Qt::LinkAction; }

  // The drag data for a row, or nothing when the row cannot be dragged.
  // The caller owns the result.
  static QMimeData* item(const DragPayload& payload);

  // Whether the global point where a drag ended lies on a file manager's
  // window or on the desktop. False when the window list cannot be read.
  bool droppedOnFinder(QPoint global);
  // The same decision over a given list (front to back) at a list point.
  static bool decideFinder(const std::optional<QList<WindowList::Window>>& windows, QPoint at);

  // The end-of-drag rule: the drag went into other software when the
  // platform reports an operation, none of the program's drop targets took
  // it, and it did not end on the file manager or the desktop.
  bool droppedIntoOtherSoftware(Qt::DropAction operation, QPoint global);

  // The window list behind droppedOnFinder; by default the X11 one, or none
  // when the program is not on X11.
  void setWindowList(std::shared_ptr<WindowList> list);

  // Window classes of the common file managers, lower case.
  static const QStringList& fileManagerClasses();

  // True when the latest drop was accepted by one of the program's own drop
  // targets; cleared when a drag starts from a list table.
  bool droppedInside = false;

 private:
  DragOut() = default;
  std::shared_ptr<WindowList> windows_;
  bool windowsChosen_ = false;
};
