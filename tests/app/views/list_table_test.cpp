/*
 * Tests the list widget inside one process, with synthetic mouse, key and drag events. A harness
 * plays the owner: it keeps items, selection and refresh time in fields, hands them to the table
 * as one configuration through apply, and records what the table calls back. Tests change a field,
 * call apply again and compare rows, selection and records. Row positions hold only after a layout
 * pass, so layout has to run before coordinates are used on changed rows. The later tests move the
 * real pointer and wait for a drop-down window to fold during a drag.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <vector>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "views/list_table.h"

namespace {

// Fields not set here keep their defaults, so two requests built from the same arguments compare
// as equal items.
RequestItem request(qint64 id, const QString& name, const QString& title) {
  RequestItem r;
  r.id = id;
  r.kind = QStringLiteral("song");
  r.name = name;
  r.title = title;
  r.artist = QStringLiteral("The Band");
  return r;
}

// Draws the headline in bold on the first line, with the name and the identifier on the second.
// The height is two lines of the current font plus 2 pixels: with a 17-pixel font, 36.
RowView<RequestItem> requestRow() {
  RowView<RequestItem> v;
  v.height = [](const RequestItem&, const QStyleOptionViewItem& o) { return o.fontMetrics.height() * 2 + 2; };
  v.paint = [](QPainter* p, const QStyleOptionViewItem& o, const RequestItem& r) {
    const bool selected = o.state & QStyle::State_Selected;
    p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont bold = o.font;
    bold.setBold(true);
    p->setFont(bold);
    p->drawText(o.rect, Qt::AlignLeft | Qt::AlignTop, r.headline());
    p->setFont(o.font);
    p->drawText(o.rect, Qt::AlignLeft | Qt::AlignBottom, r.name);
    p->drawText(o.rect, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("%1 min").arg(r.id));
  };
  // Starts with the name, which is why typing "Ca" in a test below reaches Cat; a text starting
  // with the headline would not match.
  v.text = [](const RequestItem& r) { return r.name + QStringLiteral(", ") + r.headline(); };
  return v;
}

// A list of requests as a tab would drive it, recording what the list calls.
struct Harness {
  // The order of the members matters. The model takes its folder from dir, and the table holds a
  // pointer to the model, so the table has to come after both and be destroyed before them.
  QTemporaryDir dir;
  FakeCore fake;
  CoreModel model{FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path()}, dir.path()};
  ListTable table;
  QList<RequestItem> items = {request(1, QStringLiteral("Ann"), QStringLiteral("First Song")),
                              request(2, QStringLiteral("Bob"), QStringLiteral("Second Song")),
                              request(3, QStringLiteral("Cat"), QStringLiteral("Third Song"))};
  std::optional<qint64> selection;
  // A fixed time, so that applying twice without touching it counts as the same refresh.
  QDateTime refresh = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
  QStringList dropTypes = {ovcRequestType(), fileUrlType()};
  bool dropAnswer = true;

  QList<std::optional<qint64>> written;
  // std::vector: comparing two empty QLists of numbers passes memcmp a null.
  std::vector<qint64> returned;
  std::vector<int> drops;

  Harness() {
    // Applied before the window is shown, so the first layout already has rows. Row rectangles can
    // be used once the constructor is done.
    apply();
    table.resize(320, 260);
    table.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    layout();
  }
  void layout() {
    // Lays the rows out now; the view would otherwise put it off until the event loop runs, and
    // rowRect could return old positions.
    table.doItemsLayout();
    apptest::spin(20);
  }
  void apply() {
    ListTableConfig<RequestItem> c;
    c.items = items;
    c.selection = selection;
    // Records the write and also stores it, as an owner would. Setting the selection field
    // directly leaves no record, so written holds only what the table reported by itself.
    c.setSelection = [this](const std::optional<qint64>& id) {
      written.append(id);
      selection = id;
    };
    c.refresh = refresh;
    c.row = requestRow();
    c.dragItem = [](const RequestItem& r) { return DragOut::item(DragPayload::request(r)); };
    c.dropTypes = dropTypes;
    // The row is recorded before the answer is given, so a refused drop can still be seen to have
    // reached the action.
    c.drop = [this](int row, const QMimeData*) {
      drops.push_back(row);
      return dropAnswer;
    };
    c.onReturn = [this](const RequestItem& r) { returned.push_back(r.id); };
    c.environment = &model;
    table.apply(std::move(c));
  }
  int selectedRow() const {
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  }
  // In viewport coordinates and for the present layout; an open gap moves the result.
  QPoint middleOf(int row) const { return table.rowRect(row).center(); }
};

std::unique_ptr<QMimeData> requestDrag(qint64 id) {
  auto data = std::make_unique<QMimeData>();
  data->setData(ovcRequestType(), QByteArray::number(id));
  return data;
}

// Sends a drag from outside the list over its viewport at a point; true
// when it was accepted, which is always as a copy.
bool dragOver(ListTable& table, QPoint at, const QMimeData* data) {
  const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
  QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(table.viewport(), &enter);
  QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
  // Proposes a move on purpose, so that finding a copy afterwards shows the list chose it.
  move.setDropAction(Qt::MoveAction);
  QCoreApplication::sendEvent(table.viewport(), &move);
  if (move.isAccepted()) {
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
  }
  return move.isAccepted();
}

// Sends the drop without an enter or move before it, so the list has to check the data again at
// the drop itself.
bool dropAt(ListTable& table, QPoint at, const QMimeData* data) {
  QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(table.viewport(), &drop);
  return drop.isAccepted();
}

QString screenshotDir() {
  const QString dir = QStringLiteral(OVC_TESTS_SOURCE_DIR "/../build/screenshots");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

TEST(ListTable, RebuildsRowsOnlyWhenItemsOrRefreshChange) {
  Harness h;
  QSignalSpy resets(h.table.model(), &QAbstractItemModel::modelReset);
  // The steps build on each other, since the harness is not reset between them: the last one swaps
  // index 0 with 3, which exists only because the step before added a fourth record.
  struct Step {
    const char* what;
    std::function<void(Harness&)> change;
    int resets;
  } steps[] = {
      {"equal items, same refresh", [](Harness&) {}, 0},
      {"equal items, a new refresh", [](Harness& x) { x.refresh = x.refresh.addSecs(60); }, 1},
      {"one field of one record", [](Harness& x) { x.items[1].message = QStringLiteral("hi"); }, 1},
      {"one record more", [](Harness& x) { x.items.append(request(4, QStringLiteral("Dan"), QStringLiteral("D"))); },
       1},
      {"records in another order", [](Harness& x) { x.items.swapItemsAt(0, 3); }, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The spy keeps counting across steps, so each one starts again from zero.
    resets.clear();
    s.change(h);
    h.apply();
    EXPECT_EQ(resets.count(), s.resets);
    EXPECT_EQ(h.table.rowCount(), h.items.size());
  }
}

TEST(ListTable, SelectionFollowsTheIdentifier) {
  Harness h;
  // This is an identifier, not a row: the record with identifier 2 sits in row 1.
  h.selection = 2;
  h.apply();
  EXPECT_EQ(h.selectedRow(), 1);
  EXPECT_TRUE(h.written.isEmpty()) << "the list's own selecting must not write back";

  // The same record elsewhere in the list keeps its selection.
  h.items.move(1, 2);
  h.apply();
  EXPECT_EQ(h.selectedRow(), 2);

  // An identifier that is not listed, or none, clears the table only.
  h.selection = 99;
  h.apply();
  EXPECT_EQ(h.selectedRow(), -1);
  h.selection = std::nullopt;
  h.apply();
  EXPECT_EQ(h.selectedRow(), -1);
  EXPECT_TRUE(h.written.isEmpty());

  // When the selected record leaves the list the table shows nothing and the
  // owner's value stays.
  h.selection = 1;
  h.apply();
  EXPECT_EQ(h.selectedRow(), 0);
  h.items.removeFirst();
  h.apply();
  EXPECT_EQ(h.selectedRow(), -1);
  // The owner still holds 1 although that record is gone. Writing back an empty value here would
  // lose a selection that could return with the record.
  EXPECT_EQ(h.selection, 1);
  EXPECT_TRUE(h.written.isEmpty());
  // The list has just lost a row, so positions must be worked out again before the clicks below.
  h.layout();

  // Clicks write the clicked row's identifier, and none for empty space.
  QTest::mouseClick(h.table.viewport(), Qt::LeftButton, Qt::NoModifier, h.middleOf(1));
  ASSERT_FALSE(h.written.isEmpty());
  EXPECT_EQ(h.written.last(), h.items[1].id);
  // Five pixels above the viewport's lower edge, which is below the two rows that are left.
  QTest::mouseClick(h.table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, h.table.viewport()->height() - 5));
  EXPECT_EQ(h.written.last(), std::nullopt);
}

TEST(ListTable, ReturnActsOnTheSelectedRow) {
  Harness h;
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool acts;
  } cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, true},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
      {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
      {"Alt+Return", Qt::Key_Return, Qt::AltModifier, false},
      {"Meta+Return", Qt::Key_Return, Qt::MetaModifier, false},
      {"Ctrl+keypad Enter", Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, false},
      {"Space", Qt::Key_Space, Qt::NoModifier, false},
  };
  h.selection = 3;
  h.apply();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.returned.clear();
    QTest::keyClick(&h.table, c.key, c.mods);
    EXPECT_EQ(h.returned, c.acts ? std::vector<qint64>{3} : std::vector<qint64>{});
  }
  // Other keys go to the standard handling: arrows and typing to select.
  QTest::keyClick(&h.table, Qt::Key_Up);
  // Up from the third row reaches the second, whose identifier is 2.
  EXPECT_EQ(h.written.last(), 2);
  apptest::spin(QApplication::keyboardInputInterval() + 100);  // a new word, not more of the Space above
  QTest::keyClicks(&h.table, QStringLiteral("Ca"));
  EXPECT_EQ(h.written.last(), 3);

  // With nothing selected Return does nothing, and does not select a row.
  h.selection = std::nullopt;
  h.apply();
  h.returned.clear();
  QTest::keyClick(&h.table, Qt::Key_Return);
  EXPECT_TRUE(h.returned.empty());
  EXPECT_EQ(h.selectedRow(), -1);
}

TEST(ListTable, DropsLandBeforeARowWithAGapOpenThere) {
  Harness h;
  const auto data = requestDrag(-7);
  // Measured with no gap open. The points below stay valid for every case because each pass closes
  // its gap and lays the rows out again.
  const QRect r1 = h.table.rowRect(1);
  struct Case {
    const char* what;
    QPoint at;
    int row;
  } cases[] = {
      {"onto the middle of a row: before it", r1.center(), 1},
      {"near a row's top edge: before it", QPoint(r1.center().x(), r1.top() + 1), 1},
      {"near a row's bottom edge: after it", QPoint(r1.center().x(), r1.bottom() - 1), 2},
      {"onto the first row", h.middleOf(0), 0},
      {"below the last row", QPoint(20, h.table.viewport()->height() - 5), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.drops.clear();
    EXPECT_EQ(h.table.landingRow(c.at), c.row);
    ASSERT_TRUE(dragOver(h.table, c.at, data.get()));
    EXPECT_EQ(h.table.gapRow(), c.row);
    EXPECT_GT(h.table.gapHeight(), 0);
    h.layout();
    // The gap pushes the rows at and after it down; it holds still while
    // the pointer stays.
    if (c.row < h.table.rowCount()) {
      // The gap is part of the height of the row it stands above, so the comparison needs a row
      // without one: row 0, or row 1 when the gap is at row 0. Landing at the end has no such row
      // and is skipped.
      const int plain = h.table.rowRect(c.row == 0 ? 1 : 0).height();
      EXPECT_EQ(h.table.rowRect(c.row).height(), plain + h.table.gapHeight());
    }
    EXPECT_EQ(h.table.landingRow(c.at), c.row);
    // The flag is shared by the whole program and stays set after a drop, so it is lowered first
    // to show that this drop raised it.
    DragOut::shared().droppedInside = false;
    EXPECT_TRUE(dropAt(h.table, c.at, data.get()));
    EXPECT_EQ(h.drops, std::vector<int>{c.row});
    EXPECT_TRUE(DragOut::shared().droppedInside);
    EXPECT_EQ(h.table.gapRow(), -1) << "the gap closes on the drop";
    h.layout();
  }

  // Leaving the list closes the gap.
  ASSERT_TRUE(dragOver(h.table, h.middleOf(0), data.get()));
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(h.table.viewport(), &leave);
  EXPECT_EQ(h.table.gapRow(), -1);
}

TEST(ListTable, RefusedDropsAndTheInsideFlag) {
  Harness h;
  // A drop the list's action refuses still counts as taken by the program.
  h.dropAnswer = false;
  h.apply();
  const auto data = requestDrag(5);
  DragOut::shared().droppedInside = false;
  ASSERT_TRUE(dragOver(h.table, h.middleOf(0), data.get()));
  // The event is left unaccepted, yet the action was asked and the flag is raised: a refusal
  // inside the program must not look like a drop into other software.
  EXPECT_FALSE(dropAt(h.table, h.middleOf(0), data.get()));
  EXPECT_EQ(h.drops, std::vector<int>{0});
  EXPECT_TRUE(DragOut::shared().droppedInside);

  // Data of none of the list's types is refused before the action is asked.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  DragOut::shared().droppedInside = false;
  h.drops.clear();
  EXPECT_FALSE(dragOver(h.table, h.middleOf(0), &text));
  EXPECT_EQ(h.table.gapRow(), -1);
  EXPECT_FALSE(dropAt(h.table, h.middleOf(0), &text));
  EXPECT_TRUE(h.drops.empty());
  EXPECT_FALSE(DragOut::shared().droppedInside);

  // A list given no drop types takes nothing.
  ListTable fresh;
  // The same widget class takes another record type here; the type belongs to the configuration,
  // not to the table.
  ListTableConfig<SongItem> songs;
  songs.items = {SongItem{}};
  fresh.apply(songs);
  EXPECT_FALSE(fresh.acceptDrops());
  EXPECT_FALSE(fresh.viewport()->acceptDrops());
  EXPECT_FALSE(dropAt(fresh, QPoint(5, 5), data.get()));
}

TEST(ListTable, ARowMayTakeMouseClicksForItsOwnButtons) {
  Harness h;
  // The right half of each row is a button of that row.
  std::vector<qint64> pressed;
  // Replaces the harness's whole configuration, so this list has no drag or drop actions, and its
  // selection is recorded but not stored.
  ListTableConfig<RequestItem> c;
  c.items = h.items;
  c.setSelection = [&h](const std::optional<qint64>& id) { h.written.append(id); };
  c.row = requestRow();
  c.row.mouse = [&pressed](QMouseEvent* e, const QStyleOptionViewItem& o, const RequestItem& r) {
    // False hands the event on to the list, which then selects the row; true keeps it from the
    // list. Only the press is recorded, so one click on the button gives one entry.
    if (e->position().x() < o.rect.center().x()) return false;
    if (e->type() == QEvent::MouseButtonPress) pressed.push_back(r.id);
    return true;
  };
  h.table.apply(c);
  const QRect row1 = h.table.rowRect(1);
  QTest::mouseClick(h.table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row1.right() - 10, row1.center().y()));
  EXPECT_EQ(pressed, std::vector<qint64>{2});
  EXPECT_TRUE(h.written.isEmpty()) << "a row's button acts on its row and leaves the selection";
  QTest::mouseClick(h.table.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row1.left() + 10, row1.center().y()));
  EXPECT_EQ(pressed.size(), 1u);
  ASSERT_FALSE(h.written.isEmpty());
  EXPECT_EQ(h.written.last(), 2);
}

namespace {

// A drop-down window as the badge's pop-over is one: its class name says so.
class BadgePopover : public QWidget {
  Q_OBJECT
 public:
  BadgePopover() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {}
  int closes = 0;
  // Counts close events, which hiding a window does not send. That lets a test tell a closed
  // pop-over from one that was merely hidden.
  void closeEvent(QCloseEvent* e) override {
    ++closes;
    QWidget::closeEvent(e);
  }
};

// Two windows side by side: the main one covers x from 0 to 399, the drop-down 500 to 699. The
// pointer at (600, 100) is therefore inside the drop-down and outside the main window, and at
// (100, 100) the other way round.
struct Windows {
  QTemporaryDir dir;
  FakeCore fake;
  CoreModel model{FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path()}, dir.path()};
  QWidget main;
  QWidget dropdown{nullptr, Qt::Tool | Qt::FramelessWindowHint};
  Windows() {
    main.setGeometry(0, 0, 400, 300);
    dropdown.setGeometry(500, 0, 200, 200);
    // Tells the model which window is the main one; a list reaches the model through its
    // configuration and must not fold that window.
    model.setMainWindow(&main);
    main.show();
    dropdown.show();
  }
  ListTable* listIn(QWidget* window) {
    // Owned by the window it is put in, which is destroyed before the model the list points to.
    auto* table = new ListTable(window);
    ListTableConfig<RequestItem> c;
    c.environment = &model;
    table->apply(c);
    return table;
  }
};

}  // namespace

TEST(ListTable, FoldsADropDownAfterThePointerStayedOutside) {
  Windows w;
  ListTable* list = w.listIn(&w.dropdown);
  QCursor::setPos(600, 100);  // inside
  // Starts the watch directly, without a drag, so only the position of the pointer decides what
  // happens.
  list->watchDrag(&w.dropdown);
  ASSERT_TRUE(list->watching());
  apptest::spin(300);
  EXPECT_TRUE(w.dropdown.isVisible()) << "inside, nothing folds";

  QElapsedTimer clock;
  QCursor::setPos(100, 100);
  clock.start();
  ASSERT_TRUE(apptest::waitFor([&] { return !w.dropdown.isVisible(); }, 5000));
  // Slightly under the 1.2 seconds of the fold time, to leave room for timer rounding; folding as
  // soon as the pointer leaves would fail.
  EXPECT_GE(clock.elapsed(), 1150);
  EXPECT_FALSE(list->watching());
}

TEST(ListTable, ComingBackInsideStartsTheCountAgain) {
  Windows w;
  ListTable* list = w.listIn(&w.dropdown);
  QCursor::setPos(100, 100);
  list->watchDrag(&w.dropdown);
  // Out for 0.6 s, a moment in, three times over: more than 1.2 s outside
  // in all, never at a stretch.
  QElapsedTimer out;
  out.start();
  // The longest time the pointer was really outside, since spin may take longer than the 600 ms
  // asked for.
  qint64 longest = 0;
  for (int i = 0; i < 3; ++i) {
    apptest::spin(600);
    QCursor::setPos(600, 100);
    longest = qMax(longest, out.elapsed());
    apptest::spin(250);
    QCursor::setPos(100, 100);
    out.start();
  }
  if (longest < 1100) {  // a stalled machine may have let one stretch run long
    EXPECT_TRUE(w.dropdown.isVisible());
    EXPECT_TRUE(list->watching());
  }
  // The loop leaves the pointer outside, so a stretch without a break must still fold the window.
  ASSERT_TRUE(apptest::waitFor([&] { return !w.dropdown.isVisible(); }, 5000));
}

TEST(ListTable, TheMainWindowNeverFolds) {
  Windows w;
  ListTable* list = w.listIn(&w.main);
  QCursor::setPos(600, 100);
  list->watchDrag(&w.main);
  EXPECT_FALSE(list->watching());
  // Longer than the fold time, with the pointer outside all along.
  apptest::spin(1600);
  EXPECT_TRUE(w.main.isVisible());
}

TEST(ListTable, APopoverIsClosedAndTheTimerOutlivesTheList) {
  Windows w;
  BadgePopover popover;
  popover.setGeometry(500, 300, 200, 200);
  popover.show();
  ListTable* list = w.listIn(&popover);
  QCursor::setPos(100, 100);
  list->watchDrag(&popover);
  // Deleted while the count is running: the timer must neither belong to the list nor use it
  // afterwards.
  delete list;
  ASSERT_TRUE(apptest::waitFor([&] { return !popover.isVisible(); }, 5000));
  // Closed exactly once, and not just hidden.
  EXPECT_EQ(popover.closes, 1);
  // The pointer is outside this window too, but only the window given to watchDrag may fold.
  EXPECT_TRUE(w.dropdown.isVisible());
}

TEST(ListTable, Screenshots) {
  Harness h;
  QWidget frame;
  frame.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 8, 0, 8);
  // The frame becomes the table's parent for the pictures only; the table itself remains a member
  // of the harness.
  h.table.setParent(&frame);
  layout->addWidget(&h.table);
  h.items.append(request(-4, QStringLiteral("Walk-Up"), QStringLiteral("A Rather Long Title That Needs Room")));
  h.selection = 2;
  h.apply();
  frame.resize(340, 280);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  h.layout();
  ASSERT_TRUE(frame.grab().save(screenshotDir() + QStringLiteral("/list_table_rows.png")));

  const auto data = requestDrag(9);
  // No drop follows, so the gap above row 2 is still open when the second picture is taken.
  ASSERT_TRUE(dragOver(h.table, h.middleOf(2), data.get()));
  h.layout();
  ASSERT_TRUE(frame.grab().save(screenshotDir() + QStringLiteral("/list_table_gap.png")));
  // The gap's space is above the row it lands before, and the rows keep
  // their order and do not overlap.
  for (int r = 1; r < h.table.rowCount(); ++r)
    EXPECT_GT(h.table.rowRect(r).top(), h.table.rowRect(r - 1).bottom());
  // The frame is declared after the harness and so is destroyed first, along with its children.
  // The table has to leave it before that, or it would be deleted as a child although it is a
  // member.
  h.table.setParent(nullptr);  // the harness owns it
}

#include "list_table_test.moc"
