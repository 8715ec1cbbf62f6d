/*
 * Shows the model's requests in a list, or an empty state when there are none, and keeps the reply
 * bar aimed at the selected request. Model signals lead to refresh(), which picks the page, runs
 * or stops the minute timer and hands the list a new configuration through applyList(). The row
 * callbacks in that configuration lay out and paint with RequestRow, and send clicks, menu choices
 * and drops back to the model. Ages are measured against now_, which moves on with the timer, so
 * height, painting and hit tests share one moment. Hover and press state is held here by request
 * id, not by row number.
 */
#include "views/requests_view.h"

#include <QHelpEvent>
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
#include "views/reply_bar.h"
#include "views/row_pieces.h"
#include "views/view_style.h"

namespace {
// Minutes are the finest step an age shows, so a faster timer would change nothing on screen.
constexpr int kTickMs = 60 * 1000;
// The list's own paddings around each row's content.
constexpr int kRowPadding = 4;
constexpr int kRowInset = 4;
}  // namespace

RequestsView::RequestsView(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  body_ = new QStackedWidget(this);
  list_ = new ListTable(body_);
  list_->setObjectName(QStringLiteral("requestsList"));
  empty_ = new EmptyState(QStringLiteral("music.note.list"), QStringLiteral("No requests yet"),
                          QStringLiteral("Requests from your guests show up here."), body_);
  empty_->setObjectName(QStringLiteral("requestsEmpty"));
  CoreModel* m = &model_;
  // With no rows there is no position to choose, so a drop on the empty state goes in at row 0.
  empty_->acceptDrops(CoreModel::requestDropTypes(),
                      [m](const QMimeData* data) { m->dropIntoRequests(0, CoreModel::dropItems(data)); });
  body_->addWidget(list_);
  body_->addWidget(empty_);
  column->addWidget(body_, 1);
  column->addWidget(new Divider(this));
  reply_ = new ReplyBar(model_, this);
  column->addWidget(reply_);

  // Leave and tooltip events go to the viewport, not to this widget, and are picked up in
  // eventFilter().
  list_->viewport()->installEventFilter(this);
  timeline_.setInterval(kTickMs);
  connect(&timeline_, &QTimer::timeout, this, &RequestsView::tick);
  now_ = QDateTime::currentDateTimeUtc();

  connect(&model_, &CoreModel::requestsChanged, this, &RequestsView::refresh);
  // Later: the list itself writes the selection from inside its own
  // handling, and must not get its rows replaced meanwhile.
  connect(&model_, &CoreModel::selectedRequestChanged, this, &RequestsView::refresh, Qt::QueuedConnection);
  connect(&model_, &CoreModel::queueOnChanged, this, [this] {
    // The add buttons come or go: every row is built again.
    now_ = QDateTime::currentDateTimeUtc();
    refresh();
  });
  refresh();
}

bool RequestsView::showsList() const { return body_->currentWidget() == list_; }

// Moves the moment on and applies the list again, since neither the ages nor the widths they leave
// to the titles change by themselves.
void RequestsView::tick() {
  now_ = QDateTime::currentDateTimeUtc();
  applyList();
}

// Safe to call repeatedly: a running timer is left alone, so frequent changes do not keep pushing
// the next tick away. now_ is then up to a minute old, and a request that came after it has a
// negative age, which RequestRow::age() shows as "now".
void RequestsView::refresh() {
  const bool any = !model_.requests().isEmpty();
  if (any && !timeline_.isActive()) {
    // The timeline starts with the list.
    now_ = QDateTime::currentDateTimeUtc();
    timeline_.start();
  } else if (!any) {
    timeline_.stop();
  }
  body_->setCurrentWidget(any ? static_cast<QWidget*>(list_) : empty_);
  applyList();
  refreshReply();
}

// The model keeps only an id, which may belong to a request no longer in the list. That case gives
// nullopt, just like no selection, and the reply bar then has nobody to send to.
std::optional<RequestItem> RequestsView::selected() const {
  const auto id = model_.selectedRequest();
  if (!id) return std::nullopt;
  for (const RequestItem& r : model_.requests())
    if (r.id == *id) return r;
  return std::nullopt;
}

void RequestsView::refreshReply() { reply_->setTarget(ReplyBar::forRequest(selected())); }

