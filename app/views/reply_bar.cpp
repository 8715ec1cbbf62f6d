/*
 * Sends a typed message to one guest. A selection becomes a Target through forRequest() or
 * forSinger() and is passed to setTarget(); an empty guestId means there is nobody to send to,
 * which disables the bar and shows the target's none text instead. The Return key and the button
 * both lead to send(), and refresh() works out again what is enabled after each edit, target
 * change and step of a send.
 */
#include "views/reply_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/view_style.h"

ReplyBar::Target ReplyBar::forRequest(const std::optional<RequestItem>& request) {
  Target t;
  t.none = QStringLiteral("Select a guest's request to reply");
  if (!request) return t;
  t.name = request->name;
  // A message of the service has nobody to answer.
  if (request->kind != QLatin1String("server")) t.guestId = request->guestId;
  return t;
}

ReplyBar::Target ReplyBar::forSinger(const std::optional<QueueItem>& singer) {
  Target t;
  if (!singer) {
    t.none = QStringLiteral("Select a singer to send them a message");
    return t;
  }
  t.name = singer->singer;
  t.guestId = singer->guestId;
  // Set for guests too, but setTarget() shows it only when guestId is empty.
  t.none = QStringLiteral("A walk-up singer has no phone to send to");
  return t;
}

ReplyBar::ReplyBar(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(8);
  field_ = new QLineEdit(this);
  field_->setClearButtonEnabled(false);
  sendButton_ = new QToolButton(this);
  sendButton_->setAutoRaise(true);
  sendButton_->setToolTip(QStringLiteral("Send"));
  sendButton_->setIconSize(QSize(18, 18));
  row->addWidget(field_, 1);
  row->addWidget(sendButton_);
  connect(field_, &QLineEdit::returnPressed, this, &ReplyBar::send);
  connect(field_, &QLineEdit::textChanged, this, &ReplyBar::refresh);
  connect(sendButton_, &QToolButton::clicked, this, &ReplyBar::send);
  refreshIcon();
  // Starts without a target, so the bar is disabled until a selection with a guest arrives.
  setTarget(forRequest(std::nullopt));
}

void ReplyBar::setTarget(const Target& target) {
  target_ = target;
  field_->setPlaceholderText(target_.guestId.isEmpty()
                                 ? target_.none
                                 : QStringLiteral("Message ") + target_.name + QStringLiteral(" (shows on their phone)"));
  refresh();
}

void ReplyBar::refresh() {
  const bool someone = !target_.guestId.isEmpty();
  setEnabled(someone);
  // While a send is pending only the button is disabled; the field stays open for typing. Text
  // made up of blanks alone counts as empty.
  sendButton_->setEnabled(someone && !busy_ && !ViewStyle::trimBlanks(field_->text()).isEmpty());
}

void ReplyBar::refreshIcon() {
  sendButton_->setIcon(Icons::tintedIcon(QStringLiteral("paperplane.fill"), ViewStyle::accent(palette()), 18));
}

void ReplyBar::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) refreshIcon();
}

void ReplyBar::send() {
  // Return in the field gets here even while the button is disabled, so the same conditions are
  // checked again.
  if (target_.guestId.isEmpty() || busy_) return;
  const QString message = ViewStyle::trimChars(field_->text(), u" \t\r\n");
  if (message.isEmpty()) return;
  busy_ = true;
  refresh();
  // The send goes to whom was selected when it started.
  const QString name = target_.name;
  // The bar may be deleted before the answer comes; the outcome is still reported through the
  // model.
  QPointer<ReplyBar> self(this);
  CoreModel* model = &model_;
  model_.reply(target_.guestId, message, [self, model, name](const OkResult& r) {
    if (self) {
      self->busy_ = false;
      // After a failure the text stays in the field, so it can be sent again without retyping.
      if (r.ok) self->field_->clear();
      self->refresh();
    }
    model->setStatusText(r.ok ? QStringLiteral("Message sent to ") + name + QLatin1Char('.')
                              : QStringLiteral("Couldn't send the message: ") + r.message);
  });
}
