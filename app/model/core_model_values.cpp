/*
 * Stores values handed to the model and announces them by signal. Where a setter compares first,
 * an equal value returns early with no signal, which also stops loops between a view and the
 * model. The state, queue, undo list, library and update setters skip that comparison and signal
 * on every write, so their listeners must not take the signal as proof of a difference. The field
 * is written before the signal goes out, so a directly connected slot that reads the model back
 * gets the new value.
 */
#include "model/core_model.h"

#include <QTimer>

void CoreModel::setState(const AppState& v) {
  state_ = v;
  emit stateChanged();
}

void CoreModel::setRequests(const QList<RequestItem>& v) {
  // The comparison has to come before the assignment; afterwards the two lists would be equal and
  // requestsChanged would not be sent.
  const bool changed = v != requests_;
  requests_ = v;
  if (changed) emit requestsChanged();
  // Every write sets the counts outside the window, also an equal list.
  emit requestsWritten(requests_.size());
}

void CoreModel::setStatusText(const QString& v) {
  if (statusText_ == v) return;
  statusText_ = v;
  emit statusTextChanged();
}

void CoreModel::setTaken(const QList<RequestItem>& v) {
  if (taken_ == v) return;
  taken_ = v;
  emit takenChanged();
}

// setUnseen, which also drives the pulse, is in requests.cpp.

void CoreModel::setPulseOn(bool v) {
  if (pulseOn_ == v) return;
  pulseOn_ = v;
  emit pulseOnChanged();
}

void CoreModel::setQueue(const QueueState& v) {
  queue_ = v;
  emit queueChanged();
}

void CoreModel::setQueueUndo(const QList<QueueUndoEntry>& v) {
  queueUndo_ = v;
  emit queueUndoChanged();
}

void CoreModel::setQueueOn(bool v) {
  if (queueOn_ == v) return;
  queueOn_ = v;
  emit queueOnChanged();
}

void CoreModel::setFolders(const QStringList& v) {
  if (folders_ == v) return;
  folders_ = v;
  emit foldersChanged();
}

void CoreModel::setLibrary(const LibraryInfo& v) {
  library_ = v;
  emit libraryChanged();
}

void CoreModel::setProgressText(const QString& v) {
  if (progressText_ == v) return;
  progressText_ = v;
  emit progressTextChanged();
}

// An empty optional and 0.0 are different values here, so going from work without a known fraction
// to a bar at zero does signal.
void CoreModel::setProgress(const std::optional<double>& v) {
  if (progress_ == v) return;
  progress_ = v;
  emit progressChanged();
}

void CoreModel::setBusy(bool v) {
  if (busy_ == v) return;
  busy_ = v;
  emit busyChanged();
}

// Only records the flag. Callers such as togglePause and startScan tell the core themselves
// through indexPause.
void CoreModel::setReadPaused(bool v) {
  if (readPaused_ == v) return;
  readPaused_ = v;
  emit readPausedChanged();
}

// An equal number is silent, so onRead asks for the help by passing the current number plus one.
void CoreModel::setOpenHelp(int v) {
  if (openHelp_ == v) return;
  openHelp_ = v;
  emit openHelpChanged();
}

void CoreModel::setUpdate(const UpdateState& v) {
  update_ = v;
  emit updateChanged();
}

void CoreModel::setUpdateDismissed(const QString& v) {
  if (updateDismissed_ == v) return;
  updateDismissed_ = v;
  emit updateDismissedChanged();
}

void CoreModel::setUpdatingNow(bool v) {
  if (updatingNow_ == v) return;
  updatingNow_ = v;
  emit updatingNowChanged();
}

// setWindowMode, which also stores and applies the mode, is in window_modes.cpp.

void CoreModel::setTab(Tab v) {
  if (tab_ == v) return;
  tab_ = v;
  emit tabChanged();
}

void CoreModel::setSelectedRequest(const std::optional<qint64>& v) {
  if (selectedRequest_ == v) return;
  selectedRequest_ = v;
  emit selectedRequestChanged();
}

void CoreModel::setSelectedSinger(const std::optional<qint64>& v) {
  if (selectedSinger_ == v) return;
  selectedSinger_ = v;
  emit selectedSingerChanged();
}

void CoreModel::setSearchText(const QString& v) {
  if (searchText_ == v) return;
  searchText_ = v;
  emit searchTextChanged();
}

void CoreModel::setFocusSearch(int v) {
  if (focusSearch_ == v) return;
  focusSearch_ = v;
  emit focusSearchChanged();
}

void CoreModel::setSearchType(int v) {
  if (searchType_ == v) return;
  searchType_ = v;
  emit searchTypeChanged();
}

void CoreModel::setSearchResults(const QList<SongItem>& v) {
  if (searchResults_ == v) return;
  searchResults_ = v;
  emit searchResultsChanged();
}

void CoreModel::setSearchCount(const QString& v) {
  if (searchCount_ == v) return;
  searchCount_ = v;
  emit searchCountChanged();
}

void CoreModel::setMainWindow(QWidget* w) {
  if (mainWindow_ == w) return;
  // Must run while mainWindow_ still holds the former window. Otherwise that window's later
  // destruction would announce a change although another one is already set.
  if (mainWindow_) disconnect(mainWindow_, &QObject::destroyed, this, nullptr);
  mainWindow_ = w;
  // The pointer goes back to none by itself when the window goes away.
  if (w) connect(w, &QObject::destroyed, this, [this] { emit mainWindowChanged(); });
  emit mainWindowChanged();
}
