// Request handling: the list as the core sends it, what the DJ has seen, and
// taking, bringing back, moving, renaming, the DJ's own requests from dropped
// files, and replying.
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "platform/chime_audio.h"
#include "platform/notifications_dbus.h"
#include "views/name_dialog.h"

namespace {

// Length of one pulse phase: pulseTick flips pulseOn_ on each timeout, so a full on and off takes
// 1800 ms.
constexpr int kPulseMs = 900;

}  // namespace

const QString& CoreModel::requestDragType() {
  static const QString t = ovcRequestType();
  return t;
}

const QString& CoreModel::queueItemDragType() {
  static const QString t = ovcQueueItemType();
  return t;
}

const QStringList& CoreModel::requestDropTypes() {
  static const QStringList types{requestDragType(), fileUrlType()};
  return types;
}

// Checked by hand so that only an optional sign and decimal digits pass: "+42" gives 42, while "
// 42", "42a", a lone "-" and an empty text give nothing. That leaves toLongLong to refuse numbers
// beyond 64 bits.
std::optional<qint64> CoreModel::readID(const QByteArray& text) {
  qsizetype i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return std::nullopt;
  for (qsizetype j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  }
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);  // false on overflow
  if (!ok) return std::nullopt;
  return v;
}

QList<CoreModel::DropItem> CoreModel::dropItems(const QMimeData* mime) {
  QList<DropItem> items;
  if (!mime) return items;
  const QList<QUrl> urls = mime->urls();
  DropItem own;
  for (const QString& type : {requestDragType(), queueItemDragType()}) {
    if (mime->hasFormat(type)) own.data.insert(type, mime->data(type));
  }
  // A drag of the program's own kind becomes one item that holds its types and at most the first
  // URL. Returning here keeps its URLs from being counted again as dropped files.
  if (!own.data.isEmpty()) {
    if (!urls.isEmpty()) own.url = urls.first();
    items.append(own);
    return items;
  }
  for (const QUrl& u : urls) items.append(DropItem{{}, u});
  return items;
}

// ---- what tells the DJ ----------------------------------------------------

Notifier* CoreModel::notifier() {
  if (!notifier_) {
    auto* n = new DBusNotifier(
        QDBusConnection::sessionBus(), [this](const QString& line) { log(QStringLiteral("ui"), line); },
        [this] { raiseMainWindow(); }, this);
    notifier_ = n;
  }
  return notifier_;
}

void CoreModel::setNotifier(Notifier* n) { notifier_ = n; }

ChimePlayer* CoreModel::chimePlayer() {
  if (!chimePlayer_) chimePlayer_ = new ChimeAudio(this);
  return chimePlayer_;
}

void CoreModel::setChimePlayer(ChimePlayer* c) { chimePlayer_ = c; }

NameAsker* CoreModel::nameAsker() {
  if (!nameAsker_) {
    static DialogNameAsker asker([] { return QApplication::activeWindow(); });
    nameAsker_ = &asker;
  }
  return nameAsker_;
}

void CoreModel::setNameAsker(NameAsker* a) { nameAsker_ = a; }

void CoreModel::raiseMainWindow() {
  QWidget* w = mainWindow();
  if (!w) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isWindow() && !top->isHidden() && !(top->windowFlags() & Qt::Tool)) {
        w = top;
        break;
      }
    }
  }
  if (!w) return;
  // Only the minimized bit is cleared, so a maximized window comes back maximized.
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->show();
  w->raise();
  w->activateWindow();
}

// ---- the list -----------------------------------------------------------

void CoreModel::showRequests(const QList<RequestItem>& list) {
  // seen_ has no value until the first list, even an empty one, has come in. After {1, 2}, a list
  // {2, 3, 4} finds 3 and 4 fresh and alerts once for both.
  if (!seen_) {
    // The requests open at start never alert.
    QSet<qint64> ids;
    for (const RequestItem& r : list) ids.insert(r.id);
    seen_ = ids;
    setRequests(list);
    return;
  }
  QList<RequestItem> fresh;
  for (const RequestItem& r : list) {
    if (!seen_->contains(r.id)) {
      // Entered at once, so an id that stands twice in one list counts once. Ids are not taken out
      // here, so a request brought back does not alert again.
      seen_->insert(r.id);
      fresh.append(r);
    }
  }
  if (!fresh.isEmpty()) {
    Alerts::notify(*notifier(), fresh, setting(QStringLiteral("notify")), mainWindow(),
                   windowMode() == WindowMode::menubar);
    chimePlayer()->play(setting(QStringLiteral("chime_device")));
    setUnseen(true);
  }
  setRequests(list);
}

