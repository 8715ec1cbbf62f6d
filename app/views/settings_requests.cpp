/*
 * Builds the settings controls for song requests and passes changes straight to the model, with no
 * Apply step. The constructor wires the order picker, the queue switch and the alert field to the
 * model. showEvent() goes the other way and loads the stored values into those three controls when
 * the program shows the page. The queue switch also drives showQueueOn(), which disables and fades
 * the alert row, and fitAlertField() keeps the text field's height in step with its text.
 */
#include "views/settings_requests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/note.h"
#include "views/setting_toggle.h"

namespace {

// Written by the order picker and read back in showEvent(); a stored value other than "1" shows as
// Bottom.
const QString kNewestFirst = QStringLiteral("requests_newest_first");

// Zero margins and a gap of 4 keep a control and its note close together, while the outer layout's
// spacing of 14 sets the groups apart.
QVBoxLayout* stack(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  return l;
}

}  // namespace

RequestSettings::RequestSettings(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(14);

  // Where new requests go.
  auto* orderRow = new QFormLayout;
  orderRow->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  order_ = new QComboBox(box);
  // The order of these two items matters: showEvent() selects index 1 for newest first and index 0
  // otherwise, while the stored value comes from the item's bool.
  order_->addItem(QStringLiteral("Bottom"), false);
  order_->addItem(QStringLiteral("Top"), true);
  orderRow->addRow(QStringLiteral("Show new requests at the"), order_);
  layout->addLayout(orderRow);
  // activated comes from the user's choice alone, so setCurrentIndex() in showEvent() doesn't
  // write the setting back.
  connect(order_, &QComboBox::activated, this, [this](int index) {
    model_.setSetting(kNewestFirst, order_->itemData(index).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
  });

  // Taking a request by dragging it out.
  auto* dragRow = new QWidget(box);
  auto* dragStack = stack(dragRow);
  removeOnDrag_ = new SettingToggle(model_, QStringLiteral("Remove song requests dragged into my DJ software"),
                                    QStringLiteral("requests_remove_on_drag"), QStringLiteral("1"),
                                    QStringLiteral("0"), true, dragRow);
  dragStack->addWidget(removeOnDrag_);
  dragStack->addWidget(
      new Note(QStringLiteral("Taken by mistake? Ctrl+Z, or right-click the request list: Bring Back Last Request."),
               dragRow));
  layout->addWidget(dragRow);

  // The karaoke queue.
  auto* queueRow = new QWidget(box);
  auto* queueStack = stack(queueRow);
  queue_ = new QCheckBox(QStringLiteral("Use the Karaoke Queue tab"), queueRow);
  queueStack->addWidget(queue_);
  queueStack->addWidget(new Note(QStringLiteral("Turn it off if you don't do karaoke, or if your DJ software keeps "
                                                "your singer rotation. Your guests then see no upcoming singers; the "
                                                "queue is kept for when you turn it back on."),
                                 queueRow));
  layout->addWidget(queueRow);
  // clicked is not emitted by setChecked(), so loading the state in showEvent() doesn't call
  // turnQueueOn(). That is why showEvent() has to call showQueueOn() itself.
  connect(queue_, &QCheckBox::clicked, this, [this](bool on) {
    showQueueOn(on);
    model_.turnQueueOn(on);
  });

  // The guest alert text.
  alertRow_ = new QWidget(box);
  auto* alertStack = stack(alertRow_);
  alertStack->addWidget(new QLabel(QStringLiteral("Alert Guest message (the bell under Done in Now Singing):"), alertRow_));
  alert_ = new QPlainTextEdit(alertRow_);
  alert_->setAccessibleName(QString());
  alert_->setTabChangesFocus(true);
  alert_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  alert_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  alert_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Key presses go through eventFilter() first, which can then keep Return from inserting a line
  // break.
  alert_->installEventFilter(this);
  alertStack->addWidget(alert_);
  alertStack->addWidget(
      new Note(QStringLiteral("Shows on the guest's phone, and as a notification if they turned those on."), alertRow_));
  layout->addWidget(alertRow_);
  connect(alert_, &QPlainTextEdit::textChanged, this, [this] {
    fitAlertField();
    saveAlert();
  });

  outer->addWidget(box);
  outer->addStretch(1);
  fitAlertField();
}

void RequestSettings::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A spontaneous show, such as restoring a minimised window, leaves the controls as they are;
  // reloading would replace the text being edited with its trimmed, stored form.
  if (e->spontaneous()) return;
  const bool newestTop = model_.setting(kNewestFirst) == QLatin1String("1");
  order_->setCurrentIndex(newestTop ? 1 : 0);
  queue_->setChecked(model_.queueOn());
  showQueueOn(model_.queueOn());
  {
    // Showing the stored text is no edit: nothing is stored.
    const QSignalBlocker block(alert_);
    alert_->setPlainText(model_.alertText());
  }
  // The blocked signal also skipped the height update that textChanged normally brings, so it is
  // done by hand.
  fitAlertField();
}

