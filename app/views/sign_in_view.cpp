/*
 * Lets the user sign in and shows why signing in is needed. Typing in either field runs
 * updateButton(); the button, Return in the password field and Return elsewhere in the view lead
 * to signIn(). That marks the view busy, hands the entries to the model and waits for its
 * callback, which ends the busy state and either clears the password or shows the failure. The
 * reason line follows the model's state, separately from the failure text under the button.
 */
#include "views/sign_in_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "model/core_model.h"
#include "views/text_style.h"
#include "views/web_link.h"

#ifndef OVC_PRODUCTION_HOST
#define OVC_PRODUCTION_HOST "tunedeck.invalid"
#endif
#ifndef OVC_TEST_HOST
#define OVC_TEST_HOST "test.tunedeck.invalid"
#endif

namespace {

constexpr int kColumnWidth = 300;

// A small turning ring, shown in the button while the sign-in waits.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    // Clicks on the ring fall through to the button beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // One step equals the distance between two of the 12 ticks, so the ring moves tick by tick.
      // At 80 ms a step, a full turn takes 960 ms.
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // The timer runs while the ring is visible, so an idle view causes no repaints.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The button behind it is disabled meanwhile; the ring stays readable.
    const QColor c = palette().color(QPalette::Active, QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
      QColor tick = c;
      // Opacity rises from 0.15 at the first tick to 1 at the last, which makes the brightest tick
      // lead and the others trail behind it as the ring turns clockwise.
      tick.setAlphaF(0.15f + 0.85f * float(i) / 11.0f);
      p.save();
      p.translate(width() / 2.0, height() / 2.0);
      p.rotate(angle_ + i * 30);
      p.setPen(QPen(tick, 2, Qt::SolidLine, Qt::RoundCap));
      // At 16 pixels high the tick runs from 6 to 4 above the centre. The 2 pixels left at the
      // edge make room for the pen's width and round cap.
      p.drawLine(QPointF(0, -height() / 2.0 + 2), QPointF(0, -height() / 4.0));
      p.restore();
    }
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

// Centres w in a row, as wide as the row allows up to its maximum width.
QHBoxLayout* centred(QWidget* w) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  // With 1000 against 1 and 1, the widget takes nearly the whole row until it reaches its maximum
  // width; the rest is then shared equally. In a row of 500, a widget limited to 300 has 100 on
  // either side.
  row->addWidget(w, 1000);
  row->addStretch(1);
  return row;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  TextStyle::makeSecondary(label);
  return label;
}

// Strips dots from both ends, because the caller closes the sentence itself: "Token expired." ends
// up as "Your session ended (Token expired). Please sign in again." Dots inside the text stay, and
// the bound on the second loop ends it when nothing but dots was given.
QString trimDots(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b] == QLatin1Char('.')) ++b;
  while (e > b && text[e - 1] == QLatin1Char('.')) --e;
  return text.mid(b, e - b);
}

}  // namespace

// Depends on the given state alone. A problem other than the two named here gets the plain
// invitation to sign in.
QString SignInView::reason(const AppState& state) {
  if (state.problem == QLatin1String("signin_failed")) {
    QString text = QStringLiteral("Your session ended");
    if (!state.problemMessage.isEmpty()) text += QStringLiteral(" (") + trimDots(state.problemMessage) + QLatin1Char(')');
    return text + QStringLiteral(". Please sign in again.");
  }
  if (state.problem == QLatin1String("too_old")) {
    return state.problemMessage.isEmpty()
               ? QStringLiteral("This version is too old for the server. Please download the latest Ovalis.")
               : state.problemMessage;
  }
  return QStringLiteral("Sign in with your Ovalis account.");
}

QString SignInView::accountPage(bool testServer) {
  return QStringLiteral("https://") + QLatin1String(testServer ? OVC_TEST_HOST : OVC_PRODUCTION_HOST) +
         QStringLiteral("/djindex");
}

// The literals are joined by the compiler, so the host macro must be a quoted string and not a
// variable.
QString SignInView::homePage() { return QStringLiteral("https://" OVC_PRODUCTION_HOST "/"); }

