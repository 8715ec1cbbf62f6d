/*
 * Builds the queue tab and keeps it in step with the model. Queue and selection changes run
 * refresh(), which switches between the list and the empty page, gives the list a new
 * configuration and retargets the reply bar. Actions go the other way: row callbacks, menus and
 * drops call the model, and the rows follow when it signals a change. A timer reapplies the list
 * with a new time once a minute. The remove button is painted, not a widget, so rowMouse() and
 * eventFilter() track its hover and press by singer id for the paint callback.
 */
#include "views/queue_view.h"

#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "views/empty_state.h"
#include "views/list_table.h"
#include "views/now_singing_card.h"
#include "views/queue_row.h"
#include "views/reply_bar.h"
#include "views/view_style.h"

namespace {
constexpr int kTickMs = 60 * 1000;
constexpr int kRowPadding = 4;
constexpr int kRowInset = 4;
}  // namespace

QueueView::QueueView(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  card_ = new NowSingingCard(model_, this);
  column->addWidget(card_);
  column->addWidget(new Divider(this));

  body_ = new QStackedWidget(this);
  list_ = new ListTable(body_);
  list_->setObjectName(QStringLiteral("rotationList"));
  empty_ = new EmptyState(QStringLiteral("music.mic"), QStringLiteral("The rotation is empty"),
                          QStringLiteral("Add song requests with » or right-click on the Requests tab, or drag a song "
                                         "here from the file manager for a walk-up singer."),
                          body_);
  empty_->setObjectName(QStringLiteral("rotationEmpty"));
  CoreModel* m = &model_;
  // There are no rows to drop between on the empty page, so a drop goes in at index 0.
  empty_->acceptDrops(CoreModel::queueDropTypes(),
                      [m](const QMimeData* data) { m->dropIntoQueue(0, CoreModel::dropItems(data)); });
  body_->addWidget(list_);
  body_->addWidget(empty_);
  column->addWidget(body_, 1);

  hint_ = new QLabel(QStringLiteral("Drag a singer's song into your DJ software: they move to Now Singing and the "
                                    "next guest is told they're up. Drag within the list to reorder."),
                     this);
  hint_->setObjectName(QStringLiteral("rotationHint"));
  hint_->setWordWrap(true);
  hint_->setContentsMargins(14, 6, 14, 6);
  column->addWidget(hint_);
  column->addWidget(new Divider(this));
  reply_ = new ReplyBar(model_, this);
  column->addWidget(reply_);

  restyle();
  // Leave and tooltip events are delivered to the list's viewport, not to this widget, so
  // eventFilter() has to pick them up there.
  list_->viewport()->installEventFilter(this);
  // Counted from the moment the tab is built.
  now_ = QDateTime::currentDateTimeUtc();
  timeline_.setInterval(kTickMs);
  connect(&timeline_, &QTimer::timeout, this, &QueueView::tick);
  timeline_.start();

  connect(&model_, &CoreModel::queueChanged, this, &QueueView::refresh);
  // Later: the list writes the selection from inside its own handling.
  connect(&model_, &CoreModel::selectedSingerChanged, this, &QueueView::refresh, Qt::QueuedConnection);
  refresh();
}

void QueueView::restyle() {
  hint_->setFont(ViewStyle::caption(font()));
  QPalette pal = hint_->palette();
  pal.setColor(QPalette::WindowText, ViewStyle::secondary(palette()));
  hint_->setPalette(pal);
}

void QueueView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange) restyle();
}

bool QueueView::showsList() const { return body_->currentWidget() == list_; }

void QueueView::tick() {
  now_ = QDateTime::currentDateTimeUtc();
  applyList();
}

