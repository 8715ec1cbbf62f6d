#include "model/drag_out.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "platform/x11_windows.h"

QString DragPayload::filePath() const {
  struct Path {
    QString operator()(const QueueItem& q) const { return q.file; }
    QString operator()(const RequestItem& r) const { return r.file; }
    QString operator()(const SongItem& s) const { return s.path; }
  };
  return std::visit(Path{}, record);
}

QMimeData* DragOut::item(const DragPayload& payload) {
  // A request that is not a song (a message, a selfie, a note from the
  // service) has nothing to drag.
  if (const auto* r = std::get_if<RequestItem>(&payload.record); r && r->kind != QLatin1String("song"))
    return nullptr;

  auto data = std::make_unique<QMimeData>();
  const QString path = payload.filePath();
  // exists() follows links; a folder is no song file.
  if (!path.isEmpty() && QFileInfo(path).isFile()) data->setUrls({QUrl::fromLocalFile(path)});

  if (const auto* q = std::get_if<QueueItem>(&payload.record)) {
    data->setData(ovcQueueItemType(), QByteArray::number(q->id));
  } else if (const auto* r = std::get_if<RequestItem>(&payload.record)) {
    data->setData(ovcRequestType(), QByteArray::number(r->id));
  } else if (data->formats().isEmpty()) {
    return nullptr;  // a search result without its file cannot be dragged
  }
  return data.release();
}

const QStringList& DragOut::fileManagerClasses() {
  static const QStringList names = {
      QStringLiteral("nautilus"), QStringLiteral("org.gnome.nautilus"), QStringLiteral("nemo"),
      QStringLiteral("caja"),     QStringLiteral("thunar"),             QStringLiteral("pcmanfm"),
      QStringLiteral("pcmanfm-qt"), QStringLiteral("dolphin"),          QStringLiteral("spacefm"),
      QStringLiteral("konqueror")};
  return names;
}

bool DragOut::decideFinder(const std::optional<QList<WindowList::Window>>& windows, QPoint at) {
  if (!windows) return false;
  for (const WindowList::Window& w : *windows) {
    // Docks, panels, menus and the like lie above other windows but never
    // decide; the frontmost ordinary window under the point does.
    if (w.kind == WindowList::Kind::Other || !w.frame.contains(at)) continue;
    if (w.kind == WindowList::Kind::Desktop) return true;
    for (const QString& name : w.classNames)
      if (fileManagerClasses().contains(name.toLower())) return true;
    return false;
  }
  return true;  // the bare desktop
}

void DragOut::setWindowList(std::shared_ptr<WindowList> list) {
  windows_ = std::move(list);
  windowsChosen_ = true;
}

bool DragOut::droppedOnFinder(QPoint global) {
  if (!windowsChosen_) setWindowList(X11Windows::forApplication());
  if (!windows_) return false;
  return decideFinder(windows_->frontToBack(), windows_->toListPoint(global));
}

bool DragOut::droppedIntoOtherSoftware(Qt::DropAction operation, QPoint global) {
  return operation != Qt::IgnoreAction && !droppedInside && !droppedOnFinder(global);
}