SignInView::SignInView(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  // With no automatic spacing, the gaps in this layout are the ones added explicitly.
  outer->setSpacing(0);
  // This spacer and its twin at the end grow equally, which centres the content vertically and
  // keeps at least 24 free above and below.
  outer->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));

  auto* title = new QLabel(QStringLiteral("Ovalis"), this);
  title->setObjectName(QStringLiteral("signInTitle"));
  title->setFont(TextStyle::font(28, QFont::DemiBold));
  title->setAlignment(Qt::AlignHCenter);
  outer->addWidget(title);

  reason_ = secondaryLabel(QString(), this);
  reason_->setObjectName(QStringLiteral("signInReason"));
  reason_->setAlignment(Qt::AlignHCenter);
  reason_->setWordWrap(true);
  outer->addSpacing(6);
  outer->addWidget(reason_);
  outer->addSpacing(24);

  // The form, the button and the failure text share one column of at most
  // 300.
  auto* column = new QWidget(this);
  auto* form = new QVBoxLayout(column);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(6);

  auto* userLabel = secondaryLabel(QStringLiteral("Username"), column);
  userLabel->setFont(TextStyle::callout());
  form->addWidget(userLabel);
  user_ = new QLineEdit(column);
  user_->setObjectName(QStringLiteral("user"));
  user_->setAccessibleName(QStringLiteral("Username"));
  user_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
  userLabel->setBuddy(user_);
  form->addWidget(user_);

  auto* passwordLabel = secondaryLabel(QStringLiteral("Password"), column);
  passwordLabel->setFont(TextStyle::callout());
  form->addSpacing(8);
  form->addWidget(passwordLabel);
  password_ = new QLineEdit(column);
  password_->setObjectName(QStringLiteral("password"));
  password_->setAccessibleName(QStringLiteral("Password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  passwordLabel->setBuddy(password_);
  form->addWidget(password_);

  // The layout still puts its own spacing of 6 between the two widgets, so 4 is added to reach 10.
  // The gap above the button is made up to 18 in the same way.
  form->addSpacing(10 - form->spacing());
  remember_ = new QCheckBox(QStringLiteral("Keep me signed in on this computer"), column);
  remember_->setObjectName(QStringLiteral("remember"));
  remember_->setChecked(true);
  form->addWidget(remember_);

  // Without permission for the test server the box isn't created, so code that uses dev_ has to
  // check it for null.
  if (model_.testServerAllowed()) {
    dev_ = new QCheckBox(QStringLiteral("Use the test server (" OVC_TEST_HOST ")"), column);
    dev_->setObjectName(QStringLiteral("dev"));
    form->addWidget(dev_);
  }
  // Wider where a larger desktop font needs it, so the check boxes' texts
  // show whole.
  column->setMaximumWidth(
      std::max({kColumnWidth, remember_->sizeHint().width(), dev_ ? dev_->sizeHint().width() : 0}));

  form->addSpacing(18 - form->spacing());
  button_ = new QPushButton(QStringLiteral("Sign in"), column);
  button_->setObjectName(QStringLiteral("signIn"));
  button_->setDefault(true);
  button_->setMinimumHeight(32);
  button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  TextStyle::makeProminent(button_);
  // The button gets a layout of its own to keep the ring in its middle, where setBusy() has
  // removed the text.
  auto* inButton = new QHBoxLayout(button_);
  inButton->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(button_);
  spinner_->setObjectName(QStringLiteral("signInSpinner"));
  spinner_->hide();
  inButton->addWidget(spinner_, 0, Qt::AlignCenter);
  form->addWidget(button_);

  // Shown only with a failure, 12 below the button.
  errorBox_ = new QWidget(column);
  auto* errorLayout = new QVBoxLayout(errorBox_);
  // The gap lies inside the box, so it disappears along with the box when there is no failure to
  // show.
  errorLayout->setContentsMargins(0, 12 - form->spacing(), 0, 0);
  errorLabel_ = new QLabel(errorBox_);
  errorLabel_->setObjectName(QStringLiteral("signInError"));
  errorLabel_->setAlignment(Qt::AlignHCenter);
  errorLabel_->setWordWrap(true);
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  {
    QPalette p = errorLabel_->palette();
    p.setColor(QPalette::WindowText, TextStyle::failure(this));
    errorLabel_->setPalette(p);
  }
  errorLayout->addWidget(errorLabel_);
  errorBox_->hide();
  form->addWidget(errorBox_);
  outer->addLayout(centred(column));

  // Creating an account, and the account's own settings page.
  auto* create = new QVBoxLayout;
  create->setSpacing(2);
  create->setContentsMargins(0, 28, 0, 0);
  auto* noAccount = new QLabel(QStringLiteral("Don't have an account?"), this);
  create->addWidget(noAccount, 0, Qt::AlignHCenter);
  create->addWidget(new WebLink(QStringLiteral("Create One for Free"), homePage(), this), 0, Qt::AlignHCenter);
  outer->addLayout(create);

  auto* forgot = new QVBoxLayout;
  forgot->setSpacing(2);
  forgot->setContentsMargins(0, 12, 0, 0);
  auto* forgotLabel = secondaryLabel(QStringLiteral("Forgot your password?"), this);
  forgotLabel->setFont(TextStyle::callout());
  forgot->addWidget(forgotLabel, 0, Qt::AlignHCenter);
  accountLink_ = new WebLink(QStringLiteral("Open your Settings Page"), accountPage(false), this);
  accountLink_->setObjectName(QStringLiteral("accountPage"));
  accountLink_->setFont(TextStyle::callout());
  forgot->addWidget(accountLink_, 0, Qt::AlignHCenter);
  outer->addLayout(forgot);

  outer->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));

  // Return in the user name moves on; Return in the password signs in.
  user_->installEventFilter(this);
  password_->installEventFilter(this);
  connect(user_, &QLineEdit::textChanged, this, &SignInView::updateButton);
  connect(password_, &QLineEdit::textChanged, this, &SignInView::updateButton);
  // signIn() repeats the button's conditions, since the Return key reaches it without going
  // through the button.
  connect(button_, &QPushButton::clicked, this, &SignInView::signIn);
  if (dev_) {
    connect(dev_, &QCheckBox::toggled, this, [this](bool on) { accountLink_->setUrl(accountPage(on)); });
  }
  connect(&model_, &CoreModel::stateChanged, this, &SignInView::updateReason);

  // What the core remembers: the account name and the server it was on.
  const AppState& state = model_.state();
  if (user_->text().isEmpty()) user_->setText(state.user);
  // Has to come after the toggled connection above: checking the box then also moves the account
  // link to the test server. If the box stays unchecked there is no signal, and the link keeps the
  // production address it was built with.
  if (dev_) dev_->setChecked(state.dev);
  updateReason();
  updateButton();
  focusFirstField();
}

