/*
 * Shows who is singing now, with a Done button, a bell that sends the alert text to the singer's
 * phone, and a wrapping text widget for the song. queueChanged runs refresh(), which reads the
 * model's queue again and switches between the person block and the line for nobody. Done and the
 * menu's bring-back go straight to the model. alerting_ is set from sending an alert until its
 * reply, and keeps the bell disabled meanwhile. A left press kept in pressAt_ can grow into a drag
 * that carries the song's file.
 */
#include "views/now_singing_card.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "views/guest_picture.h"
#include "views/row_pieces.h"
#include "views/status_area.h"
#include "views/tab_symbols.h"
#include "views/view_style.h"

// ---- WrappedText ------------------------------------------------------------

WrappedText::WrappedText(int maxLines, QWidget* parent) : QWidget(parent), maxLines_(maxLines) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag layouts would not ask heightForWidth(), and a narrow card would not give the
  // text its extra lines.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrappedText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The size hints are worked out from the text, so the layout has to ask for them again; a
  // repaint alone would keep the old height.
  updateGeometry();
  update();
}

int WrappedText::heightForWidth(int width) const {
  return RowPieces::wrappedHeight(font(), text_, width, maxLines_);
}

QSize WrappedText::sizeHint() const {
  const QFontMetrics fm(font());
  // The width wanted is that of the text on one line, at most 400: a text 250 wide asks for 251,
  // one 900 wide asks for 400 and the height it needs when wrapped there.
  const int w = qMin(fm.horizontalAdvance(text_) + 1, 400);
  return {w, heightForWidth(w)};
}

// A minimum of about one letter and an ellipsis lets the card become narrower than its song title.
QSize WrappedText::minimumSizeHint() const { return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("M…")), 0}; }

void WrappedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  RowPieces::drawWrapped(&p, rect(), font(), text_, palette().color(foregroundRole()), maxLines_);
}

// ---- NowSingingCard ---------------------------------------------------------

namespace {
constexpr int kPicture = 44;
constexpr int kSymbolPx = 14;

}  // namespace

NowSingingCard::NowSingingCard(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("nowSinging"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(12);

  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  heading_ = new QLabel(QStringLiteral("NOW SINGING"), this);
  left->addWidget(heading_);

  person_ = new QWidget(this);
  auto* personRow = new QHBoxLayout(person_);
  personRow->setContentsMargins(0, 0, 0, 0);
  personRow->setSpacing(10);
  picture_ = new GuestPicture(QString(), QString(), kPicture, person_);
  personRow->addWidget(picture_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = new ElidedLabel(person_);
  song_ = new WrappedText(2, person_);
  key_ = new QLabel(person_);
  texts->addWidget(name_);
  texts->addWidget(song_);
  texts->addWidget(key_);
  personRow->addLayout(texts, 1);
  left->addWidget(person_);

  nobody_ = new QLabel(this);
  nobody_->setWordWrap(true);
  left->addWidget(nobody_);
  left->addStretch(1);
  row->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  right->setAlignment(Qt::AlignVCenter);
  done_ = new QPushButton(QStringLiteral("Done"), this);
  done_->setToolTip(QStringLiteral("They're finished (Ctrl+Z brings them back)"));
  bell_ = new QPushButton(this);
  bell_->setObjectName(QStringLiteral("alertButton"));
  // As wide as the Done button above it.
  bell_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  done_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  right->addStretch(1);
  right->addWidget(done_);
  right->addWidget(bell_);
  right->addStretch(1);
  auto* rightBox = new QWidget(this);
  rightBox->setLayout(right);
  right->setContentsMargins(0, 0, 0, 0);
  rightBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(rightBox, 0);

  // Lets eventFilter() renew the bell's tooltip just before it is shown.
  bell_->installEventFilter(this);
  connect(done_, &QPushButton::clicked, &model_, [this] { model_.queueClearNow(); });
  connect(bell_, &QPushButton::clicked, this, &NowSingingCard::alert);
  connect(&model_, &CoreModel::queueChanged, this, &NowSingingCard::refresh);
  // Both calls touch the labels and buttons made above, so they must come after all of them exist.
  restyle();
  refresh();
}

// Works from the card's own palette and runs again when that changes. It sets palettes on the
// child labels only, so it doesn't set off the card's changeEvent() again.
void NowSingingCard::restyle() {
  const QFont body = QApplication::font(this);
  heading_->setFont(ViewStyle::semibold(ViewStyle::caption(body)));
  name_->setFont(ViewStyle::semibold(ViewStyle::title3(body)));
  key_->setFont(ViewStyle::caption(body));
  nobody_->setFont(ViewStyle::title3(body));
  for (QWidget* w : {static_cast<QWidget*>(heading_), static_cast<QWidget*>(key_), static_cast<QWidget*>(nobody_)}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, ViewStyle::secondary(palette()));
    w->setPalette(pal);
  }
  done_->setIcon(TabSymbols::icon(QStringLiteral("checkmark"), ViewStyle::primary(palette()), kSymbolPx));
  bell_->setIcon(TabSymbols::icon(QStringLiteral("bell.fill"), ViewStyle::primary(palette()), kSymbolPx));
  // Done may grow with its icon, so the bell's minimum is measured after the icon is set.
  bell_->setMinimumWidth(done_->sizeHint().width());
}

bool NowSingingCard::eventFilter(QObject* watched, QEvent* e) {
  // The alert text is a setting the DJ may have changed meanwhile.
  if (watched == bell_ && e->type() == QEvent::ToolTip) bell_->setToolTip(alertHelp(model_.queue().now, model_.alertText()));
  // The event is passed on rather than swallowed, so the button goes on to show the text just set.
  return QWidget::eventFilter(watched, e);
}

void NowSingingCard::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) restyle();
}

