#include "views/list_table.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "model/core_model.h"
#include "model/drag_out.h"

namespace {
constexpr int kPadding = 4;  // above and below each row's content
constexpr int kInset = 4;    // left and right of each row's content
constexpr int kFoldTickMs = 100;
constexpr qint64 kFoldAfterMs = 1200;
}  // namespace

// ---- model: one item per record; the rows draw themselves

class ListTable::ItemModel : public QAbstractListModel {
 public:
  explicit ItemModel(ListTable* table) : QAbstractListModel(table), table_(table) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !table_->rows_ ? 0 : table_->rows_->count();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!table_->rows_ || index.row() >= table_->rows_->count()) return {};
    if (role == Qt::UserRole) return table_->rows_->idAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return table_->rows_->text(index.row());
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  }
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  ListTable* table_;
};

// ---- delegate: the row's paddings, insets and the drop gap around the
// tab's own drawing

class ListTable::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(ListTable* table) : QStyledItemDelegate(table), table_(table) {}

  // The gap opened above a row (or below the last one) during a drag.
  int gapAbove(int row) const { return table_->gapRow_ == row ? table_->gapHeight_ : 0; }
  int gapBelow(int row) const {
    const int n = table_->rowCount();
    return table_->gapRow_ == n && row == n - 1 ? table_->gapHeight_ : 0;
  }

  QStyleOptionViewItem contentOption(const QStyleOptionViewItem& option, int row) const {
    QStyleOptionViewItem o = option;
    o.rect = option.rect.adjusted(kInset, kPadding + gapAbove(row), -kInset, -kPadding - gapBelow(row));
    return o;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    if (!table_->rows_ || row >= table_->rows_->count()) return {};
    QStyleOptionViewItem o = option;
    const int width = table_->viewport()->width() - 2 * table_->spacing();
    o.rect = QRect(0, 0, qMax(0, width - 2 * kInset), 0);
    const int content = table_->rows_->height(row, o);
    return {width, content + 2 * kPadding + gapAbove(row) + gapBelow(row)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    if (!table_->rows_ || row >= table_->rows_->count()) return;
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    o.rect = option.rect.adjusted(0, gapAbove(row), 0, -gapBelow(row));
    o.state &= ~QStyle::State_HasFocus;
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // The row's own background and the standard selection highlight.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, w);
    p->save();
    table_->rows_->paint(row, p, contentOption(option, row));
    p->restore();
  }

 private:
  ListTable* table_;
};

// ---- the table

ListTable::ListTable(QWidget* parent) : QListView(parent) {
  model_ = new ItemModel(this);
  delegate_ = new Delegate(this);
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSpacing(1);  // 2 pixels between rows
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setDragEnabled(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragOnly);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
  viewport()->setAutoFillBackground(false);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListTable::tableSelectionChanged);
}

ListTable::~ListTable() {
  // A running fold timer belongs to its window and goes on without us.
}

int ListTable::rowCount() const { return rows_ ? rows_->count() : 0; }

void ListTable::take(std::unique_ptr<Rows> rows, bool reload) {
  if (reload) {
    model_->reset([&] { rows_ = std::move(rows); });
  } else {
    rows_ = std::move(rows);
  }
  // The drop types are taken once, from the first value.
  if (!dropTypesRegistered_) {
    dropTypesRegistered_ = true;
    if (!rows_->dropTypes().isEmpty()) {
      setAcceptDrops(true);
      viewport()->setAcceptDrops(true);
      setDragDropMode(QAbstractItemView::DragDrop);
    }
  }
  followSelection();
}

void ListTable::followSelection() {
  int target = -1;
  if (const auto id = rows_->selection()) {
    for (int i = 0; i < rows_->count(); ++i)
      if (rows_->idAt(i) == *id) {
        target = i;
        break;
      }
  }
  const QModelIndexList selected = selectionModel()->selectedRows();
  const int current = selected.isEmpty() ? -1 : selected.first().row();
  if (target == current) return;
  settingSelection_ = true;
  if (target < 0) {
    selectionModel()->clearSelection();
  } else {
    const QModelIndex idx = model_->index(target);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
  }
  settingSelection_ = false;
}

void ListTable::tableSelectionChanged() {
  if (settingSelection_ || !rows_) return;
  const QModelIndexList selected = selectionModel()->selectedRows();
  std::optional<qint64> id;
  if (!selected.isEmpty() && selected.first().row() < rows_->count()) id = rows_->idAt(selected.first().row());
  rows_->setSelection(id);
}

