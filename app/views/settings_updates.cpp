/*
 * Shows the state of program updates and of the signed-in account, on two separate pages. Both
 * follow the same pattern: the constructor builds the widgets, connects a model signal to
 * refresh() and calls it once, and refresh() rewrites what is shown from the model's current
 * state. The buttons act on the model and leave the display to those signals. For updates,
 * status() picks the one sentence to show and relativeTime() words the age of the last check.
 */
#include "views/settings_updates.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "model/updater.h"
#include "views/note.h"
#include "views/setting_toggle.h"
#include "views/web_link.h"

#ifndef OVC_PRODUCTION_HOST
// The sign-in view carries the same two fallback hosts; keep them equal, so both places link to
// the same site.
#define OVC_PRODUCTION_HOST "tunedeck.invalid"
#endif
#ifndef OVC_TEST_HOST
#define OVC_TEST_HOST "test.tunedeck.invalid"
#endif

namespace {

bool httpsAddress(const QString& text) {
  if (!text.startsWith(QLatin1String("https://"))) return false;
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty();
}

// Takes the unit in the singular and adds the s: 1 gives "1 minute ago", 5 gives "5 minutes ago".
QString counted(qint64 n, const char* unit) {
  return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s")) +
         QStringLiteral(" ago");
}

}  // namespace

UpdateSettings::UpdateSettings(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* layout = new QVBoxLayout(box);
  auto* form = new QFormLayout;
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(Updater::versionText(), box));
  row->addStretch();
  check_ = new QPushButton(QStringLiteral("Check for updates"), box);
  now_ = new QPushButton(QStringLiteral("Update now"), box);
  now_->setToolTip(QStringLiteral("Quits Ovalis, installs the update and opens it again"));
  row->addWidget(check_);
  row->addWidget(now_);
  form->addRow(QStringLiteral("Version"), row);
  layout->addLayout(form);
  status_ = new Note(QString(), box);
  layout->addWidget(status_);
  layout->addWidget(new SettingToggle(model_, QStringLiteral("Install updates when I quit Ovalis"),
                                      QStringLiteral("update_on_close"), QStringLiteral("1"), QStringLiteral("0"),
                                      true, box));
  layout->addWidget(
      new Note(QStringLiteral("An update never installs while you're working. Or click Update now when one is ready."),
               box));
  outer->addWidget(box);
  outer->addStretch();

  connect(check_, &QPushButton::clicked, this, [this] { model_.core().updateCheck(); });
  connect(now_, &QPushButton::clicked, this, [this] {
    // The settings window goes first, then the program quits.
    if (window() != this) window()->close();
    model_.updateNow();
  });
  connect(&model_, &CoreModel::updateChanged, this, &UpdateSettings::refresh);
  refresh();
}

void UpdateSettings::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The text holds a relative time, which ages without a signal from the model, so it is worked
  // out again at each showing.
  refresh();
}

void UpdateSettings::refresh() {
  const UpdateState& u = model_.update();
  // A copy outside the install locations can't check, and a running check blocks a second one.
  // Update now depends on ready alone.
  check_->setEnabled(Updater::installed(model_.programDir()) && !u.checking);
  now_->setEnabled(u.ready);
  status_->setText(status());
}

QString UpdateSettings::status() const {
  const UpdateState& u = model_.update();
  // The order of these tests is the priority: a running check hides an earlier error, and a ready
  // update hides it too.
  if (!Updater::installed(model_.programDir()))
    return QStringLiteral("This copy isn't in /opt or ~/Applications, so it doesn't update itself.");
  if (u.checking) {
    // A negative percentage means that no download is under way yet; 0 already shows as "0%".
    if (u.percent < 0) return QStringLiteral("Checking for updates…");
    return QStringLiteral("Downloading the update… ") + QString::number(u.percent) + QLatin1Char('%');
  }
  if (u.ready) return QStringLiteral("Version ") + u.display + QStringLiteral(" is ready to install.");
  if (!u.error.isEmpty()) return u.error + QLatin1Char('.');
  // lastCheck counts seconds since the epoch, and a value below 1 stands for no check so far.
  if (u.lastCheck < 1) return QStringLiteral("Ovalis checks for updates once a day.");
  return QStringLiteral("Up to date (checked ") + relativeTime(QDateTime::fromSecsSinceEpoch(u.lastCheck)) +
         QStringLiteral(").");
}

QString UpdateSettings::relativeTime(const QDateTime& then, const QDateTime& now) {
  const qint64 s = then.secsTo(now);
  // A time in the future gives a negative difference and also reads "now".
  if (s < 60) return QStringLiteral("now");
  // Whole division rounds down throughout: 7199 seconds is 1 hour, not 2.
  if (s < 3600) return counted(s / 60, "minute");
  if (s < 86400) return counted(s / 3600, "hour");
  // Days are spans of 24 hours, not calendar days, so "yesterday" covers 24 up to 48 hours.
  const qint64 days = s / 86400;
  if (days == 1) return QStringLiteral("yesterday");
  if (days < 7) return counted(days, "day");
  // Weeks are counted up to day 29 and months of 30 days up to day 364: 13 days is "last week", 14
  // is "2 weeks ago", 59 is "last month" and 364 is "12 months ago".
  if (days < 30) return days / 7 == 1 ? QStringLiteral("last week") : counted(days / 7, "week");
  if (days < 365) return days / 30 == 1 ? QStringLiteral("last month") : counted(days / 30, "month");
  return days / 365 == 1 ? QStringLiteral("last year") : counted(days / 365, "year");
}

AccountSettings::AccountSettings(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* layout = new QVBoxLayout(box);
  auto* form = new QFormLayout;
  user_ = new QLabel(box);
  user_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(QStringLiteral("Signed in as"), user_);
  layout->addLayout(form);
  auto* row = new QHBoxLayout;
  // Both links start without an address; refresh() sets them from the state.
  guestPage_ = new WebLink(QStringLiteral("My Guest Page"), QString(), box);
  appSettings_ = new WebLink(QStringLiteral("App Settings"), QString(), box);
  signOut_ = new QPushButton(QStringLiteral("Sign Out"), box);
  row->addWidget(guestPage_, 0, Qt::AlignVCenter);
  row->addWidget(appSettings_, 0, Qt::AlignVCenter);
  row->addStretch();
  row->addWidget(signOut_, 0, Qt::AlignVCenter);
  layout->addLayout(row);
  outer->addWidget(box);
  outer->addStretch();

  connect(signOut_, &QPushButton::clicked, this, [this] {
    model_.logout();
    if (window() != this) window()->close();
  });
  connect(&model_, &CoreModel::stateChanged, this, &AccountSettings::refresh);
  refresh();
}

void AccountSettings::refresh() {
  const AppState& s = model_.state();
  user_->setText(s.user + (s.dev ? QStringLiteral(" (test server)") : QString()));
  // An address that isn't https is replaced by an empty one, so it can't be opened from here.
  guestPage_->setUrl(httpsAddress(s.base) ? s.base : QString());
  // The same address that SignInView::accountPage() builds for this server.
  appSettings_->setUrl(QStringLiteral("https://") + QLatin1String(s.dev ? OVC_TEST_HOST : OVC_PRODUCTION_HOST) +
                       QStringLiteral("/djindex"));
  // After the address, which sets a tooltip of its own.
  guestPage_->setToolTip(QStringLiteral("The page your guests use to search and request (opens in your browser)"));
  appSettings_->setToolTip(
      QStringLiteral("Your Ovalis account and app settings on the website (opens in your browser)"));
}