void RequestsView::applyList() {
  CoreModel* m = &model_;
  ListTableConfig<RequestItem> c;
  c.items = model_.requests();
  c.selection = model_.selectedRequest();
  c.setSelection = [m](const std::optional<qint64>& id) {
    CoreModel* model = m;
    model->setSelectedRequest(id);
    // Selecting a request counts as looking at the requests.
    if (model->unseen()) model->setUnseen(false);
  };
  // The rows' texts depend on the time as well as on the items, so the moment goes along with the
  // configuration and differs after a tick even when the items are the same.
  c.refresh = now_;
  // The height and paint callbacks keep this copy rather than reading now_, so a row is painted
  // with the same age text its height was measured with.
  const QDateTime now = now_;
  c.row.height = [m, now](const RequestItem& r, const QStyleOptionViewItem& o) {
    return RequestRow::layout(r, o, m->queueOn(), now).height;
  };
  // Hover and press are read at paint time through this, so a change of either needs only a
  // viewport update, not a new configuration.
  c.row.paint = [this, m, now](QPainter* p, const QStyleOptionViewItem& o, const RequestItem& r) {
    RequestRow::paint(p, o, r, now, m->queueOn(), hoverId_ == r.id ? hover_ : RequestRow::Button::none,
                      pressId_ == r.id ? press_ : RequestRow::Button::none);
  };
  c.row.mouse = [this](QMouseEvent* e, const QStyleOptionViewItem& o, const RequestItem& r) {
    return rowMouse(e, o, r);
  };
  c.row.menu = [this](QMenu* menu, const RequestItem& r) { fillMenu(*menu, r); };
  c.row.text = [](const RequestItem& r) {
    QString t = RequestRow::titleText(r);
    if (RequestRow::showsHeadline(r)) t += QStringLiteral(", ") + r.headline();
    if (!r.message.isEmpty()) t += QStringLiteral(", ") + r.message;
    return t;
  };
  c.dragItem = [](const RequestItem& r) { return DragOut::item(DragPayload::request(r)); };
  c.dragEnded = [this](const RequestItem& r, Qt::DropAction op, QPoint at) { dragEnded(r, op, at); };
  c.dropTypes = CoreModel::requestDropTypes();
  c.drop = [m](int row, const QMimeData* data) { return m->dropIntoRequests(row, data); };
  c.onReturn = [m](const RequestItem& r) {
    // The rename dialog runs its own loop, in which the list may be rebuilt:
    // the request and the model are taken out of the list's hands first.
    const RequestItem request = r;
    CoreModel* model = m;
    if (request.local) model->renameRequest(request);
  };
  c.environment = m;
  list_->apply(std::move(c));
}

// Two conditions must hold before the request is taken: the drop landed in other software, and the
// setting does not forbid it. A cancelled drag or a drop within the app leaves the list as it was.
void RequestsView::dragEnded(const RequestItem& request, Qt::DropAction operation, QPoint global) {
  if (!DragOut::shared().droppedIntoOtherSoftware(operation, global)) return;
  // Read at this moment: anything but exactly "0" means on.
  if (model_.setting(QStringLiteral("requests_remove_on_drag")) == QLatin1String("0")) return;
  model_.takeRequest(request);
}

// The last entry of the list is the one named. A song is described by its headline, another kind
// by its message, cut to 30 characters: a message "Hello" from Mia gives "Bring Back Last Request
// (Mia: Hello)".
QString RequestsView::bringBackTitle(const QList<RequestItem>& taken) {
  if (taken.isEmpty()) return QStringLiteral("Bring Back Last Request");
  const RequestItem& last = taken.last();
  const QString detail = last.kind == QLatin1String("song") ? last.headline() : last.message;
  return QStringLiteral("Bring Back Last Request (") + last.name + QStringLiteral(": ") + RowPieces::cut(detail) +
         QLatin1Char(')');
}

// Without a request the queue items are still listed but disabled, and only bringing back can be
// chosen. The same goes for a request that is not a song.
void RequestsView::fillMenu(QMenu& menu, const std::optional<RequestItem>& request) {
  menu.setToolTipsVisible(true);
  CoreModel* m = &model_;
  const bool song = request && request->kind == QLatin1String("song");
  if (model_.queueOn()) {
    QAction* end = menu.addAction(QStringLiteral("Add to End of Queue"));
    end->setEnabled(song);
    QAction* top = menu.addAction(QStringLiteral("Add to Top of Queue (#1)"));
    top->setEnabled(song);
    top->setToolTip(QStringLiteral("Puts this singer next in line, ahead of everyone; their phone shows they're up next"));
    if (request) {
      // The actions hold their own copy, because the reference belongs to the caller and may be
      // gone when an action is triggered.
      const RequestItem r = *request;
      connect(end, &QAction::triggered, m, [m, r] { m->addToQueue(r, false); });
      connect(top, &QAction::triggered, m, [m, r] { m->addToQueue(r, true); });
    }
    menu.addSeparator();
  }
  if (request && request->local) {
    // The shortcut is shown, not bound: Return on the list renames already.
    QAction* rename = menu.addAction(QStringLiteral("Rename…\tReturn"));
    const RequestItem r = *request;
    connect(rename, &QAction::triggered, m, [m, r] { m->renameRequest(r); });
  }
  const QList<RequestItem>& taken = model_.taken();
  QAction* back = menu.addAction(bringBackTitle(taken) + (taken.isEmpty() ? QString() : QStringLiteral("\tCtrl+Z")));
  back->setEnabled(!taken.isEmpty());
  connect(back, &QAction::triggered, m, [m] { m->bringBack(); });
}