void QueueView::refresh() {
  const QList<QueueItem>& waiting = model_.queue().waiting;
  body_->setCurrentWidget(waiting.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
  applyList();
  std::optional<QueueItem> singer;
  // The selected id may belong to someone no longer waiting. Then singer stays empty and the reply
  // bar shows its prompt to select a singer.
  if (const auto id = model_.selectedSinger()) {
    for (const QueueItem& q : waiting)
      if (q.id == *id) {
        singer = q;
        break;
      }
  }
  reply_->setTarget(ReplyBar::forSinger(singer));
}

void QueueView::applyList() {
  CoreModel* m = &model_;
  ListTableConfig<QueueItem> c;
  c.items = model_.queue().waiting;
  c.selection = model_.selectedSinger();
  c.setSelection = [m](const std::optional<qint64>& id) { m->setSelectedSinger(id); };
  c.refresh = now_;
  c.row.height = [](const QueueItem& q, const QStyleOptionViewItem& o) { return QueueRow::layout(q, o).height; };
  // The ids are read when a row is painted, not when the list is configured. A hover or press
  // change therefore needs only a viewport update, not another applyList().
  c.row.paint = [this](QPainter* p, const QStyleOptionViewItem& o, const QueueItem& q) {
    QueueRow::paint(p, o, q, hoverId_ == q.id, pressId_ == q.id);
  };
  c.row.mouse = [this](QMouseEvent* e, const QStyleOptionViewItem& o, const QueueItem& q) { return rowMouse(e, o, q); };
  c.row.menu = [this](QMenu* menu, const QueueItem& q) { fillMenu(*menu, q); };
  c.row.text = [](const QueueItem& q) { return QString::number(q.pos) + QStringLiteral(". ") + q.singer + QStringLiteral(", ") + q.song(); };
  c.dragItem = [](const QueueItem& q) { return DragOut::item(DragPayload::queueItem(q)); };
  c.dragEnded = [this](const QueueItem& q, Qt::DropAction op, QPoint at) { dragEnded(q, op, at); };
  c.dropTypes = CoreModel::queueDropTypes();
  c.drop = [m](int row, const QMimeData* data) { return m->dropIntoQueue(row, data); };
  c.onReturn = [m](const QueueItem& q) {
    // The rename dialog runs its own loop, in which the list may be rebuilt.
    const QueueItem singer = q;
    // Like the singer, the model pointer is copied to the stack: m is stored in this callback,
    // which a rebuild of the list may replace while the dialog is open.
    CoreModel* model = m;
    if (QueueRow::isWalkUp(singer)) model->renameSinger(singer);
  };
  c.environment = m;
  list_->apply(std::move(c));
}

void QueueView::dragEnded(const QueueItem& singer, Qt::DropAction operation, QPoint global) {
  // The end of a drag changes nothing by itself; the singer goes on stage only when this check
  // finds that the song landed in other software.
  if (DragOut::shared().droppedIntoOtherSoftware(operation, global)) model_.queueStart(singer);
}

void QueueView::bump(const QueueItem& singer) {
  // Places count from 1 but queueMove() takes an index from 0, so place #1 is index 0. Someone at
  // place 1 is already at the top, and nothing is sent or reported.
  if (singer.pos < 2) return;
  // The new order comes with the core's next queue event; the core refuses
  // an entry that is no longer waiting.
  if (model_.core().queueMove(singer.id, 0) == 1) {
    model_.setStatusText(singer.singer + QStringLiteral(" is now #1 in the Karaoke Queue."));
  } else {
    model_.setStatusText(QStringLiteral("Couldn't move ") + singer.singer +
                         QStringLiteral(" to #1: they're no longer waiting in the Karaoke Queue."));
  }
}

void QueueView::fillMenu(QMenu& menu, const QueueItem& singer) {
  menu.setToolTipsVisible(true);
  CoreModel* m = &model_;
  // The handlers run later, when the queue may have changed and the reference may no longer be
  // valid, so they capture this copy.
  const QueueItem q = singer;
  QAction* start = menu.addAction(QStringLiteral("Singing Now"));
  start->setToolTip(QStringLiteral("Moves this singer to Now Singing (what dragging the song into your DJ software does)"));
  connect(start, &QAction::triggered, m, [m, q] { m->queueStart(q); });
  if (QueueRow::isWalkUp(q)) {
    // The part after the tab is only displayed, in the menu's shortcut column; the key itself
    // works through onReturn in applyList().
    QAction* rename = menu.addAction(QStringLiteral("Rename…\tReturn"));
    connect(rename, &QAction::triggered, m, [m, q] { m->renameSinger(q); });
  }
  QAction* bumpItem = menu.addAction(QStringLiteral("Bump to #1"));
  bumpItem->setEnabled(q.pos >= 2);
  bumpItem->setToolTip(QStringLiteral("Moves this singer to the top: next in line. Their phone shows they're up next"));
  connect(bumpItem, &QAction::triggered, this, [this, q] { bump(q); });
  menu.addSeparator();
  card_->fillMenu(menu);
}

// Rebuilds, for use outside the row callbacks, the option a row is laid out with. The font and
// insets must match what the list passes to those callbacks, or removeRect() drifts away from the
// painted button. A 300 by 60 row at 0,0 gives a rectangle at 4,4 of 292 by 52.
QStyleOptionViewItem QueueView::contentOption(int row) const {
  QStyleOptionViewItem o;
  o.font = list_->font();
  o.fontMetrics = QFontMetrics(o.font);
  o.palette = list_->palette();
  o.rect = list_->rowRect(row).adjusted(kRowInset, kRowPadding, -kRowInset, -kRowPadding);
  return o;
}

QRect QueueView::removeRect(int row) const {
  const QList<QueueItem>& items = model_.queue().waiting;
  // The model's queue can change before the list is reapplied, so the row is checked against both
  // counts. A row outside either gives an empty rectangle, which contains no point.
  if (row < 0 || row >= items.size() || row >= list_->rowCount()) return {};
  return QueueRow::layout(items[row], contentOption(row)).remove;
}

bool QueueView::rowMouse(QMouseEvent* e, const QStyleOptionViewItem& o, const QueueItem& q) {
  const bool onRemove = QueueRow::layout(q, o).remove.contains(e->position().toPoint());
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick double click arrives as its own event type; handled as a press,
    // it can still be followed by a valid release.
    case QEvent::MouseButtonDblClick:
      if (!onRemove || e->button() != Qt::LeftButton) return false;
      pressId_ = q.id;
      list_->viewport()->update();
      return true;
    case QEvent::MouseButtonRelease: {
      // Ids start at 1 here in effect: 0 means that no press began on a remove button, so the
      // release is left to the list.
      if (pressId_ == 0) return false;
      const qint64 was = pressId_;
      pressId_ = 0;
      list_->viewport()->update();
      // Press and release must both be on the button of the same singer. Ids are compared, not
      // rows: pressing on id 7 and releasing over id 9 clears the press and removes nobody, even
      // if the queue moved under the pointer.
      if (onRemove && was == q.id) model_.queueRemove(q);
      return true;
    }
    case QEvent::MouseMove: {
      const qint64 hover = onRemove ? q.id : 0;
      if (hover != hoverId_) {
        hoverId_ = hover;
        list_->viewport()->update();
      }
      // Hovering only changes the highlight; the move is still left to the list.
      return false;
    }
    default: break;
  }
  return false;
}

bool QueueView::eventFilter(QObject* watched, QEvent* e) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, e);
  // No move event follows once the pointer is outside the viewport, so the highlight would
  // otherwise stay on.
  if (e->type() == QEvent::Leave && hoverId_ != 0) {
    hoverId_ = 0;
    list_->viewport()->update();
  } else if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex idx = list_->indexAt(help->pos());
    // The event position, indexAt() and removeRect() all use viewport coordinates, so no mapping
    // is needed.
    if (idx.isValid() && removeRect(idx.row()).contains(help->pos()))
      QToolTip::showText(help->globalPos(), QueueRow::removeTooltip(), list_->viewport());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}
