// The Requests tab: the guests' open requests as the core keeps them, with
// the guest's picture, the song, key, message, selfie and age; dragging a
// song into the DJ software takes it off the list. Under the list, the reply
// bar for the selected request.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "model/records.h"
#include "views/request_row.h"

class CoreModel;
class EmptyState;
class ListTable;
class QMenu;
class QStackedWidget;
class ReplyBar;

class RequestsView : public QWidget {
  Q_OBJECT
 public:
  explicit RequestsView(CoreModel& model, QWidget* parent = nullptr);

  ListTable* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  ReplyBar* replyBar() const { return reply_; }
  bool showsList() const;
  // The moment the rows' ages are measured against; a new one every minute
  // while the list is shown.
  const QDateTime& now() const { return now_; }
  // The next minute's tick, at once.
  void tick();

  // The context menu of a row: the queue's add items while the queue is on,
  // "Rename…" for the DJ's own requests, and bringing back the last request
  // taken.
  void fillMenu(QMenu& menu, const std::optional<RequestItem>& request);
  static QString bringBackTitle(const QList<RequestItem>& taken);
  // The end of a request's drag: taken when it went into other software,
  // unless "requests_remove_on_drag" is "0".
  void dragEnded(const RequestItem& request, Qt::DropAction operation, QPoint global);
  // A row button in the list viewport's coordinates; empty when the row or
  // the button is not there.
  QRect buttonRect(int row, RequestRow::Button button) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void refresh();
  void applyList();
  void refreshReply();
  bool rowMouse(QMouseEvent* e, const QStyleOptionViewItem& o, const RequestItem& r);
  std::optional<RequestItem> selected() const;
  QStyleOptionViewItem contentOption(int row) const;

  CoreModel& model_;
  QStackedWidget* body_;
  ListTable* list_;
  EmptyState* empty_;
  ReplyBar* reply_;
  QTimer timeline_;
  QDateTime now_;
  // The row button under the pointer and the one held down, by request id.
  qint64 hoverId_ = 0;
  RequestRow::Button hover_ = RequestRow::Button::none;
  qint64 pressId_ = 0;
  RequestRow::Button press_ = RequestRow::Button::none;
};
