// The list of the main window's three tabs (requests, rotation, search
// results): a one-column list over a record list whose rows are drawn by the
// tab, with a selection that follows the record's identifier, the Return key,
// dragging rows out to other software, dropping between rows with a gap where
// the drop will land, and folding a drop-down window away while a row is
// dragged out of it.
//
// A tab keeps one ListTable and hands it a fresh ListTableConfig whenever
// what it shows changes (the list's signal, a timer tick):
//   ListTableConfig<RequestItem> c;
//   c.items = model.requests();
//   c.selection = model.selectedRequest();
//   c.setSelection = [&model](const std::optional<qint64>& id) { model.setSelectedRequest(id); };
//   c.refresh = tick;
//   c.row = requestRowView();
//   c.dragItem = [](const RequestItem& r) { return DragOut::item(DragPayload::request(r)); };
//   c.dragEnded = [&model](const RequestItem& r, Qt::DropAction op, QPoint at) {
//     if (DragOut::shared().droppedIntoOtherSoftware(op, at)) ...;
//   };
//   c.environment = &model;
//   table->apply(std::move(c));
#pragma once

#include <QDateTime>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <any>
#include <functional>
#include <memory>
#include <optional>

class CoreModel;
class QMenu;
class QMimeData;
class QPainter;


// How a tab draws one row. `rect` of the option is the row's content: the
// row less its 4-pixel paddings above and below and its 4-pixel side insets.
template <class T>
struct RowView {
  // The content's height at the given content width.
  std::function<int(const T&, const QStyleOptionViewItem&)> height;
  std::function<void(QPainter*, const QStyleOptionViewItem&, const T&)> paint;
  // Mouse presses, releases and moves over the row's content (its own
  // buttons); true when the row took the event. May be left empty.
  std::function<bool(QMouseEvent*, const QStyleOptionViewItem&, const T&)> mouse;
  // Fills the row's context menu. May be left empty.
  std::function<void(QMenu*, const T&)> menu;
  // The row as one line of text, for typing to select and for screen
  // readers. May be left empty.
  std::function<QString(const T&)> text;
};

// What the owner of a list passes in, every time its view is recomputed.
// T needs an `id` (qint64) and value equality.
template <class T>
struct ListTableConfig {
  QList<T> items;
  // The selected row's id, and how the list writes a new one back.
  std::optional<qint64> selection;
  std::function<void(const std::optional<qint64>&)> setSelection;
  // A change of this value rebuilds every row even when items are equal.
  QDateTime refresh;
  RowView<T> row;
  // The drag data for a row (owned by the caller); nothing: not dragged.
  std::function<QMimeData*(const T&)> dragItem;
  // Called once when a row's drag ends, however it ends: the record, the
  // drag's result and the global point where it ended.
  std::function<void(const T&, Qt::DropAction, QPoint)> dragEnded;
  // Accepted drop formats; empty: the list takes no drops.
  QStringList dropTypes = {};
  // Carries out an accepted drop before row `row` (0 to the row count).
  std::function<bool(int row, const QMimeData*)> drop = [](int, const QMimeData*) { return false; };
  std::function<void(const T&)> onReturn = [](const T&) {};
  CoreModel* environment = nullptr;
};

class ListTable : public QListView {
  Q_OBJECT
 public:
  explicit ListTable(QWidget* parent = nullptr);
  ~ListTable() override;

  // Takes the latest value. Rows are rebuilt only when the items differ by
  // value or refresh changed; the selection is brought in line every time.
  template <class T>
  void apply(ListTableConfig<T> config);

  int rowCount() const;
  // Where a drop at a point of the viewport would land: insert before this
  // row (0 to the row count).
  int landingRow(QPoint viewportPos) const;
  // The row before which a gap is open during a drag over the list; -1: none.
  int gapRow() const { return gapRow_; }
  int gapHeight() const { return gapHeight_; }
  // Rows and the gap as drawn: the row's full rectangle in the viewport.
  QRect rowRect(int row) const;

  // Starts watching the pointer for a drag out of `window`: after it stayed
  // outside the window for 1.2 s the window is folded away (a window whose
  // class name contains "Popover" is closed, any other hidden). The main
  // window is never folded. A row drag starts this by itself.
  void watchDrag(QWidget* window);
  bool watching() const { return fold_ != nullptr; }

  // The delegate's and the model's view of the rows.
  struct Rows;