void SignInView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus is placed at the first showing. When the view is shown again later, the cursor stays
  // where the user left it.
  if (appeared_) return;
  appeared_ = true;
  focusFirstField();
}

void SignInView::focusFirstField() {
  // With a remembered account name only the password is missing, so the cursor goes there.
  QLineEdit* field = user_->text().isEmpty() ? user_ : password_;
  field->setFocus(Qt::OtherFocusReason);
}

bool SignInView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == user_) password_->setFocus(Qt::TabFocusReason);
      else if (watched == password_) signIn();
      // Return is consumed for both fields. Otherwise the line edit would pass it on to the
      // parent, and keyPressEvent() would start the sign-in from the user name field as well.
      return watched == user_ || watched == password_;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Receives Return when the focused child has left it unhandled, as from a check box.
void SignInView::keyPressEvent(QKeyEvent* event) {
  // The button is the window's default action.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    signIn();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SignInView::signIn() {
  // The busy test keeps a second Return from starting another login while the first is waiting.
  if (busy_ || user_->text().isEmpty() || password_->text().isEmpty()) return;
  setBusy(true);
  setError(QString());
  // Blanks around the user name are dropped, but the password is sent exactly as typed, because
  // blanks may belong to it.
  const QString user = CoreModel::trimBlanks(user_->text());
  const QString password = password_->text();
  // The permission is asked again at this moment, so a checked box alone doesn't select the test
  // server.
  const bool dev = model_.testServerAllowed() && dev_ && dev_->isChecked();
  model_.login(user, password, dev, remember_->isChecked(), this, [this](const OkResult& result) {
    // Comes first for either outcome, so the form can be used again after a failure. The password
    // is then still in its field for another try; clearing it on success disables the button
    // through textChanged.
    setBusy(false);
    // On success the state event replaces this view by the main view.
    if (result.ok) password_->clear();
    else setError(result.message);
  });
}

void SignInView::setBusy(bool busy) {
  busy_ = busy;
  button_->setText(busy ? QString() : QStringLiteral("Sign in"));
  // The visible text is empty while busy; the accessible name still tells a screen reader what the
  // button is.
  button_->setAccessibleName(QStringLiteral("Sign in"));
  spinner_->setVisible(busy);
  // busy_ must be set before this, as updateButton() reads it.
  updateButton();
}

void SignInView::setError(const QString& error) {
  error_ = error;
  errorLabel_->setText(error);
  errorBox_->setVisible(!error.isEmpty());
}

void SignInView::updateButton() {
  // Keep this in step with the test at the top of signIn(), or the button could look usable and do
  // nothing.
  button_->setEnabled(!busy_ && !user_->text().isEmpty() && !password_->text().isEmpty());
}

void SignInView::updateReason() { reason_->setText(reason(model_.state())); }
