// The bridge to the core: the data folder, the start sequence, the calling
// convention and event delivery.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>

#include "model/core_model.h"
#include "model/updater.h"

namespace {

// PRETTY_NAME of /etc/os-release, else "Linux".
QString systemName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) continue;
    while (!f.atEnd()) {
      const QString line = QString::fromUtf8(f.readLine()).trimmed();
      if (!line.startsWith(QLatin1String("PRETTY_NAME="))) continue;
      QString value = line.mid(12);
      if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
          value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
      }
      return value;
    }
  }
  return QStringLiteral("Linux");
}

// The table the model holds after shutdown: every call does nothing and
// answers nothing (a null text, 0), except releasing texts the core gave out.
CoreApi inertCore(void (*release)(void*)) {
  CoreApi t{};
  t.start = [](const char*, CoreEventCallback, void*) { return 0; };
  t.shutdown = [] {};
  t.free = release;
  t.log = [](const char*, const char*) {};
  t.state = []() -> char* { return nullptr; };
  t.setting = [](const char*) -> char* { return nullptr; };
  t.setSetting = [](const char*, const char*) {};
  t.login = [](const char*, const char*, int, int) -> char* { return nullptr; };
  t.logout = [] {};
  t.takeOver = []() -> char* { return nullptr; };
  t.formats = []() -> char* { return nullptr; };
  t.folderProblem = [](const char*) -> char* { return nullptr; };
  t.indexStart = [](int) { return 0; };
  t.indexPause = [](int) {};
  t.search = [](const char*, int, int) -> char* { return nullptr; };
  t.library = []() -> char* { return nullptr; };
  t.upload = [] { return 0; };
  t.requests = []() -> char* { return nullptr; };
  t.requestDone = [](int64_t) { return 0; };
  t.requestRestore = [](int64_t) { return 0; };
  t.requestAddSong = [](const char*, const char*, int) -> int64_t { return 0; };
  t.requestMove = [](int64_t, int) { return 0; };
  t.requestRename = [](int64_t, const char*) { return 0; };
  t.setStatus = [](int) -> char* { return nullptr; };
  t.reply = [](const char*, const char*) -> char* { return nullptr; };
  t.queue = []() -> char* { return nullptr; };
  t.queueAddRequest = [](int64_t, int) { return 0; };
  t.queueAddSong = [](const char*, const char*, int) { return 0; };
  t.queueMove = [](int64_t, int) { return 0; };
  t.queueRename = [](int64_t, const char*) { return 0; };
  t.queueRemove = [](int64_t) { return 0; };
  t.queueStart = [](int64_t) { return 0; };
  t.queueClearNow = [] { return 0; };
  t.queueRestore = [](int64_t, int, int) { return 0; };
  t.updateConfig = [](int) {};
  t.updateCheck = [] {};
  t.updateState = []() -> char* { return nullptr; };
  return t;
}

}  // namespace

QString CoreModel::dataDirFor(const QStringList& args) {
  // The first "--data" counts; as the last argument it is ignored.
  const qsizetype at = args.indexOf(QStringLiteral("--data"));
  if (at >= 0 && at + 1 < args.size()) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(args.at(at + 1)));
  }
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Ovl");
}

// Missing parents with the usual mode, the data folder itself private to the
// user, as the core makes it.
void CoreModel::makeDataDir(const QString& dir) {
  const QFileInfo info(dir);
  if (info.exists()) return;
  QDir().mkpath(info.absolutePath());
  ::mkdir(QFile::encodeName(dir).constData(), 0700);
}

CoreModel::CoreModel(const CoreApi& api, QStringList args, QString programDir, QObject* parent)
    : QObject(parent), table_(api), args_(std::move(args)), programDir_(std::move(programDir)) {
  dataDir_ = dataDirFor(args_);
  testServerAllowed_ = !Updater::installed(programDir_) || args_.contains(QStringLiteral("--dev"));
  slowPool_ = new QThreadPool;
  slowPool_->setMaxThreadCount(4);
}

CoreModel::~CoreModel() {
  // A call still running after the wait keeps its pool: deleting it would
  // wait without end.
  if (slowPool_->waitForDone(kShutdownWaitMs)) delete slowPool_;
}

QByteArray CoreModel::take(char* result) const {
  if (!result) return QByteArray();
  QByteArray copy(result);
  api_.free(result);
  return copy;
}

QString CoreModel::setting(const QString& key) const {
  return QString::fromUtf8(take(api_.setting(key.toUtf8().constData())));
}

void CoreModel::setSetting(const QString& key, const QString& value) const {
  api_.setSetting(key.toUtf8().constData(), value.toUtf8().constData());
}

void CoreModel::log(const QString& tag, const QString& text) const {
  api_.log(tag.toUtf8().constData(), text.toUtf8().constData());
}

int CoreModel::start() {
  makeDataDir(dataDir_);
  // Set before the core's threads run; they read these two without a lock.
  libraryCall_ = table_.library;
  freeCall_ = table_.free;
  const int result = api_.start(QFile::encodeName(dataDir_).constData(), &CoreModel::eventCallback, this);
  if (result != 1) {
    libraryCall_ = nullptr;
    return result;
  }
  started_ = true;

  setState(parse<AppState>(take(api_.state())).value_or(AppState{}));
  showRequests(parseList<RequestItem>(take(api_.requests())).value_or(QList<RequestItem>{}));
  setQueue(parse<QueueState>(take(api_.queue())).value_or(QueueState{}));
  setQueueOn(setting(QStringLiteral("use_queue")) != QLatin1String("0"));
  restoreWindowMode(setting(QStringLiteral("window_mode")));

  QStringList folders;
  for (const QString& piece : setting(QStringLiteral("folders")).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // Only spaces and tabs are trimmed from a stored folder.
    qsizetype b = 0, e = piece.size();
    while (b < e && (piece[b] == QLatin1Char(' ') || piece[b] == QLatin1Char('\t'))) ++b;
    while (e > b && (piece[e - 1] == QLatin1Char(' ') || piece[e - 1] == QLatin1Char('\t'))) --e;
    if (e > b) folders.append(piece.mid(b, e - b));
  }
  setFolders(folders);
  startLibrary();

  setUpdateDismissed(setting(QStringLiteral("update_dismissed")));
  if (Updater::installed(programDir_)) api_.updateConfig(Updater::versionNumber(Updater::versionText()));
  setUpdate(parse<UpdateState>(take(api_.updateState())).value_or(UpdateState{}));

  log(QStringLiteral("ui"),
      QStringLiteral("Ovalis for Linux ") + Updater::versionText() + QStringLiteral(", ") + systemName());
  return 1;
}

