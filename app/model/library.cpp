// The library: folders, file types, scan, read and upload progress.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include "model/alerts.h"
#include "model/core_model.h"

namespace {

// Progress payloads: a missing or mistyped value reads as false, 0 or "".
bool flag(const QVariantMap& m, const QString& key) {
  // A missing key gives an invalid variant, which fails the type test. A number such as 1 also
  // reads as false.
  const QVariant v = m.value(key);
  return v.typeId() == QMetaType::Bool && v.toBool();
}

qint64 number(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  // Only a 64-bit integer counts; a value held as a double or a string reads as 0 and is not
  // converted.
  return v.typeId() == QMetaType::LongLong ? v.toLongLong() : 0;
}

QString text(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Uses the default locale's digit grouping, so 12345 reads 12,345 under US English.
QString count(qint64 n) { return QLocale().toString(n); }

const QString kFolders = QStringLiteral("folders");
const QString kFormats = QStringLiteral("formats");

}  // namespace

// A set alerts_ takes precedence over the platform's dialogs.
ModalAlerts& CoreModel::alerts() const { return alerts_ ? *alerts_ : ModalAlerts::platform(); }

// library_ is up to date when this returns, which onRead relies on when it tests the total
// straight afterwards.
void CoreModel::refreshLibrary() {
  // Assigned also when the answer does not decode, so readers redraw.
  setLibrary(parse<LibraryInfo>(libraryAnswer()).value_or(library_));
}

void CoreModel::refreshLibraryInBackground() {
  // Each ask takes a new number, and its answer counts only while that number is the latest and
  // libraryChanges_ has not moved. With asks 4 and 5 under way, the answer to 4 finds libraryAsks_
  // at 5 and is dropped, in whichever order the two arrive.
  const int asked = ++libraryAsks_;
  const int changes = libraryChanges_;
  runSlow([this] { return take(api_.library()); },
          [this, asked, changes](const QByteArray& answer) {
            if (asked != libraryAsks_ || changes != libraryChanges_) return;
            // An answer that does not decode keeps the present library but still signals.
            setLibrary(parse<LibraryInfo>(answer).value_or(library_));
          });
}

void CoreModel::onScan(const QByteArray& json) {
  const auto m = jsonObject(json);
  if (!m) return;
  const qint64 found =
      number(*m, QStringLiteral("music")) + number(*m, QStringLiteral("karaoke")) + number(*m, QStringLiteral("video"));
  // A finished walk is followed by the read pass, so the line stays busy.
  setBusy(true);
  // The walk reports only what it has found so far, not a total, so there is no fraction to show.
  setProgress(std::nullopt);
  // Tested before "done", so an automatic walk keeps this line even in its last report and does
  // not announce a count.
  if (flag(*m, QStringLiteral("auto"))) {
    setProgressText(QStringLiteral(u"Checking your music folders for changes…"));
  } else if (flag(*m, QStringLiteral("done"))) {
    setProgressText(QStringLiteral("Found ") + count(found) + QStringLiteral(" songs."));
  } else {
    setProgressText(QStringLiteral(u"Looking for songs… ") + count(found) + QStringLiteral(" so far"));
  }
}

void CoreModel::onRead(const QByteArray& json) {
  const auto m = jsonObject(json);
  if (!m) return;
  if (flag(*m, QStringLiteral("done"))) {
    setBusy(false);
    setProgress(std::nullopt);
    setProgressText(QStringLiteral("Your library is up to date."));
    // Has to come before the test of library_.total below, which would otherwise judge the library
    // as it was before this pass.
    refreshLibrary();
    // The help opens once per data folder, after the first pass that leaves
    // songs in the library.
    if (library_.total != 0 && setting(QStringLiteral("help_shown")) != QLatin1String("1")) {
      // Stored before the help is requested, so a later finished pass finds the setting and does
      // not open it again.
      setSetting(QStringLiteral("help_shown"), QStringLiteral("1"));
      setOpenHelp(openHelp_ + 1);
    }
    return;
  }
  const qint64 total = number(*m, QStringLiteral("total"));
  const qint64 remaining = number(*m, QStringLiteral("remaining"));
  const qint64 left = number(*m, QStringLiteral("eta"));
  setBusy(true);
  // With total 200 and remaining 50 this gives 150 / 200 = 0.75. A total of 0 or a missing one
  // gives 0.0 and avoids dividing by zero.
  setProgress(total >= 1 ? static_cast<double>(total - remaining) / static_cast<double>(total) : 0.0);
  // Reports can still arrive after a pause; they move the bar but must not overwrite the "paused"
  // line written by togglePause.
  if (!readPaused_) {
    QString line = QStringLiteral("Reading songs: ") + count(remaining) + QStringLiteral(" to go");
    if (left >= 1) line += QStringLiteral(", about ") + eta(left);
    setProgressText(line + QStringLiteral(" (you can keep working)"));
  }
  // While the library counts as empty, each progress report reads it again, so the first songs
  // show before the pass is done. Once the total is not zero, the next read waits for the final
  // report.
  if (library_.total == 0) refreshLibrary();
}

// Seconds up to 89, then minutes rounded to the nearest, then hours and minutes rounded down from
// 5400. So 90 gives (90 + 30) / 60 = "2 min", 5399 gives "90 min", 5400 gives "1 h 30 min" and
// 7199 gives "1 h 59 min".
QString CoreModel::eta(qint64 seconds) {
  if (seconds <= 89) return QString::number(seconds) + QStringLiteral(" s");
  if (seconds < 5400) return QString::number((seconds + 30) / 60) + QStringLiteral(" min");
  return QString::number(seconds / 3600) + QStringLiteral(" h ") + QString::number(seconds % 3600 / 60) +
         QStringLiteral(" min");
}

void CoreModel::onUpload(const QByteArray& json) {
  const auto m = jsonObject(json);
  if (!m) return;
  const bool automatic = flag(*m, QStringLiteral("auto"));
  if (flag(*m, QStringLiteral("done"))) {
    setBusy(false);
    setProgress(std::nullopt);
    // The service's answer text can end in a line break or hold several
    // lines; the progress line shows it as one line.
    const QString message = text(*m, QStringLiteral("message")).simplified();
    if (!automatic) {
      setProgressText(message);
    } else if (flag(*m, QStringLiteral("ok"))) {
      setProgressText(QStringLiteral("Automatic upload: ") + message);
    } else {
      // Seconds since the epoch, shown as a local time of day. A missing value reads as 0 and
      // gives the wording "later."
      const qint64 retryAt = number(*m, QStringLiteral("retry_at"));
      const QString when =
          retryAt >= 1
              ? QStringLiteral("at ") +
                    QLocale().toString(QDateTime::fromSecsSinceEpoch(retryAt).time(), QLocale::ShortFormat) +
                    QLatin1Char('.')
              : QStringLiteral("later.");
      setProgressText(QStringLiteral("Your song list changed. It couldn't be uploaded yet, so it will be tried again ") +
                      when);
    }
    return;
  }
  const QString stage = text(*m, QStringLiteral("stage"));
  const bool sending = stage == QLatin1String("send");
  setBusy(true);
  if (automatic && !sending) {
    // The fraction of an earlier job stays up while the core checks quietly.
    setProgressText(QStringLiteral(u"Your song list changed: uploading it…"));
    return;
  }
  // Only sending has a known share: a percent of 45 becomes 0.45. The other stages clear the
  // fraction.
  setProgress(sending ? std::optional<double>(static_cast<double>(number(*m, QStringLiteral("percent"))) / 100.0)
                      : std::nullopt);
  if (stage == QLatin1String("check")) {
    setProgressText(QStringLiteral(u"Checking with the server…"));
  } else if (stage == QLatin1String("zip")) {
    setProgressText(QStringLiteral(u"Packing your song list…"));
  } else {
    // Also covers a stage name that is neither "check" nor "zip", not just "send".
    setProgressText(QStringLiteral(u"Uploading your song list…"));
  }
}

// Returns true only when the core has accepted the scan; settingsClosed depends on this to decide
// whether it must lift its own pause.
bool CoreModel::startScan() {
  if (folders_.isEmpty()) {
    setStatusText(QStringLiteral("Add a music folder first."));
    return false;
  }
  // Asked before anything is changed, so a refusal leaves the pause, the busy mark and the
  // progress line as they were.
  if (api_.indexStart(0) != 1) return false;
  // A pause of the DJ's would otherwise hold the new pass too.
  setReadPaused(false);
  // Sent whatever readPaused_ was, because settingsOpened can hold the core without setting that
  // flag.
  api_.indexPause(0);
  setBusy(true);
  setProgress(std::nullopt);
  setProgressText(QStringLiteral(u"Looking for songs…"));
  return true;
}

void CoreModel::togglePause() {
  // The flag flips first and the core is then sent the new value. Resuming writes no text; the
  // next report to onRead replaces the "paused" line.
  setReadPaused(!readPaused_);
  api_.indexPause(readPaused_ ? 1 : 0);
  if (readPaused_) setProgressText(QStringLiteral("Reading songs: paused."));
}

void CoreModel::uploadNow() {
  // A refused upload leaves the display untouched. An accepted one shows its first line at once,
  // without waiting for a report to onUpload.
  if (api_.upload() != 1) return;
  setBusy(true);
  setProgress(std::nullopt);
  setProgressText(QStringLiteral(u"Checking with the server…"));
}

// The result is only compared as a whole, never split again. The same folders in another order
// count as a change.
QString CoreModel::folderSettings() const {
  return setting(kFolders) + QLatin1Char('|') + setting(kFormats);
}

void CoreModel::settingsOpened() {
  settingsAtOpen_ = folderSettings();
  // Remembers whether the pause belongs to the settings window. If the user had already paused
  // reading, this stays false and closing the window leaves that pause in place. readPaused_ is
  // not touched, as it stands for the user's own choice.
  pausedForSettings_ = state_.indexing && !readPaused_;
  if (pausedForSettings_) api_.indexPause(1);
}

void CoreModel::settingsClosed() {
  const bool changed = folderSettings() != settingsAtOpen_;
  // A rescan that the core accepts lifts the pause itself; one that does not
  // start (no folder left, or refused) must not leave reading held with
  // nothing on screen saying so.
  const bool started = changed && startScan();
  if (!started && pausedForSettings_) api_.indexPause(0);
  pausedForSettings_ = false;
}

// Keeps the list in memory and the stored setting together, one folder per line. Changes to the
// folders go through here so that folderSettings sees them; no scan starts from here.
void CoreModel::storeFolders(const QStringList& list) {
  setFolders(list);
  setSetting(kFolders, list.join(QLatin1Char('\n')));
}

void CoreModel::addFolders() {
  QString start = setting(QStringLiteral("browse_folder"));
  // A remembered folder may have been removed or unmounted since. The music folder is tried next,
  // and if that is missing too the dialog gets an empty start path.
  if (start.isEmpty() || !QFileInfo(start).isDir()) {
    start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!start.isEmpty() && !QFileInfo(start).isDir()) start.clear();
  }
  QStringList chosen;
  for (const QString& path : alerts().chooseFolders(QStringLiteral("Add a music folder"), QStringLiteral("Add"), start))
    chosen.append(QDir::cleanPath(QDir(path).absolutePath()));
  if (chosen.isEmpty()) return;

