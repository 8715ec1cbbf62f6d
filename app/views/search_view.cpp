/*
 * Runs the song search: a text field, a kind filter, the list of results with an empty state, and
 * a line with the count. Text and kind are written to the model, which does the search and reports
 * back by signals that lead to refresh(). Typing waits for a pause through a one-shot timer, while
 * a change of kind searches at once. The timer belongs to the model, so a search already waiting
 * survives the view. The selected result is kept in the view, not in the model.
 */
#include "views/search_view.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "platform/file_manager_dbus.h"
#include "views/empty_state.h"
#include "views/list_table.h"
#include "views/song_row.h"
#include "views/tab_symbols.h"
#include "views/view_style.h"

namespace {

constexpr int kSymbolPx = 14;
constexpr int kRowPadding = 4;
constexpr int kRowInset = 4;

// The rounded, lightly filled ground of the search field.
class FieldGroup : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(path, ViewStyle::withAlpha(ViewStyle::primary(palette()), 0.07));
  }
};

// Shows the kind's name over a result's kind symbol.
class KindTips : public QObject {
 public:
  // The list is the parent and so deletes this filter with itself; nobody else keeps a pointer to
  // it.
  KindTips(ListTable* list, CoreModel& model) : QObject(list), list_(list), model_(model) {
    list->viewport()->installEventFilter(this);
  }
  // Lays the hovered row out again to find its kind symbol, using the same insets as the painted
  // rows. Tooltip events are consumed even away from a symbol, where an open tip is hidden. Other
  // events pass through.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex idx = list_->indexAt(help->pos());
    const QList<SongItem>& items = model_.searchResults();
    if (idx.isValid() && idx.row() < items.size()) {
      QStyleOptionViewItem o;
      o.font = list_->font();
      o.rect = list_->rowRect(idx.row()).adjusted(kRowInset, kRowPadding, -kRowInset, -kRowPadding);
      const SongItem& s = items[idx.row()];
      if (SongRow::layout(s, o).kind.contains(help->pos())) {
        QToolTip::showText(help->globalPos(), SongRow::kindName(s.ftype), list_->viewport());
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }

 private:
  ListTable* list_;
  CoreModel& model_;
};

}  // namespace

SearchView::SearchView(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(14, 0, 14, 8);
  searchRow->setSpacing(8);
  group_ = new FieldGroup(this);
  auto* groupRow = new QHBoxLayout(group_);
  groupRow->setContentsMargins(8, 5, 8, 5);
  groupRow->setSpacing(6);
  magnifier_ = new QLabel(group_);
  field_ = new QLineEdit(group_);
  field_->setObjectName(QStringLiteral("searchField"));
  field_->setFrame(false);
  field_->setPlaceholderText(QStringLiteral("Search your songs"));
  field_->setText(model_.searchText());
  clear_ = new QToolButton(group_);
  clear_->setObjectName(QStringLiteral("clearSearch"));
  clear_->setAutoRaise(true);
  clear_->setToolTip(QStringLiteral("Clear"));
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setCursor(Qt::ArrowCursor);
  groupRow->addWidget(magnifier_);
  groupRow->addWidget(field_, 1);
  groupRow->addWidget(clear_);
  searchRow->addWidget(group_, 1, Qt::AlignVCenter);
  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("searchKind"));
  // Each entry's data equals its position. setCurrentIndex() relies on that when given the model's
  // type, while kindChosen() reads the data, so a new order here would break the first.
  kind_->addItem(QStringLiteral("All"), 0);
  kind_->addItem(QStringLiteral("Music"), 1);
  kind_->addItem(QStringLiteral("Karaoke"), 2);
  kind_->addItem(QStringLiteral("Video"), 3);
  kind_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A type outside the list is held to its ends, so 7 would show as the last entry instead of an
  // empty box.
  kind_->setCurrentIndex(qBound(0, model_.searchType(), 3));
  searchRow->addWidget(kind_, 0, Qt::AlignVCenter);
  column->addLayout(searchRow);

  body_ = new QStackedWidget(this);
  list_ = new ListTable(body_);
  list_->setObjectName(QStringLiteral("searchResults"));
  new KindTips(list_, model_);
  empty_ = new EmptyState(QStringLiteral("magnifyingglass"), QString(), QString(), body_);
  empty_->setObjectName(QStringLiteral("searchEmpty"));
  body_->addWidget(list_);
  body_->addWidget(empty_);
  column->addWidget(body_, 1);
  column->addWidget(new Divider(this));
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("searchCount"));
  count_->setContentsMargins(14, 6, 14, 6);
  count_->setTextFormat(Qt::PlainText);
  column->addWidget(count_);

  // textEdited comes from the user's typing and not from setText() or clear(). Text coming from
  // the model therefore starts no new search, and the clear button has to call edited() itself.
  connect(field_, &QLineEdit::textEdited, this, &SearchView::edited);
  connect(clear_, &QToolButton::clicked, this, [this] {
    field_->clear();
    edited(QString());
  });
  // activated comes only from a choice by the user, so setting the index from the model does not
  // search again.
  connect(kind_, &QComboBox::activated, this, &SearchView::kindChosen);
  connect(&model_, &CoreModel::searchTextChanged, this, [this] {
    // setText() moves the cursor to the end, which would disturb typing in the middle of the text,
    // so equal text is left alone.
    if (field_->text() != model_.searchText()) field_->setText(model_.searchText());
    refresh();
  });
  connect(&model_, &CoreModel::searchTypeChanged, this, [this] {
    const QSignalBlocker quiet(kind_);
    kind_->setCurrentIndex(qBound(0, model_.searchType(), 3));
  });
  connect(&model_, &CoreModel::searchResultsChanged, this, &SearchView::refresh);
  connect(&model_, &CoreModel::searchCountChanged, this, &SearchView::refresh);
  connect(&model_, &CoreModel::focusSearchChanged, this, [this] { field_->setFocus(Qt::ShortcutFocusReason); });
  restyle();
  refresh();
}

