// Helpers for the tests of the requests, rotation and search tabs: records
// built in a line, a window list answered from a table, menus read back as
// text, and clicks on a list's rows.
#pragma once

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QMenu>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "model/drag_out.h"
#include "model/records.h"
#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/list_table.h"

namespace tabtest {

inline RequestItem request(qint64 id, const QString& kind, const QString& name, const QString& title = {},
                           const QString& artist = {}) {
  RequestItem r;
  r.id = id;
  r.kind = kind;
  r.name = name;
  r.title = title;
  r.artist = artist;
  r.guestId = id > 0 ? QStringLiteral("g%1").arg(id) : QString();
  r.local = id < 0;
  return r;
}

inline QueueItem singer(qint64 id, const QString& name, qint64 requestId, const QString& title = {},
                        const QString& artist = {}) {
  QueueItem q;
  q.id = id;
  q.singer = name;
  q.requestId = requestId;
  q.guestId = requestId > 0 ? QStringLiteral("g%1").arg(requestId) : QString();
  q.title = title;
  q.artist = artist;
  return q;
}

// A rotation as the core sends it: the places in line follow the order.
inline QueueState rotation(std::optional<QueueItem> now, QList<QueueItem> waiting) {
  QueueState q;
  q.now = std::move(now);
  for (int i = 0; i < waiting.size(); ++i) waiting[i].pos = i + 1;
  q.waiting = waiting;
  return q;
}

// Song files made for a test.
struct Songs {
  QTemporaryDir dir;
  QString make(const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("ID3");
    return path;
  }
};

// Windows on the screen from a table, front first.
struct TableWindows : WindowList {
  std::optional<QList<Window>> list;
  std::optional<QList<Window>> frontToBack() override { return list; }
};

// The DJ software on the left half of the screen, a file manager on the right
// and the bare desktop below both, for the end-of-drag rule; undone when it
// goes.
struct Screen {
  std::shared_ptr<TableWindows> windows = std::make_shared<TableWindows>();
  static constexpr QPoint djSoftware{100, 100};
  static constexpr QPoint fileManager{700, 100};
  static constexpr QPoint desktop{300, 900};
  Screen() {
    windows->list = QList<WindowList::Window>{
        {QRect(0, 0, 500, 500), {QStringLiteral("djsoftware"), QStringLiteral("DJSoftware")}, WindowList::Kind::Ordinary},
        {QRect(500, 0, 500, 500), {QStringLiteral("nautilus"), QStringLiteral("Nautilus")}, WindowList::Kind::Ordinary}};
    DragOut::shared().setWindowList(windows);
  }
  ~Screen() {
    DragOut::shared().setWindowList(nullptr);
    DragOut::shared().droppedInside = false;
  }
};

// One menu item as the DJ sees it: its text ("-" for a separator) and
// whether it can be chosen.
struct Item {
  QString text;
  bool enabled = true;
  bool operator==(const Item&) const = default;
};

inline QList<Item> items(const QMenu& menu) {
  QList<Item> out;
  for (QAction* a : menu.actions()) out.append({a->isSeparator() ? QStringLiteral("-") : a->text(), a->isEnabled()});
  return out;
}

inline std::string describe(const QList<Item>& list) {
  std::string out;
  for (const Item& i : list) out += "[" + i.text.toStdString() + (i.enabled ? "" : " (off)") + "] ";
  return out;
}

inline QAction* action(const QMenu& menu, const QString& startsWith) {
  for (QAction* a : menu.actions())
    if (a->text().startsWith(startsWith)) return a;
  return nullptr;
}

// A click on the middle of a row, away from its buttons.
inline void clickRow(ListTable* list, int row) {
  const QRect r = list->rowRect(row);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 60, r.center().y()));
}

inline bool save(QWidget& w, const QString& name) {
  apptest::spin(30);
  return w.grab().save(viewtest::screenshotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A menu drawn as it would open, for looking at.
inline bool saveMenu(QMenu& menu, const QString& name) {
  menu.adjustSize();
  menu.ensurePolished();
  return menu.grab().save(viewtest::screenshotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace tabtest

namespace tabtest {

// Presses on a row and moves past the drag distance: true when the list
// started a drag of it (a list drag clears the drop-inside flag first).
inline bool dragStarts(ListTable* list, int row) {
  DragOut::shared().droppedInside = true;
  const QRect r = list->rowRect(row);
  const QPoint from(r.left() + 60, r.center().y());
  QWidget* vp = list->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  for (int step = 1; step <= 4; ++step) {
    const QPoint at = from + QPoint(step * 8, step * 8);
    QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(vp, &release);
  const bool started = !DragOut::shared().droppedInside;
  DragOut::shared().droppedInside = false;
  return started;
}

}  // namespace tabtest