  const QString first = chosen.first();
  // The next dialog opens beside the folder just picked: /home/a/Music stores /home/a. For /Music
  // the part before the slash is empty, so /Music itself is stored.
  QString parent = first.left(first.lastIndexOf(QLatin1Char('/')));
  if (parent.isEmpty() || parent == QLatin1String("/")) parent = first;
  setSetting(QStringLiteral("browse_folder"), parent);
  addFolderPaths(chosen);
}

void CoreModel::addFolderPaths(const QStringList& paths) {
  QStringList chosen;
  // Paths are made absolute and cleaned so that the duplicate test below can compare plain
  // strings: /music/rock/../ becomes /music. Callers may pass them in any form.
  for (const QString& path : paths) chosen.append(QDir::cleanPath(QDir(path).absolutePath()));
  QStringList list = folders_;
  QStringList refusals;
  for (const QString& path : chosen) {
    // An empty answer means the folder is accepted; any other text is the reason shown to the
    // user. One refusal does not stop the remaining folders.
    const QString problem = QString::fromUtf8(take(api_.folderProblem(path.toUtf8().constData())));
    if (!problem.isEmpty()) {
      refusals.append(path + QLatin1Char('\n') + problem);
      continue;
    }
    // Letter case makes a different folder on this system.
    if (!list.contains(path)) list.append(path);
  }
  // Stored before the alert, so the accepted folders are already kept while the refusals are on
  // screen.
  storeFolders(list);
  if (!refusals.isEmpty()) alerts().inform(QStringLiteral("Not added"), refusals.join(QStringLiteral("\n\n")));
}

void CoreModel::removeFolder(const QString& path) {
  QStringList list = folders_;
  // Matches the exact string, so the path must be spelled as it is in folders_; it is not cleaned
  // here.
  list.removeAll(path);
  storeFolders(list);
}

QList<FormatItem> CoreModel::loadFormats() const {
  // An answer that does not decode looks the same to callers as a list with no formats.
  return parseList<FormatItem>(take(api_.formats())).value_or(QList<FormatItem>{});
}

void CoreModel::setFormats(const QList<FormatItem>& items) {
  QStringList keys;
  for (const FormatItem& item : items) {
    // Only the keys that are on are stored, so switching a format off means leaving it out.
    if (item.on) keys.append(item.key);
  }
  setSetting(kFormats, keys.join(QLatin1Char(',')));
}

// Accepts null and gives an empty list. Web addresses are left out, since callers need a path on
// disk.
QList<QUrl> CoreModel::fileURLs(const QMimeData* data) {
  QList<QUrl> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.append(url);
  }
  return files;
}