// The timer is a child of the model and would otherwise stay until the model goes. Its callback
// uses only the model and the timer itself, so it can fire after the view is gone.
SearchView::~SearchView() {
  // A delayed search still runs; an idle timer goes with the view.
  if (debounce_ && !debounce_->isActive()) delete debounce_.data();
}

bool SearchView::showsList() const { return body_->currentWidget() == list_; }

bool SearchView::searchPending() const { return debounce_ && debounce_->isActive(); }

// The symbols are drawn in a colour taken from the palette, so they have to be made again when it
// changes. The palettes are set on the child widgets, not on this one, so changeEvent() is not set
// off again from here.
void SearchView::restyle() {
  const QColor dim = ViewStyle::secondary(palette());
  magnifier_->setPixmap(TabSymbols::pixmap(QStringLiteral("magnifyingglass"), dim, kSymbolPx, devicePixelRatioF()));
  clear_->setIcon(TabSymbols::icon(QStringLiteral("xmark.circle.fill"), dim, kSymbolPx));
  clear_->setIconSize(QSize(kSymbolPx, kSymbolPx));
  QPalette fieldPalette = field_->palette();
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(fieldPalette);
  count_->setFont(ViewStyle::caption(font()));
  QPalette countPalette = count_->palette();
  countPalette.setColor(QPalette::WindowText, dim);
  count_->setPalette(countPalette);
}

void SearchView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) restyle();
}

// Focus goes to the field each time the view is shown, so typing can start without a click.
void SearchView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  field_->setFocus(Qt::OtherFocusReason);
}

// The model gets the text at once; only the search is delayed. Typing "a" and then "ab" before the
// delay has passed stops the first timer, and one search runs, for "ab".
void SearchView::edited(const QString& text) {
  model_.setSearchText(text);
  clear_->setVisible(!text.isEmpty());
  // Only the last of a burst of changes searches, once the typing pauses.
  if (debounce_) {
    debounce_->stop();
    debounce_->deleteLater();
  }
  // A child of the model rather than of the view, so that closing the view does not cancel a
  // waiting search.
  auto* timer = new QTimer(&model_);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(kDelayMs);
  CoreModel* m = &model_;
  // Captures the model and the timer but not this, since the view may be gone by the time it
  // fires. The timer deletes itself, as it is used once.
  connect(timer, &QTimer::timeout, m, [m, timer] {
    timer->deleteLater();
    m->runSearch();
  });
  debounce_ = timer;
  timer->start();
}