// ---- keys and mouse

void ListTable::keyPressEvent(QKeyEvent* e) {
  const bool returnKey = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (returnKey && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    pressedReturn();
    e->accept();
    return;
  }
  QListView::keyPressEvent(e);
}

void ListTable::pressedReturn() {
  if (!rows_) return;
  const QModelIndexList selected = selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const int row = selected.first().row();
  if (row < 0 || row >= rows_->count()) return;
  rows_->onReturn(row);
}

bool ListTable::rowMouse(QMouseEvent* e) {
  if (!rows_) return false;
  const QModelIndex idx = indexAt(e->position().toPoint());
  if (!idx.isValid() || idx.row() >= rows_->count()) return false;
  QStyleOptionViewItem o;
  initViewItemOption(&o);
  o.rect = visualRect(idx);
  return rows_->mouse(idx.row(), e, delegate_->contentOption(o, idx.row()));
}

void ListTable::mousePressEvent(QMouseEvent* e) {
  if (rowMouse(e)) return;
  QListView::mousePressEvent(e);
}

void ListTable::mouseReleaseEvent(QMouseEvent* e) {
  if (rowMouse(e)) return;
  QListView::mouseReleaseEvent(e);
}

void ListTable::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() == Qt::NoButton && rowMouse(e)) return;
  QListView::mouseMoveEvent(e);
}

void ListTable::contextMenuEvent(QContextMenuEvent* e) {
  if (!rows_ || !rows_->hasMenu()) return;
  const QModelIndex idx = indexAt(e->pos());
  if (!idx.isValid() || idx.row() >= rows_->count()) return;
  QMenu menu(this);
  rows_->menu(idx.row(), &menu);
  if (!menu.isEmpty()) menu.exec(e->globalPos());
}

// ---- dragging a row out

void ListTable::startDrag(Qt::DropActions) {
  if (!rows_) return;
  const QModelIndex idx = currentIndex();
  const int row = idx.isValid() ? idx.row() : -1;
  if (row < 0 || row >= rows_->count()) return;
  QMimeData* data = rows_->dragItem(row);
  if (!data) return;

  dragged_ = rows_->recordAt(row);
  draggedRow_ = row;
  movedWithin_ = false;
  DragOut::shared().droppedInside = false;
  watchDrag(window());

  // The row as it is drawn follows the pointer.
  const QRect rect = visualRect(idx);
  const qreal dpr = devicePixelRatioF();
  QPixmap picture(rect.size() * dpr);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setOpacity(0.85);
    QStyleOptionViewItem o;
    initViewItemOption(&o);
    o.rect = QRect(QPoint(0, 0), rect.size());
    o.state |= QStyle::State_Selected;
    delegate_->paint(&p, o, idx);
  }

  QPointer<ListTable> self(this);
  QPointer<QDrag> drag = new QDrag(this);
  drag->setMimeData(data);
  drag->setPixmap(picture);
  drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
  Qt::DropAction op = drag->exec(DragOut::outsideActions(), Qt::CopyAction);
  if (!self) return;  // the list went away during the drag
  // Move is never offered, so the platform reports a reorder within this
  // list as a copy; it is the list's own move.
  if (movedWithin_ && op != Qt::IgnoreAction) op = Qt::MoveAction;
  movedWithin_ = false;
  const QPoint end = QCursor::pos();
  // Any widget of the program that took the drop (a text field takes file
  // addresses too) makes it a drop inside the program, not into other software.
  if (drag && drag->target()) DragOut::shared().droppedInside = true;

  stopFold();
  setGap(-1, 0);
  const std::any record = std::move(dragged_);
  dragged_.reset();
  draggedRow_ = -1;
  if (record.has_value() && rows_) rows_->dragEnded(record, op, end);
}

// ---- drops on the list

bool ListTable::acceptsDrop(const QMimeData* data) const {
  if (!rows_ || !data) return false;
  for (const QString& type : rows_->dropTypes())
    if (data->hasFormat(type)) return true;
  return false;
}

QRect ListTable::rowRect(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return visualRect(model_->index(row));
}