 protected:
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  template <class T>
  struct TypedRows;
  class ItemModel;
  class Delegate;
  friend class Delegate;

  void take(std::unique_ptr<Rows> rows, bool reload);
  void followSelection();
  void tableSelectionChanged();
  void pressedReturn();
  bool acceptsDrop(const QMimeData* data) const;
  void setGap(int row, int height);
  bool rowMouse(QMouseEvent* e);
  void stopFold();

  std::unique_ptr<Rows> rows_;
  ItemModel* model_ = nullptr;
  Delegate* delegate_ = nullptr;
  bool settingSelection_ = false;
  bool dropTypesRegistered_ = false;
  std::any dragged_;
  int draggedRow_ = -1;
  bool movedWithin_ = false;
  int gapRow_ = -1;
  int gapHeight_ = 0;
  QPointer<QTimer> fold_;
};

// ---- the type-erased rows

struct ListTable::Rows {
  virtual ~Rows() = default;
  virtual int count() const = 0;
  virtual qint64 idAt(int row) const = 0;
  virtual std::any recordAt(int row) const = 0;
  virtual QString text(int row) const = 0;
  virtual std::optional<qint64> selection() const = 0;
  virtual void setSelection(const std::optional<qint64>& id) const = 0;
  virtual int height(int row, const QStyleOptionViewItem& option) const = 0;
  virtual void paint(int row, QPainter* p, const QStyleOptionViewItem& option) const = 0;
  virtual bool mouse(int row, QMouseEvent* e, const QStyleOptionViewItem& option) const = 0;
  virtual bool hasMenu() const = 0;
  virtual void menu(int row, QMenu* menu) const = 0;
  virtual QMimeData* dragItem(int row) const = 0;
  virtual void dragEnded(const std::any& record, Qt::DropAction op, QPoint at) const = 0;
  virtual const QStringList& dropTypes() const = 0;
  virtual bool drop(int row, const QMimeData* data) const = 0;
  virtual void onReturn(int row) const = 0;
  virtual CoreModel* environment() const = 0;
};

template <class T>
struct ListTable::TypedRows final : ListTable::Rows {
  ListTableConfig<T> c;
  explicit TypedRows(ListTableConfig<T> config) : c(std::move(config)) {}

  int count() const override { return static_cast<int>(c.items.size()); }
  qint64 idAt(int row) const override { return c.items.at(row).id; }
  std::any recordAt(int row) const override { return c.items.at(row); }
  QString text(int row) const override { return c.row.text ? c.row.text(c.items.at(row)) : QString(); }
  std::optional<qint64> selection() const override { return c.selection; }
  void setSelection(const std::optional<qint64>& id) const override {
    if (c.setSelection) c.setSelection(id);
  }
  int height(int row, const QStyleOptionViewItem& o) const override {
    return c.row.height ? c.row.height(c.items.at(row), o) : 0;
  }
  void paint(int row, QPainter* p, const QStyleOptionViewItem& o) const override {
    if (c.row.paint) c.row.paint(p, o, c.items.at(row));
  }
  bool mouse(int row, QMouseEvent* e, const QStyleOptionViewItem& o) const override {
    return c.row.mouse && c.row.mouse(e, o, c.items.at(row));
  }
  bool hasMenu() const override { return static_cast<bool>(c.row.menu); }
  void menu(int row, QMenu* m) const override { c.row.menu(m, c.items.at(row)); }
  QMimeData* dragItem(int row) const override { return c.dragItem ? c.dragItem(c.items.at(row)) : nullptr; }
  void dragEnded(const std::any& record, Qt::DropAction op, QPoint at) const override {
    if (const T* r = std::any_cast<T>(&record); r && c.dragEnded) c.dragEnded(*r, op, at);
  }
  const QStringList& dropTypes() const override { return c.dropTypes; }
  bool drop(int row, const QMimeData* data) const override { return c.drop && c.drop(row, data); }
  void onReturn(int row) const override {
    if (c.onReturn) c.onReturn(c.items.at(row));
  }
  CoreModel* environment() const override { return c.environment; }
};

template <class T>
void ListTable::apply(ListTableConfig<T> config) {
  const auto* old = dynamic_cast<const TypedRows<T>*>(rows_.get());
  const bool reload = !old || old->c.items != config.items || old->c.refresh != config.refresh;
  take(std::make_unique<TypedRows<T>>(std::move(config)), reload);
}
