/*
 * Shows or hides a strip whose content is derived from the model's state: stateChanged runs
 * refresh(), which picks a kind and sets the icon, texts and button to match. The static functions
 * turn a state into a kind or a sentence and touch no widget. The button appears only for a
 * takeover and leads to takeOver(), which either logs out or asks the model for the account and
 * reports through the status text. busy_ covers the time between that request and its answer.
 */
#include "views/problem_banner.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/view_style.h"

ProblemBanner::ProblemBanner(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 13);  // the bottom pixel is the divider
  row->setSpacing(10);
  icon_ = new QLabel(this);
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = new QLabel(this);
  title_->setFont(ViewStyle::semibold(font()));
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  text_->setFont(ViewStyle::callout(font()));
  // The texts can contain messages taken from the state; as plain text, markup in them is shown
  // literally instead of being interpreted.
  text_->setTextFormat(Qt::PlainText);
  title_->setTextFormat(Qt::PlainText);
  button_ = new QPushButton(this);
  button_->setToolTip(QStringLiteral("Use your account on this computer again (the other one stops getting requests)"));
  column->addWidget(title_);
  column->addWidget(text_);
  column->addWidget(button_, 0, Qt::AlignLeft);
  row->addLayout(column, 1);
  connect(button_, &QPushButton::clicked, this, &ProblemBanner::takeOver);
  connect(&model_, &CoreModel::stateChanged, this, &ProblemBanner::refresh);
  refresh();
}

ProblemBanner::Kind ProblemBanner::kindFor(const AppState& s) {
  if (s.problem == QLatin1String("taken_over")) return Kind::takenOver;
  // A takeover has already won at this point, even if the connection is down as well. Being
  // disconnected without an error text counts as no problem, so the banner stays hidden.
  if (s.connected || s.connError.isEmpty()) return Kind::none;
  return Kind::connection;
}

QString ProblemBanner::offlineTitle(const AppState& s) {
  // Below 1 there is no usable time: 0 would otherwise be shown as the clock time of the epoch.
  if (s.offlineSince < 1) return QStringLiteral("Not connected");
  const QTime t = QDateTime::fromSecsSinceEpoch(s.offlineSince).time();
  return QStringLiteral("Not connected since ") + QLocale().toString(t, QLocale::ShortFormat);
}

QString ProblemBanner::takenOverText(const AppState& s) {
  QString out;
  if (!s.problemMessage.isEmpty()) out = ViewStyle::trimBlanks(s.problemMessage) + QLatin1Char(' ');
  return out + QStringLiteral("Requests and messages go there now, not here.");
}

QString ProblemBanner::connectionText(const AppState& s) {
  // The error loses its full stop because the next piece starts with one: "Timed out." gives
  // "Timed out. Guests can't…".
  return ViewStyle::trimChars(s.connError, u".") +
         QStringLiteral(". Guests can't send requests until it's back. Trying again every few seconds.");
}

QString ProblemBanner::title() const { return title_->text(); }
QString ProblemBanner::text() const { return text_->text(); }

QColor ProblemBanner::tone() const {
  return kind_ == Kind::takenOver ? ViewStyle::yellow(palette()) : ViewStyle::red(palette());
}

void ProblemBanner::refresh() {
  const AppState& s = model_.state();
  kind_ = kindFor(s);
  setVisible(kind_ != Kind::none);
  // A hidden banner is not updated further, so title() and text() still return what was last
  // shown.
  if (kind_ == Kind::none) return;
  const bool takenOver = kind_ == Kind::takenOver;
  const QString symbol =
      takenOver ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("wifi.exclamationmark");
  const int iconPx = QFontMetrics(ViewStyle::title3(font())).height();
  icon_->setPixmap(Icons::tinted(symbol, tone(), iconPx, devicePixelRatioF()));
  icon_->setFixedSize(iconPx, iconPx);
  QPalette dim = text_->palette();
  dim.setColor(QPalette::WindowText, ViewStyle::secondary(palette()));
  text_->setPalette(dim);
  if (takenOver) {
    title_->setText(QStringLiteral("Signed in on another computer"));
    text_->setText(takenOverText(s));
    button_->setText(s.remembered ? QStringLiteral("Take Over") : QStringLiteral("Sign in here"));
  } else {
    title_->setText(offlineTitle(s));
    text_->setText(connectionText(s));
  }
  button_->setVisible(takenOver);
  // A state change can arrive while a takeover is pending; without busy_ here, this refresh would
  // enable the button again too early.
  button_->setEnabled(!busy_);
  update();
}

void ProblemBanner::takeOver() {
  // Without a remembered sign-in the button reads "Sign in here", and logging out is all it does;
  // busy_ is not involved.
  if (!model_.state().remembered) {
    model_.logout();
    return;
  }
  if (busy_) return;
  busy_ = true;
  button_->setEnabled(false);
  model_.setStatusText(QStringLiteral("Taking over your account…"));
  // The answer may come after the banner is deleted, so its members are touched only if it still
  // exists. The status text is set either way, through the model pointer.
  QPointer<ProblemBanner> self(this);
  CoreModel* model = &model_;
  model_.takeOver(nullptr, [self, model](const OkResult& r) {
    if (self) {
      self->busy_ = false;
      self->button_->setEnabled(true);
    }
    model->setStatusText(r.ok ? QStringLiteral("This computer has your account again.")
                              : QStringLiteral("Couldn't take over: ") + r.message);
  });
}

void ProblemBanner::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::PaletteChange) refresh();
}

void ProblemBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ViewStyle::withAlpha(tone(), 0.12));
  p.fillRect(QRect(0, height() - 1, width(), 1), ViewStyle::withAlpha(palette().color(QPalette::WindowText), 0.15));
}