int ListTable::landingRow(QPoint pos) const {
  const int n = rowCount();
  if (n == 0) return 0;
  const QModelIndex idx = indexAt(pos);
  if (!idx.isValid()) {
    // Between rows, or below the last one.
    for (int r = 0; r < n; ++r)
      if (pos.y() < visualRect(model_->index(r)).top()) return r;
    return n;
  }
  const int r = idx.row();
  const QRect full = visualRect(idx);
  const QRect content = full.adjusted(0, delegate_->gapAbove(r), 0, -delegate_->gapBelow(r));
  if (pos.y() < content.top()) return r;        // in the open gap above the row
  if (pos.y() > content.bottom()) return r + 1;  // in the gap below the last row
  // Near a row's top or bottom edge the drop goes above or below it; onto the
  // row itself, before it.
  const int margin = qBound(2, qRound(content.height() / 5.5), 12);
  if (content.bottom() - pos.y() < margin) return r + 1;
  return r;
}

void ListTable::setGap(int row, int height) {
  if (row == gapRow_ && (row < 0 || height == gapHeight_)) return;
  gapRow_ = row;
  gapHeight_ = row < 0 ? 0 : height;
  scheduleDelayedItemsLayout();
  viewport()->update();
}

void ListTable::dragEnterEvent(QDragEnterEvent* e) {
  if (!acceptsDrop(e->mimeData())) {
    e->ignore();
    return;
  }
  e->setDropAction(e->source() == this ? Qt::MoveAction : Qt::CopyAction);
  e->accept();
}

void ListTable::dragMoveEvent(QDragMoveEvent* e) {
  if (!acceptsDrop(e->mimeData())) {
    setGap(-1, 0);
    e->ignore();
    return;
  }
  const bool own = e->source() == this;
  // The gap is as tall as the row being moved, or as a typical row.
  int height = 0;
  if (own && draggedRow_ >= 0 && draggedRow_ < rowCount()) {
    const QRect r = rowRect(draggedRow_);
    height = r.height() - delegate_->gapAbove(draggedRow_) - delegate_->gapBelow(draggedRow_);
  } else if (rowCount() > 0) {
    height = rowRect(0).height() - delegate_->gapAbove(0) - delegate_->gapBelow(0);
  }
  if (height <= 0) height = fontMetrics().height() + 2 * kPadding;
  setGap(landingRow(e->position().toPoint()), height + 2 * spacing());

  const int margin = 16;
  const int y = e->position().toPoint().y();
  QScrollBar* bar = verticalScrollBar();
  if (y < margin) bar->setValue(bar->value() - 8);
  if (y > viewport()->height() - margin) bar->setValue(bar->value() + 8);

  // A reorder within the list is the list's own move; anything else a copy.
  e->setDropAction(own ? Qt::MoveAction : Qt::CopyAction);
  e->accept();
}

void ListTable::dragLeaveEvent(QDragLeaveEvent* e) {
  setGap(-1, 0);
  e->accept();
}

void ListTable::dropEvent(QDropEvent* e) {
  if (!acceptsDrop(e->mimeData())) {
    setGap(-1, 0);
    e->ignore();
    return;
  }
  const int row = gapRow_ >= 0 ? gapRow_ : landingRow(e->position().toPoint());
  setGap(-1, 0);
  DragOut::shared().droppedInside = true;
  const bool own = e->source() == this;
  const bool ok = rows_->drop(row, e->mimeData());
  if (ok) {
    movedWithin_ = own;
    e->setDropAction(own ? Qt::MoveAction : Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

// ---- folding a drop-down window during a drag out of it

void ListTable::stopFold() {
  if (fold_) {
    fold_->stop();
    fold_->deleteLater();
  }
  fold_ = nullptr;
}

void ListTable::watchDrag(QWidget* window) {
  stopFold();
  if (!window) return;
  CoreModel* model = rows_ ? rows_->environment() : nullptr;
  if (model && model->mainWindow() == window) return;

  // The timer belongs to the window, so it still folds it when the list is
  // gone meanwhile.
  auto* timer = new QTimer(window);
  timer->setInterval(kFoldTickMs);
  fold_ = timer;
  QPointer<QWidget> win(window);
  QPointer<ListTable> self(this);
  auto outside = std::make_shared<QElapsedTimer>();
  connect(timer, &QTimer::timeout, timer, [timer, win, self, outside] {
    if (!win) return;
    if (win->frameGeometry().contains(QCursor::pos())) {
      outside->invalidate();
      return;
    }
    if (!outside->isValid()) outside->start();
    if (outside->elapsed() < kFoldAfterMs) return;
    timer->stop();
    timer->deleteLater();
    if (self && self->fold_ == timer) self->fold_ = nullptr;
    if (QString::fromLatin1(win->metaObject()->className()).contains(QLatin1String("Popover"))) {
      win->close();
    } else {
      win->hide();
    }
  });
  timer->start();
}