// Three cases: nobody singing, a singer without a guest id, who has no phone to send to, and a
// guest, for whom the text quotes the exact message.
QString NowSingingCard::alertHelp(const std::optional<QueueItem>& now, const QString& alertText) {
  if (!now) return QStringLiteral("Alert the guest who's singing");
  if (now->guestId.isEmpty()) return QStringLiteral("Can't alert a walk-up: they didn't request from their phone");
  const QString q = QStringLiteral("\"");
  return QStringLiteral("Alert ") + now->singer + QStringLiteral(": sends ") + q + alertText + q +
         QStringLiteral(" to their phone (a notification if they turned them on)");
}

// Safe to call at any time, as it derives everything from the model and alerting_. With nobody
// singing, the hint about dragging appears only while someone waits; an empty queue just says
// "Nobody".
void NowSingingCard::refresh() {
  const QueueState& q = model_.queue();
  const std::optional<QueueItem>& now = q.now;
  person_->setVisible(now.has_value());
  nobody_->setVisible(!now);
  if (now) {
    picture_->setGuest(now->avatar, now->singer);
    name_->setText(now->singer);
    song_->setText(now->song());
    key_->setText(now->keyText());
    key_->setVisible(!now->keyText().isEmpty());
    nobody_->clear();
  } else {
    nobody_->setText(q.waiting.isEmpty() ? QStringLiteral("Nobody") : QStringLiteral("Drag #1's song into your DJ software"));
  }
  done_->setEnabled(now.has_value());
  // Needs a singer with a guest id and no alert still awaiting its reply.
  bell_->setEnabled(now && !now->guestId.isEmpty() && !alerting_);
  bell_->setToolTip(alertHelp(now, model_.alertText()));
}

// These four report what the card displays, empty for a hidden part. isHidden() looks at the
// widget's own flag, so they also work before the window has been shown, when isVisible() would be
// false.
QString NowSingingCard::singerText() const { return person_->isHidden() ? QString() : name_->text(); }
QString NowSingingCard::songText() const { return person_->isHidden() ? QString() : song_->text(); }
QString NowSingingCard::keyText() const { return person_->isHidden() || key_->isHidden() ? QString() : key_->text(); }
QString NowSingingCard::nobodyText() const { return nobody_->isHidden() ? QString() : nobody_->text(); }