// Rebuilds the option a row is laid out with, for callers that have only a row number. The insets
// must match the list's own paddings, or tooltips and buttonRect() would miss the painted buttons:
// a row rectangle 300 by 60 leaves content of 292 by 52.
QStyleOptionViewItem RequestsView::contentOption(int row) const {
  QStyleOptionViewItem o;
  o.font = list_->font();
  o.fontMetrics = QFontMetrics(o.font);
  o.palette = list_->palette();
  o.rect = list_->rowRect(row).adjusted(kRowInset, kRowPadding, -kRowInset, -kRowPadding);
  return o;
}

QRect RequestsView::buttonRect(int row, RequestRow::Button button) const {
  const QList<RequestItem>& items = model_.requests();
  // The row is checked against both the model and the list, as the two counts can differ until the
  // list has been applied again.
  if (row < 0 || row >= items.size() || row >= list_->rowCount()) return {};
  const RequestRow::Layout l = RequestRow::layout(items[row], contentOption(row), model_.queueOn(), now_);
  switch (button) {
    case RequestRow::Button::remove: return l.remove;
    case RequestRow::Button::add: return l.add;
    case RequestRow::Button::none: break;
  }
  return {};
}

// A button acts on release, and only when the release falls on the same button of the same request
// as the press. Returns true for the events a button takes and false for those left to the list,
// such as a press beside the buttons.
bool RequestsView::rowMouse(QMouseEvent* e, const QStyleOptionViewItem& o, const RequestItem& r) {
  using RequestRow::Button;
  const RequestRow::Layout l = RequestRow::layout(r, o, model_.queueOn(), now_);
  const Button at = RequestRow::buttonAt(l, e->position().toPoint());
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of two quick clicks as a double click, so without this case that
    // click would do nothing.
    case QEvent::MouseButtonDblClick:
      if (at == Button::none || e->button() != Qt::LeftButton) return false;
      press_ = at;
      pressId_ = r.id;
      list_->viewport()->update();
      return true;
    case QEvent::MouseButtonRelease: {
      // Without a press on a button this release belongs to the list's own click.
      if (press_ == Button::none) return false;
      const Button was = press_;
      const qint64 wasId = pressId_;
      // Cleared before the model is called, because the call can change the requests and bring
      // refresh() back in here. The release ends the press even when it falls elsewhere, so no
      // button stays drawn as held down.
      press_ = Button::none;
      pressId_ = 0;
      list_->viewport()->update();
      // Each button acts on its own row, whatever row is selected.
      if (was == at && wasId == r.id) {
        if (was == Button::remove) model_.takeRequest(r);
        else if (was == Button::add) model_.addToQueue(r, false);
      }
      return true;
    }
    case QEvent::MouseMove:
      // Repaints only when the pointer crosses into another button or row, not on each move.
      if (hover_ != at || hoverId_ != r.id) {
        hover_ = at;
        hoverId_ = r.id;
        list_->viewport()->update();
      }
      return false;
    default: break;
  }
  return false;
}

bool RequestsView::eventFilter(QObject* watched, QEvent* e) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, e);
  // Once the pointer is outside, no further move arrives to clear the hover, so it is cleared
  // here.
  if (e->type() == QEvent::Leave && hover_ != RequestRow::Button::none) {
    hover_ = RequestRow::Button::none;
    list_->viewport()->update();
  } else if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex idx = list_->indexAt(help->pos());
    const QList<RequestItem>& items = model_.requests();
    QString tip;
    // The row under the pointer may already be gone from the model, so the index is checked before
    // it is used.
    if (idx.isValid() && idx.row() < items.size()) {
      const RequestRow::Layout l =
          RequestRow::layout(items[idx.row()], contentOption(idx.row()), model_.queueOn(), now_);
      tip = RequestRow::tooltip(RequestRow::buttonAt(l, help->pos()));
    }
    // Between the buttons the tip is empty and an open one is hidden. The event is consumed either
    // way.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, list_->viewport());
    return true;
  }
  return QWidget::eventFilter(watched, e);
}
