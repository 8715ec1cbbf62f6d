// The Karaoke Queue tab: the singer on stage, the rotation of waiting singers
// with their places, and the reply bar for the selected singer. Dragging a
// singer's song into the DJ software puts them on stage.
#pragma once

#include <QDateTime>
#include <QPoint>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "model/records.h"

class CoreModel;
class EmptyState;
class ListTable;
class NowSingingCard;
class QLabel;
class QMenu;
class QStackedWidget;
class ReplyBar;

class QueueView : public QWidget {
  Q_OBJECT
 public:
  explicit QueueView(CoreModel& model, QWidget* parent = nullptr);

  NowSingingCard* card() const { return card_; }
  ListTable* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  ReplyBar* replyBar() const { return reply_; }
  QLabel* hint() const { return hint_; }
  bool showsList() const;
  const QDateTime& now() const { return now_; }
  void tick();

  // The context menu of a rotation row.
  void fillMenu(QMenu& menu, const QueueItem& singer);
  // Moves a waiting singer to the top of the line.
  void bump(const QueueItem& singer);
  // The end of a singer's drag: on stage when it went into other software.
  void dragEnded(const QueueItem& singer, Qt::DropAction operation, QPoint global);
  // The row's remove button in the list viewport's coordinates.
  QRect removeRect(int row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void restyle();
  void refresh();
  void applyList();
  bool rowMouse(QMouseEvent* e, const QStyleOptionViewItem& o, const QueueItem& q);
  QStyleOptionViewItem contentOption(int row) const;

  CoreModel& model_;
  NowSingingCard* card_;
  QStackedWidget* body_;
  ListTable* list_;
  EmptyState* empty_;
  QLabel* hint_;
  ReplyBar* reply_;
  QTimer timeline_;
  QDateTime now_;
  qint64 hoverId_ = 0;
  qint64 pressId_ = 0;
};