bool RequestSettings::eventFilter(QObject* watched, QEvent* e) {
  if (watched == alert_ && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Return ends the edit; Shift+Return starts a new line.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      saveAlert();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void RequestSettings::saveAlert() {
  // Runs on each text change as well as on Return. The trimming affects the stored value and not
  // the field, so a blank typed between two words isn't taken away under the cursor.
  const QString text = alert_->toPlainText().trimmed();
  model_.setSetting(QStringLiteral("alert_text"), text == CoreModel::defaultAlertText() ? QString() : text);
}

QPalette RequestSettings::faded(const QPalette& p, double opacity) {
  // Every colour as it shows at this opacity over the window's colour: an
  // opacity effect would do the same, but draws a text field's viewport
  // black.
  QPalette out = p;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor under = p.color(g, QPalette::Window);
    for (QPalette::ColorRole r :
         {QPalette::WindowText, QPalette::Text, QPalette::Base, QPalette::Button, QPalette::ButtonText,
          QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow,
          QPalette::PlaceholderText, QPalette::Highlight, QPalette::HighlightedText}) {
      const QColor c = p.color(g, r);
      // A weighted mean per channel: black text (0) on a white window (1) at 0.4 gives 0 * 0.4 + 1
      // * 0.6 = 0.6, a mid grey. The result is opaque, as alpha isn't carried over. The Window
      // colour itself stays unchanged.
      out.setColor(g, r,
                   QColor::fromRgbF(float(c.redF() * opacity + under.redF() * (1 - opacity)),
                                    float(c.greenF() * opacity + under.greenF() * (1 - opacity)),
                                    float(c.blueF() * opacity + under.blueF() * (1 - opacity))));
    }
  }
  return out;
}

// The faded colours are worked out from this page's palette and not from the row's own, so
// repeated calls while the queue is off don't fade the row further. A default QPalette sets no
// colours, which lets the row inherit again.
void RequestSettings::showQueueOn(bool on) {
  alertRow_->setEnabled(on);
  // Drawn at 40 % while the queue is off; the surrounding palette otherwise.
  alertRow_->setPalette(on ? QPalette() : faded(palette(), kOffOpacity));
}

void RequestSettings::fitAlertField() {
  // From two lines up to four as the text wraps; beyond that it scrolls.
  const QFontMetrics fm(alert_->font());
  int lines = 0;
  // Counts lines as wrapped, not paragraphs: one paragraph wrapped over two lines plus an empty
  // one makes 3. A block with no lines laid out yet still counts as 1. Six lines would be held to
  // 4 below.
  for (QTextBlock b = alert_->document()->begin(); b.isValid(); b = b.next())
    lines += b.layout() ? qMax(1, b.layout()->lineCount()) : 1;
  lines = qBound(2, lines, 4);
  const QMargins m = alert_->contentsMargins();
  const int frame = alert_->frameWidth() * 2 + int(alert_->document()->documentMargin() * 2) + m.top() + m.bottom();
  alert_->setFixedHeight(lines * fm.lineSpacing() + frame);
}
