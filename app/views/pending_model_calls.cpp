#include "views/pending_model_calls.h"

#include <QActionGroup>
#include <QMenu>
#include <QMimeData>

#include "model/drag_out.h"
#include "views/icons.h"

namespace pending {

namespace {

void slowOk(CoreModel& model, std::function<char*()> call, Done done) {
  const CoreApi* api = &model.core();
  model.runSlow(
      [api, call = std::move(call)] {
        char* answer = call();
        QByteArray copy = answer ? QByteArray(answer) : QByteArray();
        if (answer) api->free(answer);
        return copy;
      },
      [done = std::move(done)](const QByteArray& answer) {
        done(parse<OkResult>(answer).value_or(OkResult::noAnswer()));
      });
}

std::optional<qint64> readId(const QMimeData& data, const QString& type) {
  if (!data.hasFormat(type)) return std::nullopt;
  const QString text = QString::fromUtf8(data.data(type));
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  if (!ok || text.isEmpty() || text.trimmed() != text) return std::nullopt;
  return id;
}

}  // namespace

void reply(CoreModel& model, const QString& guestId, const QString& text, Done done) {
  const QByteArray g = guestId.toUtf8();
  const QByteArray t = text.toUtf8();
  const CoreApi* api = &model.core();
  slowOk(model, [api, g, t] { return api->reply(g.constData(), t.constData()); }, std::move(done));
}

void takeOver(CoreModel& model, Done done) {
  const CoreApi* api = &model.core();
  slowOk(model, [api] { return api->takeOver(); }, std::move(done));
}

void setStatus(CoreModel& model, int status, Done done) {
  const CoreApi* api = &model.core();
  slowOk(model, [api, status] { return api->setStatus(status); }, std::move(done));
}

void togglePause(CoreModel& model) {
  const bool paused = !model.readPaused();
  model.setReadPaused(paused);
  model.core().indexPause(paused ? 1 : 0);
  if (paused) model.setProgressText(QStringLiteral("Reading songs: paused."));
}

void dropIntoQueue(CoreModel& model, int row, const QMimeData& data) {
  DragOut::shared().droppedInside = true;
  if (auto id = readId(data, QStringLiteral("application/x-com.kestrelworks.ovalis.queue-item"))) {
    model.core().queueMove(*id, row);
    model.setSelectedSinger(*id);
  } else if (auto req = readId(data, QStringLiteral("application/x-com.kestrelworks.ovalis.request"))) {
    if (model.core().queueAddRequest(*req, row) != 1)
      model.setStatusText(QStringLiteral("Only song requests can go in the rotation."));
  }
  // A dropped song file asks for the walk-up singer's name: the model's own
  // drop handling does that.
}

void signOut(CoreModel& model) { model.core().logout(); }

void fillWindowModeMenu(QMenu& menu, CoreModel& model) {
  using Mode = CoreModel::WindowMode;
  struct Entry {
    Mode mode;
    const char* title;
    const char* symbol;
  };
  static const Entry entries[] = {
      {Mode::normal, "Window", "macwindow"},
      {Mode::top, "Float on Top", "macwindow.on.rectangle"},
      {Mode::menubar, "Menu Bar", "menubar.rectangle"},
      {Mode::mini, "Mini Badge", "capsule"},
  };
  auto* group = new QActionGroup(&menu);
  const QColor ink = menu.palette().color(QPalette::WindowText);
  for (const Entry& e : entries) {
    QAction* a = menu.addAction(Icons::tintedIcon(QLatin1String(e.symbol), ink, 16), QLatin1String(e.title));
    a->setCheckable(true);
    a->setChecked(model.windowMode() == e.mode);
    group->addAction(a);
    const Mode mode = e.mode;
    QObject::connect(a, &QAction::triggered, &model, [&model, mode] {
      if (model.windowMode() == mode) return;
      model.setWindowMode(mode);
      model.setSetting(QStringLiteral("window_mode"), CoreModel::windowModeRaw(mode));
    });
  }
}

}  // namespace pending