void SearchView::kindChosen(int index) {
  const int type = kind_->itemData(index).toInt();
  // Choosing the kind already set also sends activated; without this check it would repeat the
  // same search.
  if (type == model_.searchType()) return;
  model_.setSearchType(type);
  // At once, and a delayed search for the text still runs as well.
  model_.runSearch();
}

// The empty state is worded by the model's text: a hint while nothing is searched for, and
// "Nothing found" when there is a text without results. Its texts are set only when that page is
// about to show.
void SearchView::refresh() {
  clear_->setVisible(!field_->text().isEmpty());
  const bool any = !model_.searchResults().isEmpty();
  if (!any) {
    if (model_.searchText().isEmpty())
      empty_->setTexts(QStringLiteral("Search your songs"), QStringLiteral("Artist, title or disc ID."));
    else
      empty_->setTexts(QStringLiteral("Nothing found"), QStringLiteral("Try fewer or other words."));
  }
  body_->setCurrentWidget(any ? static_cast<QWidget*>(list_) : empty_);
  count_->setText(model_.searchCount());
  applyList();
}

void SearchView::applyList() {
  ListTableConfig<SongItem> c;
  c.items = model_.searchResults();
  c.selection = selected_;
  // The choice is written back here, so that the next applyList() hands the same selection over
  // again.
  c.setSelection = [this](const std::optional<qint64>& id) { selected_ = id; };
  // The rows show nothing that ages.
  c.refresh = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
  // A row's height depends only on the font and on whether it has a disc
  // ID: worked out once for each, not for each of up to 500 rows.
  struct Heights {
    QFont font;
    int plain = -1;
    int withDisc = -1;
  };
  // The measured heights are held through a shared pointer, so copies of the callback use the same
  // values. Each applyList() starts with a new, unmeasured set.
  c.row.height = [heights = std::make_shared<Heights>()](const SongItem& s, const QStyleOptionViewItem& o) {
    // A new font makes both heights wrong, so both go back to -1, which means not measured yet.
    if (heights->font != o.font) *heights = Heights{o.font};
    // A reference, so that the height measured below is stored in the slot for this sort of row.
    int& h = s.discid.isEmpty() ? heights->plain : heights->withDisc;
    if (h < 0) h = SongRow::layout(s, o).height;
    return h;
  };
  c.row.paint = [](QPainter* p, const QStyleOptionViewItem& o, const SongItem& s) { SongRow::paint(p, o, s); };
  c.row.menu = [this](QMenu* menu, const SongItem& s) { fillMenu(*menu, s); };
  c.row.text = [](const SongItem& s) { return s.display(); };
  c.dragItem = [](const SongItem& s) { return DragOut::item(DragPayload::song(s)); };
  // Dragging a result out takes nothing off the list, so there is nothing to do at the end.
  c.dragEnded = [](const SongItem&, Qt::DropAction, QPoint) {};
  c.environment = &model_;
  list_->apply(std::move(c));
}

// Takes ownership of the given object and lets go of the previous one, unless it is the same
// object. After a null, fileManager() makes its own at the next use.
void SearchView::setFileManager(FileManagerDBus* files) {
  if (files_ && files_ != files) files_->deleteLater();
  files_ = files;
  if (files_) files_->setParent(this);
}

// Made at first use, so the session bus is not asked for until a file is to be shown.
FileManagerDBus* SearchView::fileManager() {
  if (!files_) files_ = new FileManagerDBus(QDBusConnection::sessionBus(), this);
  return files_;
}

void SearchView::fillMenu(QMenu& menu, const SongItem& song) {
  // The actions hold this copy of the path, as the song is only a reference and may be gone when
  // one is triggered.
  const QString path = song.path;
  QAction* show = menu.addAction(QStringLiteral("Show in Files"));
  // Looked at each time the menu opens.
  show->setEnabled(!path.isEmpty() && QFileInfo::exists(path));
  connect(show, &QAction::triggered, this, [this, path] { fileManager()->showItem(path); });
  QAction* copy = menu.addAction(QStringLiteral("Copy File Path"));
  connect(copy, &QAction::triggered, this, [path] {
    // The path replaces whatever the clipboard held.
    auto* data = new QMimeData;
    data->setText(path);
    QGuiApplication::clipboard()->setMimeData(data);
  });
}