// Counting a large library takes the core a while: a start that remembers
// the summary of the last run shows that at once and takes the core's answer
// from a background task. Without one (a first run) the core is asked here.
void CoreModel::startLibrary() {
  const QByteArray seen = setting(kLibrarySeenKey).toUtf8();
  std::optional<LibraryInfo> remembered = seen.isEmpty() ? std::nullopt : parse<LibraryInfo>(seen);
  if (!remembered) {
    refreshLibrary();
  } else {
    setLibrary(*remembered);
    refreshLibraryInBackground();
  }
  librarySeen_ = QString::fromUtf8(seen);
  rememberLibrary();
  libraryEmpty_ = library_.total == 0;
  connect(this, &CoreModel::libraryChanged, this, [this] {
    ++libraryChanges_;
    libraryEmpty_ = library_.total == 0;
    rememberLibrary();
  });
}

void CoreModel::rememberLibrary() {
  const QString text = QStringLiteral(R"({"total":%1,"readable":%2,"unreadable":%3,"pending":%4,"music":%5,)"
                                      R"("karaoke":%6,"video":%7})")
                           .arg(library_.total)
                           .arg(library_.readable)
                           .arg(library_.unreadable)
                           .arg(library_.pending)
                           .arg(library_.music)
                           .arg(library_.karaoke)
                           .arg(library_.video);
  if (text == librarySeen_) return;
  librarySeen_ = text;
  setSetting(kLibrarySeenKey, text);
}

void CoreModel::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  if (!started_) return;
  // Slow calls not begun are dropped; one still in the core after this wait
  // is the core's to end, and its answer is dropped.
  slowPool_->clear();
  slowPool_->waitForDone(kShutdownWaitMs);
  void (*const coreShutdown)() = table_.shutdown;
  table_ = inertCore(table_.free);
  coreShutdown();
}

void CoreModel::eventCallback(void* ctx, int code, const char* json) {
  if (!ctx || !json) return;
  auto* model = static_cast<CoreModel*>(ctx);
  QByteArray copy(json);
  // The end of a read pass, and reading while the library looks empty, make
  // the model read the library summary, which counts every song: it is read
  // here, on the core's thread that reported the read, and handed along with
  // the event.
  std::optional<QByteArray> summary;
  if (code == eventRead && model->libraryCall_) {
    if (const auto m = jsonObject(copy); m && (model->libraryEmpty_ || m->value(QStringLiteral("done")).toBool())) {
      char* text = model->libraryCall_();
      summary = text ? QByteArray(text) : QByteArray();
      if (text) model->freeCall_(text);
    }
  }
  // Always queued, also on the main thread: a change raised inside a call is
  // applied after that call has returned.
  QMetaObject::invokeMethod(
      model,
      [model, code, copy = std::move(copy), summary = std::move(summary)] {
        model->libraryAnswer_ = summary;
        model->handle(code, copy);
        model->libraryAnswer_.reset();
      },
      Qt::QueuedConnection);
}

QByteArray CoreModel::libraryAnswer() {
  if (libraryAnswer_) return *std::exchange(libraryAnswer_, std::nullopt);
  return take(api_.library());
}

void CoreModel::handle(int code, const QByteArray& json) {
  if (stopped_) return;
  switch (code) {
    case eventState:
      if (auto s = parse<AppState>(json)) setState(*s);
      break;
    case eventScan:
      onScan(json);
      break;
    case eventRead:
      onRead(json);
      break;
    case eventRequests:
      if (auto list = parseList<RequestItem>(json)) showRequests(*list);
      break;
    case eventUpload:
      onUpload(json);
      break;
    case eventMessage:
      if (auto map = parseTextMap(json); map && map->contains(QStringLiteral("message"))) {
        setStatusText(map->value(QStringLiteral("message")));
      }
      break;
    case eventQueue:
      if (auto q = parse<QueueState>(json)) setQueue(*q);
      break;
    case eventUpdate:
      if (auto u = parse<UpdateState>(json)) setUpdate(*u);
      break;
    default:
      break;
  }
}

void CoreModel::refreshState() { setState(parse<AppState>(take(api_.state())).value_or(state_)); }

void CoreModel::runSlow(std::function<QByteArray()> work, std::function<void(const QByteArray&)> apply) {
  if (stopped_) return;
  ++inFlight_;
  // The answer is always queued to the main thread, so apply never runs
  // before runSlow has returned, however quickly the work ends.
  (void)QtConcurrent::run(slowPool_, [this, work = std::move(work), apply = std::move(apply)]() mutable {
    QByteArray answer = work();
    QMetaObject::invokeMethod(
        this,
        [this, apply = std::move(apply), answer = std::move(answer)] {
          --inFlight_;
          if (!stopped_) apply(answer);
        },
        Qt::QueuedConnection);
  });
}