void CoreModel::setUnseen(bool v) {
  if (unseen_ != v) {
    unseen_ = v;
    emit unseenChanged();
  }
  // The timer is replaced even when the flag was already set, so a new request starts the pulse
  // again from its on phase. stop() ends the ticks at once, while deleteLater keeps the object
  // valid for a timeout still being handled.
  if (pulseTimer_) {
    pulseTimer_->stop();
    pulseTimer_->deleteLater();
    pulseTimer_ = nullptr;
  }
  setPulseOn(v);
  if (v) {
    // A child of the model: it ends with it.
    pulseTimer_ = new QTimer(this);
    pulseTimer_->setInterval(kPulseMs);
    connect(pulseTimer_, &QTimer::timeout, this, &CoreModel::pulseTick);
    pulseTimer_->start();
  }
}

void CoreModel::pulseTick() { setPulseOn(!pulseOn_); }

void CoreModel::takeRequest(const RequestItem& request) {
  api_.requestDone(request.id);
  QList<RequestItem> stack = taken_;
  // Drops an earlier entry for the same id, so the latest taken is on top and stands once: [5, 8]
  // with 5 taken again becomes [8, 5].
  stack.removeIf([&](const RequestItem& r) { return r.id == request.id; });
  stack.append(request);
  setTaken(stack);
}

QString CoreModel::bringBack() {
  if (taken_.isEmpty()) {
    setStatusText(QStringLiteral("Nothing to bring back."));
    return statusText_;
  }
  QList<RequestItem> stack = taken_;
  // Last taken, first back. The stack shrinks before the core is asked, so the next call moves on
  // to the entry below.
  const RequestItem last = stack.takeLast();
  setTaken(stack);
  api_.requestRestore(last.id);
  setStatusText(QStringLiteral("Brought back ") + last.name + QStringLiteral("'s request."));
  return statusText_;
}

void CoreModel::renameRequest(const RequestItem& request) {
  if (!request.local) {
    setStatusText(QStringLiteral("Only walk-ups you added can be renamed: guests' names come from their phones."));
    return;
  }
  const QString initial = request.name == QLatin1String("Walk-Up") ? QString() : request.name;
  const auto name = nameAsker()->askName(QStringLiteral("Rename walk-up"), QStringLiteral("Name to call out:"),
                                         initial, QStringLiteral("Rename"));
  // No value means no change; an empty text is a value and is sent on.
  if (!name) return;
  // An empty name is stored as "Walk-Up" by the core.
  api_.requestRename(request.id, trimSpacesAndTabs(*name).toUtf8().constData());
}

bool CoreModel::dropIntoRequests(int row, const QMimeData* mime) {
  if (mime && mime->hasFormat(requestDragType())) {
    // An unreadable id does not end the drop: the files below get their turn.
    if (auto id = readID(mime->data(requestDragType()))) {
      api_.requestMove(*id, row);
      setSelectedRequest(*id);
      return true;
    }
  }
  const QList<QUrl> files = fileURLs(mime);
  for (int i = 0; i < files.size(); ++i) {
    // Each file goes one row further, which keeps their order: three files dropped at row 2 ask
    // for rows 2, 3 and 4.
    api_.requestAddSong("", QFile::encodeName(files[i].toLocalFile()).constData(), row + i);
  }
  return !files.isEmpty();
}

void CoreModel::dropIntoRequests(int row, const QList<DropItem>& items) {
  DragOut::shared().droppedInside = true;
  int position = row;
  for (const DropItem& item : items) {
    if (item.data.contains(requestDragType())) {
      // Applied after the drop has returned, as a load would be.
      const auto id = readID(item.data.value(requestDragType()));
      if (id) {
        QMetaObject::invokeMethod(
            this,
            [this, id = *id, row] {
              api_.requestMove(id, row);
              setSelectedRequest(id);
            },
            Qt::QueuedConnection);
      }
      // A request ends the drop here, even with an unreadable id; the items after it are left
      // alone.
      return;
    }
    if (item.url) {
      const int at = position++;
      if (item.url->isLocalFile()) {
        // The queued call runs after items may be gone, so the lambda captures its own copy of the
        // bytes.
        const QByteArray path = QFile::encodeName(item.url->toLocalFile());
        QMetaObject::invokeMethod(
            this, [this, path, at] { api_.requestAddSong("", path.constData(), at); }, Qt::QueuedConnection);
      }
    }
  }
}

void CoreModel::reply(const QString& guestId, const QString& text, std::function<void(const OkResult&)> done) {
  // Made into bytes here and captured by value, because the task can still be running after this
  // call has returned.
  const QByteArray guest = guestId.toUtf8();
  const QByteArray body = text.toUtf8();
  runSlow([this, guest, body] { return take(api_.reply(guest.constData(), body.constData())); },
          [done = std::move(done)](const QByteArray& answer) {
            // An answer that does not decode still reaches done, as noAnswer(); an empty done is
            // allowed.
            if (done) done(parse<OkResult>(answer).value_or(OkResult::noAnswer()));
          });
}