void NowSingingCard::alert() {
  // A copy, since the model's queue may change while the alert is under way.
  const std::optional<QueueItem> now = model_.queue().now;
  if (!now || now->guestId.isEmpty() || alerting_) return;
  alerting_ = true;
  // Disables the bell at once, now that alerting_ is set.
  refresh();
  // The card may be destroyed before the reply arrives. The guarded pointer skips the card's part
  // then, while the model and the singer's name are captured separately so the status text is
  // still written, naming the person alerted even if someone else is singing by now.
  QPointer<NowSingingCard> self(this);
  CoreModel* model = &model_;
  const QString singer = now->singer;
  model_.reply(now->guestId, model_.alertText(), [self, model, singer](const OkResult& r) {
    if (self) {
      self->alerting_ = false;
      self->refresh();
    }
    model->setStatusText(r.ok ? QStringLiteral("Alert sent to ") + singer + QLatin1Char('.')
                              : QStringLiteral("Couldn't send the alert: ") + r.message);
  });
}

QString NowSingingCard::bringBackTitle(const QList<QueueUndoEntry>& undo) {
  if (undo.isEmpty()) return QStringLiteral("Bring Back Last Singer");
  // The newest entry is at the end of the list; last() needs a non-empty list, which the line
  // above ensures.
  const QueueUndoEntry& last = undo.last();
  return QStringLiteral("Bring Back Last Singer (") + last.item.singer + QStringLiteral(": ") +
         RowPieces::cut(last.item.song()) + QLatin1Char(')');
}

void NowSingingCard::fillMenu(QMenu& menu) {
  const QList<QueueUndoEntry>& undo = model_.queueUndo();
  // Text after the tab appears in the menu's shortcut column; it binds no key by itself.
  QAction* back = menu.addAction(bringBackTitle(undo) + (undo.isEmpty() ? QString() : QStringLiteral("\tCtrl+Z")));
  back->setEnabled(!undo.isEmpty());
  CoreModel* m = &model_;
  connect(back, &QAction::triggered, m, [m] { m->bringBackSinger(); });
}

// The caller takes ownership. The data holds a URL only when the singer's file is set and exists
// on disk as a file; otherwise it comes back empty, never null.
QMimeData* NowSingingCard::dragData() const {
  auto* data = new QMimeData;
  const std::optional<QueueItem>& now = model_.queue().now;
  if (now && !now->file.isEmpty() && QFileInfo(now->file).isFile()) data->setUrls({QUrl::fromLocalFile(now->file)});
  return data;
}

void NowSingingCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressAt_ = e->position().toPoint();
  QWidget::mousePressEvent(e);
}

void NowSingingCard::mouseReleaseEvent(QMouseEvent* e) {
  pressAt_.reset();
  QWidget::mouseReleaseEvent(e);
}

void NowSingingCard::mouseMoveEvent(QMouseEvent* e) {
  // A press becomes a drag once it has moved far enough, counted as horizontal plus vertical
  // distance: with a start distance of 10, a move of 6 across and 5 down is 11 and starts it.
  if (!pressAt_ || !(e->buttons() & Qt::LeftButton) ||
      (e->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) {
    QWidget::mouseMoveEvent(e);
    return;
  }
  // Forgotten before exec(), which blocks until the drop and may take the button's release with
  // it; one press thus starts one drag.
  pressAt_.reset();
  // Not a list's drag: it leaves the drop-inside flag alone, and its end
  // changes nothing.
  auto* drag = new QDrag(this);
  drag->setMimeData(dragData());
  drag->setPixmap(grab().scaledToWidth(qMin(width(), 320), Qt::SmoothTransformation));
  drag->exec(DragOut::outsideActions(), Qt::CopyAction);
}

void NowSingingCard::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  // Built anew for each right-click, so the title and enabled state match the undo list at that
  // moment.
  fillMenu(menu);
  menu.exec(e->globalPos());
}
