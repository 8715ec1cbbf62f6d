/*
 * Shows a ready update with its notes and passes the button clicks on to the model. refresh is the
 * one place that sets visibility and content; the constructor, two model signals, showing the
 * widget and a palette change all lead to it. It rebuilds the note labels from scratch, so nothing
 * has to be kept in step between calls. Painting adds just the tint and the divider behind the
 * child widgets.
 */
#include "views/update_banner.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/view_style.h"

namespace {
bool usablePage(const QString& page) {
  if (!page.startsWith(QLatin1String("https://"))) return false;
  const QUrl url(page, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty();
}
}  // namespace

UpdateBanner::UpdateBanner(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 13);  // the bottom pixel is the divider
  row->setSpacing(10);
  icon_ = new QLabel(this);
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = new QLabel(this);
  // Plain text, so any markup in the version's display name appears as typed.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(ViewStyle::semibold(font()));
  column->addWidget(title_);
  // Holds nothing but the note labels, which lets refresh empty it completely.
  lines_ = new QVBoxLayout;
  lines_->setSpacing(4);
  column->addLayout(lines_);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(8);
  now_ = new QPushButton(QStringLiteral("Update now"), this);
  now_->setToolTip(QStringLiteral("Quits Ovalis, installs the update and opens it again"));
  later_ = new QPushButton(QStringLiteral("Later"), this);
  whatsNew_ = new QLabel(this);
  whatsNew_->setFont(ViewStyle::callout(font()));
  whatsNew_->setTextFormat(Qt::RichText);
  whatsNew_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  buttons->addWidget(now_);
  buttons->addWidget(later_);
  buttons->addWidget(whatsNew_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  row->addLayout(column, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  connect(now_, &QPushButton::clicked, this, [this] { model_.updateNow(); });
  connect(later_, &QPushButton::clicked, this, [this] { model_.dismissUpdate(); });
  // The label does not open links itself, so the activated link is handed to the desktop here.
  connect(whatsNew_, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  // Two signals, because shown depends on both the update and the version put off.
  connect(&model_, &CoreModel::updateChanged, this, &UpdateBanner::refresh);
  connect(&model_, &CoreModel::updateDismissedChanged, this, &UpdateBanner::refresh);
  // Comes last because refresh uses the labels and layouts created above.
  refresh();
}

bool UpdateBanner::shown() const {
  const UpdateState& u = model_.update();
  // The version put off is compared as decimal text: with "41" stored, version 41 stays hidden
  // while a ready 42 appears.
  return u.ready && model_.updateDismissed() != QString::number(u.version);
}

QString UpdateBanner::title() const { return title_->text(); }

// Reads the labels rather than the model, so the closing sentence about installing on quit is
// included, and a hidden banner still returns the lines of its last rebuild.
QStringList UpdateBanner::lines() const {
  QStringList out;
  for (int i = 0; i < lines_->count(); ++i) {
    if (auto* l = qobject_cast<QLabel*>(lines_->itemAt(i)->widget())) out << l->text();
  }
  return out;
}

void UpdateBanner::refresh() {
  const bool show = shown();
  // Becoming visible can deliver showEvent at once, which runs refresh inside this call. The inner
  // setVisible then changes nothing, so it goes no deeper, and the lines are cleared before they
  // are filled again.
  setVisible(show);
  if (!show) return;
  const UpdateState& u = model_.update();
  const int iconPx = QFontMetrics(ViewStyle::title3(font())).height();
  icon_->setPixmap(Icons::tinted(QStringLiteral("arrow.down.circle.fill"), ViewStyle::blue(palette()), iconPx,
                                 devicePixelRatioF()));
  icon_->setFixedSize(iconPx, iconPx);
  title_->setText(QStringLiteral("Ovalis ") + u.display + QStringLiteral(" is ready"));

  // takeAt hands over the layout item but not its widget's deletion, so both are deleted here. It
  // returns null once the layout is empty, which ends the loop.
  while (QLayoutItem* item = lines_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // A copy, so the sentence added below does not end up in the model's notes. Any setting value
  // other than "0" counts as on, an empty one included.
  QStringList texts = u.notes;
  // Read each time the banner is drawn: the settings window may change it.
  if (model_.setting(QStringLiteral("update_on_close")) != QLatin1String("0"))
    texts << QStringLiteral("It installs by itself when you quit Ovalis.");
  for (const QString& text : texts) {
    auto* line = new QLabel(text, this);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(ViewStyle::callout(font()));
    // The colour is fixed on the label at this point; a palette change reaches it through the
    // rebuild that changeEvent starts.
    QPalette dim = line->palette();
    dim.setColor(QPalette::WindowText, ViewStyle::secondary(palette()));
    line->setPalette(dim);
    lines_->addWidget(line);
  }
  const bool page = usablePage(u.page);
  whatsNew_->setVisible(page);
  // The address is percent-encoded and then HTML-escaped, so a quote or ampersand cannot break the
  // href. Both values go into one arg call because it replaces the markers in a single pass; with
  // chained calls, a "%20" in the address would be taken for a marker.
  if (page) {
    // In the banner's own blue, which stays readable on a dark palette.
    whatsNew_->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">What's new</a>")
                           .arg(QUrl(u.page).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                ViewStyle::blue(palette()).name()));
  }
  update();
}

// Catches what may have changed while hidden without either signal, such as the setting read in
// refresh.
void UpdateBanner::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
}

void UpdateBanner::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The icon, the note labels and the link carry colours computed in refresh. That sets palettes
  // on child labels, not on the banner, so it does not trigger this event again.
  if (e->type() == QEvent::PaletteChange) refresh();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ViewStyle::withAlpha(ViewStyle::blue(palette()), 0.10));
  // Fills the extra bottom pixel that the layout's margin of 13 keeps free.
  p.fillRect(QRect(0, height() - 1, width(), 1), ViewStyle::withAlpha(palette().color(QPalette::WindowText), 0.15));
}
