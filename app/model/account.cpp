// Account actions: signing in, taking the account back to this computer and
// the request status. Each waits for the service on a background task; the
// core reports the new account state through its state event.
#include <QPointer>

#include "model/core_model.h"

// Raises the counter behind one busy flag, hands work to runSlow and lowers the counter when the
// answer arrives. The signal fires only on the steps 0 to 1 and 1 to 0: two overlapping calls
// count 1, 2, 1, 0 and emit twice, not four times.
void CoreModel::runAccountCall(std::function<QByteArray()> work, int CoreModel::*count, void (CoreModel::*changed)(),
                               QObject* context, OkHandler done) {
  if (stopped_) return;
  if ((this->*count)++ == 0) emit(this->*changed)();
  // The guard is null both when no context was given and when the context has been destroyed; this
  // flag keeps the two apart, so done still runs for a caller without a context.
  const bool bound = context != nullptr;
  QPointer<QObject> guard(context);
  runSlow(std::move(work), [this, count, changed, bound, guard, done = std::move(done)](const QByteArray& answer) {
    // Lowered before done runs, so the handler already sees this call as finished.
    if (--(this->*count) == 0) emit(this->*changed)();
    // An answer that does not parse becomes noAnswer(), so done gets a result either way.
    const OkResult result = parse<OkResult>(answer).value_or(OkResult::noAnswer());
    if (done && (!bound || guard)) done(result);
  });
}

void CoreModel::login(const QString& user, const QString& password, bool dev, bool remember, QObject* context,
                      OkHandler done) {
  runAccountCall(
      [this, u = user.toUtf8(), p = password.toUtf8(), dev, remember] {
        // The byte arrays are captured by value because this runs after login may have returned;
        // they keep the pointers valid during the call.
        return take(api_.login(u.constData(), p.constData(), dev ? 1 : 0, remember ? 1 : 0));
      },
      &CoreModel::signingIn_, &CoreModel::signingInChanged, context, std::move(done));
}

void CoreModel::takeOver(QObject* context, OkHandler done) {
  runAccountCall([this] { return take(api_.takeOver()); }, &CoreModel::takingOver_, &CoreModel::takingOverChanged,
                 context, std::move(done));
}

void CoreModel::setStatus(int status, QObject* context, OkHandler done) {
  runAccountCall([this, status] { return take(api_.setStatus(status)); }, &CoreModel::settingStatus_,
                 &CoreModel::settingStatusChanged, context, std::move(done));
}

void CoreModel::logout() { api_.logout(); }

QString CoreModel::defaultAlertText() { return QStringLiteral("It's your turn to sing! Please come up to the stage."); }

QString CoreModel::alertText() const {
  const QString stored = setting(QStringLiteral("alert_text"));
  // Narrows [b, e) from both ends: two spaces, "Hi", a space and a line break give b = 2, e = 4
  // and "Hi". Blank or empty text ends with b == e and yields the default.
  qsizetype b = 0, e = stored.size();
  const auto edge = [](QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
  };
  while (b < e && edge(stored[b])) ++b;
  while (e > b && edge(stored[e - 1])) --e;
  return b < e ? stored.mid(b, e - b) : defaultAlertText();
}
