// CoreModel: the one observable model of the program. Every stored value is
// a property with a change signal; views read them and redraw on the signal.
// The model reaches the core only through a CoreApi table, and all of it lives
// on the main thread: core events and the answers of the slow calls are
// queued there.
//
// The model's operations live in one source file per area: bridge.cpp (start,
// calls, events), requests.cpp, queue.cpp, account.cpp, library.cpp,
// search.cpp, window_modes.cpp, updates.cpp.
#pragma once

#include <atomic>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/core_api.h"
#include "model/records.h"

class QTimer;

class CoreModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(AppState state READ state WRITE setState NOTIFY stateChanged)
  Q_PROPERTY(QList<RequestItem> requests READ requests WRITE setRequests NOTIFY requestsChanged)
  Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
  Q_PROPERTY(QList<RequestItem> taken READ taken WRITE setTaken NOTIFY takenChanged)
  Q_PROPERTY(bool unseen READ unseen WRITE setUnseen NOTIFY unseenChanged)
  Q_PROPERTY(bool pulseOn READ pulseOn WRITE setPulseOn NOTIFY pulseOnChanged)
  Q_PROPERTY(QueueState queue READ queue WRITE setQueue NOTIFY queueChanged)
  Q_PROPERTY(QList<QueueUndoEntry> queueUndo READ queueUndo WRITE setQueueUndo NOTIFY queueUndoChanged)
  Q_PROPERTY(bool queueOn READ queueOn WRITE setQueueOn NOTIFY queueOnChanged)
  Q_PROPERTY(QStringList folders READ folders WRITE setFolders NOTIFY foldersChanged)
  Q_PROPERTY(LibraryInfo library READ library WRITE setLibrary NOTIFY libraryChanged)
  Q_PROPERTY(QString progressText READ progressText WRITE setProgressText NOTIFY progressTextChanged)
  Q_PROPERTY(std::optional<double> progress READ progress WRITE setProgress NOTIFY progressChanged)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
  Q_PROPERTY(bool readPaused READ readPaused WRITE setReadPaused NOTIFY readPausedChanged)
  Q_PROPERTY(int openHelp READ openHelp WRITE setOpenHelp NOTIFY openHelpChanged)
  Q_PROPERTY(UpdateState update READ update WRITE setUpdate NOTIFY updateChanged)
  Q_PROPERTY(QString updateDismissed READ updateDismissed WRITE setUpdateDismissed NOTIFY updateDismissedChanged)
  Q_PROPERTY(bool updatingNow READ updatingNow WRITE setUpdatingNow NOTIFY updatingNowChanged)
  Q_PROPERTY(WindowMode windowMode READ windowMode WRITE setWindowMode NOTIFY windowModeChanged)
  Q_PROPERTY(QWidget* mainWindow READ mainWindow WRITE setMainWindow NOTIFY mainWindowChanged)
  Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
  Q_PROPERTY(std::optional<qint64> selectedRequest READ selectedRequest WRITE setSelectedRequest NOTIFY selectedRequestChanged)
  Q_PROPERTY(std::optional<qint64> selectedSinger READ selectedSinger WRITE setSelectedSinger NOTIFY selectedSingerChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(int focusSearch READ focusSearch WRITE setFocusSearch NOTIFY focusSearchChanged)
  Q_PROPERTY(int searchType READ searchType WRITE setSearchType NOTIFY searchTypeChanged)
  Q_PROPERTY(QList<SongItem> searchResults READ searchResults WRITE setSearchResults NOTIFY searchResultsChanged)
  Q_PROPERTY(QString searchCount READ searchCount WRITE setSearchCount NOTIFY searchCountChanged)

 public:
  enum class Tab { requests, queue, search };
  Q_ENUM(Tab)
  enum class WindowMode { normal, top, menubar, mini };
  Q_ENUM(WindowMode)

  // The event codes of the core's callback; any other code is dropped.
  enum CoreEvent : int {
    eventState = 1,
    eventScan = 2,
    eventRead = 3,
    eventRequests = 4,
    eventUpload = 5,
    eventMessage = 6,
    eventQueue = 7,
    eventUpdate = 8,
  };

  // args: the command line (the program path first, as Qt gives it);
  // programDir: the folder holding the executable.
  explicit CoreModel(const CoreApi& api, QStringList args = QCoreApplication::arguments(),
                     QString programDir = QCoreApplication::applicationDirPath(),
                     QObject* parent = nullptr);
  ~CoreModel() override;

  // ---- stored values --------------------------------------------------
  const AppState& state() const { return state_; }
  void setState(const AppState& v);
  const QList<RequestItem>& requests() const { return requests_; }
  void setRequests(const QList<RequestItem>& v);
  const QString& statusText() const { return statusText_; }
  void setStatusText(const QString& v);
  const QList<RequestItem>& taken() const { return taken_; }
  void setTaken(const QList<RequestItem>& v);
  bool unseen() const { return unseen_; }
  void setUnseen(bool v);
  bool pulseOn() const { return pulseOn_; }
  void setPulseOn(bool v);
  const QueueState& queue() const { return queue_; }
  void setQueue(const QueueState& v);
  const QList<QueueUndoEntry>& queueUndo() const { return queueUndo_; }
  void setQueueUndo(const QList<QueueUndoEntry>& v);
  bool queueOn() const { return queueOn_; }
  void setQueueOn(bool v);
  const QStringList& folders() const { return folders_; }
  void setFolders(const QStringList& v);
  const LibraryInfo& library() const { return library_; }
  void setLibrary(const LibraryInfo& v);
  const QString& progressText() const { return progressText_; }
  void setProgressText(const QString& v);
  const std::optional<double>& progress() const { return progress_; }
  void setProgress(const std::optional<double>& v);
  bool busy() const { return busy_; }
  void setBusy(bool v);
  bool readPaused() const { return readPaused_; }
  void setReadPaused(bool v);
  int openHelp() const { return openHelp_; }
  void setOpenHelp(int v);
  const UpdateState& update() const { return update_; }
  void setUpdate(const UpdateState& v);
  const QString& updateDismissed() const { return updateDismissed_; }
  void setUpdateDismissed(const QString& v);
  bool updatingNow() const { return updatingNow_; }
  void setUpdatingNow(bool v);
  WindowMode windowMode() const { return windowMode_; }
  void setWindowMode(WindowMode v);
  QWidget* mainWindow() const { return mainWindow_.data(); }
  void setMainWindow(QWidget* w);
  Tab tab() const { return tab_; }
  void setTab(Tab v);
  const std::optional<qint64>& selectedRequest() const { return selectedRequest_; }
  void setSelectedRequest(const std::optional<qint64>& v);
  const std::optional<qint64>& selectedSinger() const { return selectedSinger_; }
  void setSelectedSinger(const std::optional<qint64>& v);
  const QString& searchText() const { return searchText_; }
  void setSearchText(const QString& v);
  int focusSearch() const { return focusSearch_; }
  void setFocusSearch(int v);
  int searchType() const { return searchType_; }
  void setSearchType(int v);
  const QList<SongItem>& searchResults() const { return searchResults_; }
  void setSearchResults(const QList<SongItem>& v);
  const QString& searchCount() const { return searchCount_; }
  void setSearchCount(const QString& v);

  // ---- bridge (bridge.cpp) --------------------------------------------
  const CoreApi& core() const { return api_; }
  const QString& dataDir() const { return dataDir_; }
  bool testServerAllowed() const { return testServerAllowed_; }
  const QStringList& arguments() const { return args_; }
  const QString& programDir() const { return programDir_; }
  // Starts the core and loads its first state; the result of ovc_start.
  int start();
  // The data folder the command line names (the first "--data"), else the
  // user's; and making it as start does before the core opens it.
  static QString dataDirFor(const QStringList& args);
  static void makeDataDir(const QString& dir);
  // Waits a bounded time for the slow calls in flight, then shuts the core
  // down. Nothing of the model is touched afterwards.
  void shutdown();
  bool stopped() const { return stopped_; }
  static void eventCallback(void* ctx, int code, const char* json);
  void handle(int code, const QByteArray& json);
  void refreshState();
  // The core's text result copied into the model's own text and released.
  QByteArray take(char* result) const;
  QString setting(const QString& key) const;
  void setSetting(const QString& key, const QString& value) const;
  void log(const QString& tag, const QString& text) const;
  // Runs one of the slow calls on a background task. work gets the core's
  // answer as a copied text; apply runs on the main thread with it, unless
  // the model has stopped meanwhile.
  void runSlow(std::function<QByteArray()> work, std::function<void(const QByteArray&)> apply);
  int slowCallsInFlight() const { return inFlight_; }
  static constexpr int kShutdownWaitMs = 3000;

  // ---- requests (requests.cpp) ----------------------------------------
  // One dragged item of a drop onto an empty list, in the order dragged: the
  // bytes of the program's own drag types it carries, and the URL it gives.
  struct DropItem {
    QMap<QString, QByteArray> data;
    std::optional<QUrl> url;
  };
  static const QString& requestDragType();
  static const QString& queueItemDragType();
  static const QStringList& requestDropTypes();
  // The items of a platform drop: one for a drag of the program's own (its
  // types with its first URL), else one per URL.
  static QList<DropItem> dropItems(const class QMimeData* mime);
  // A text read as a 64-bit decimal integer: an optional sign, then digits.
  static std::optional<qint64> readID(const QByteArray& text);

  void showRequests(const QList<RequestItem>& list);
  void takeRequest(const RequestItem& request);
  QString bringBack();
  void renameRequest(const RequestItem& request);
  bool dropIntoRequests(int row, const class QMimeData* mime);
  void dropIntoRequests(int row, const QList<DropItem>& items);
  void reply(const QString& guestId, const QString& text, std::function<void(const OkResult&)> done);
  // What the model tells the DJ through and asks names with; the program's
  // own ones are made on first use, tests put their own in.
  class Notifier* notifier();
  void setNotifier(class Notifier* n);
  class ChimePlayer* chimePlayer();
  void setChimePlayer(class ChimePlayer* c);
  class NameAsker* nameAsker();
  void setNameAsker(class NameAsker* a);
  // Brings the main window (else the first window there is) to the front.
  void raiseMainWindow();

  // ---- queue (queue.cpp) ----------------------------------------------
  static const QStringList& queueDropTypes();
  void addToQueue(const RequestItem& request, bool top);
  void queueRemove(const QueueItem& item);
  void queueStart(const QueueItem& item);
  void queueClearNow();
  void bringBackSinger();
  bool dropIntoQueue(int row, const class QMimeData* mime);
  void dropIntoQueue(int row, const QList<DropItem>& items);
  void renameSinger(const QueueItem& item);
  // Switches the karaoke queue on or off, stored in "use_queue".
  void turnQueueOn(bool on);

  // ---- account (account.cpp) ------------------------------------------
  // Each flag is true while at least one such call waits for the service.
  Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
  Q_PROPERTY(bool takingOver READ takingOver NOTIFY takingOverChanged)
  Q_PROPERTY(bool settingStatus READ settingStatus NOTIFY settingStatusChanged)
  Q_PROPERTY(QString alertText READ alertText)
  // Gets the outcome on the main thread; skipped when the context object
  // given with it has gone meanwhile.
  using OkHandler = std::function<void(const OkResult&)>;
  void login(const QString& user, const QString& password, bool dev, bool remember, QObject* context = nullptr,
             OkHandler done = {});
  void takeOver(QObject* context = nullptr, OkHandler done = {});
  // 1 requests on, 2 requests off, 3 the app disabled.
  void setStatus(int status, QObject* context = nullptr, OkHandler done = {});
  // Signs out on this computer; the core reports the new state.
  void logout();
  bool signingIn() const { return signingIn_ > 0; }
  bool takingOver() const { return takingOver_ > 0; }
  bool settingStatus() const { return settingStatus_ > 0; }
  // What the alert button sends to the singer on stage.
  QString alertText() const;
  static QString defaultAlertText();

  // ---- library (library.cpp) ------------------------------------------
  void refreshLibrary();
  // Asks the core for the summary on a background task and shows it when it
  // comes, unless a later ask or another summary came first.
  void refreshLibraryInBackground();
  void onScan(const QByteArray& json);
  void onRead(const QByteArray& json);
  void onUpload(const QByteArray& json);
  // The remaining-time text for a count of seconds (at least 1).
  static QString eta(qint64 seconds);
  // Scans the music folders and reads new songs; true when the core
  // started the pass.
  bool startScan();
  void togglePause();
  void uploadNow();
  // The settings window holds reading while it is open and scans again when
  // the folders or file types changed meanwhile.
  void settingsOpened();
  void settingsClosed();
  // The folder picker, then the core's check of every chosen folder.
  void addFolders();
  // The same checks for folders given some other way (dropped on the list).
  void addFolderPaths(const QStringList& paths);
  void removeFolder(const QString& path);
  // The core's file-type list; empty when it does not decode.
  QList<FormatItem> loadFormats() const;
  void setFormats(const QList<FormatItem>& items);
  // The local files among the locations of a drop.
  static QList<class QUrl> fileURLs(const class QMimeData* data);
  // Where the folder picker and the model's messages go; the platform's
  // dialogs unless a test answers instead.
  void setAlerts(class ModalAlerts* alerts) { alerts_ = alerts; }

  // ---- search (search.cpp) --------------------------------------------
  // Searches for searchText in the songs of searchType; only the answer of
  // the newest search is applied.
  void runSearch();
  static constexpr int kSearchLimit = 500;
  // Blanks at both ends removed: tabs and the Unicode space separators, not
  // line breaks.
  static QString trimBlanks(const QString& text);

  // ---- window modes (window_modes.cpp) --------------------------------
  static QString windowModeRaw(WindowMode m);
  static WindowMode windowModeFromRaw(const QString& raw);
  // The modes the DJ can choose here: the tray mode only where the desktop
  // has a tray to hold the item (or while it is the mode in force).
  QList<WindowMode> offeredWindowModes() const;
  // Puts the main window, the tray item and the badge in line with the mode.
  void applyWindowMode();
  // The mode stored at start. Without a tray a stored tray mode opens as
  // the normal window for this run; the stored text is left for a later run.
  void restoreWindowMode(const QString& stored);
  // The window the main content was first placed in; also sets the mode up
  // for it (hidden, after a short transparent moment, in the tray and badge
  // modes).
  void mainWindowFound(QWidget* window);
  static constexpr int kHideFoundWindowMs = 200;

  // ---- updates (updates.cpp) ------------------------------------------
  // Hands a ready update to the updater when the program quits, unless it
  // went at once, the copy is not installed or the DJ turned it off.
  void updateOnQuit();
  // Hides the banner for the ready update's version, also after a restart.
  void dismissUpdate();
  // Hands the ready update to the updater, which starts the program again,
  // and quits through the ordinary path.
  void updateNow();

 signals:
  void stateChanged();
  void requestsChanged();
  void statusTextChanged();
  void takenChanged();
  void unseenChanged();
  void pulseOnChanged();
  void queueChanged();
  void queueUndoChanged();
  void queueOnChanged();
  void foldersChanged();
  void libraryChanged();
  void progressTextChanged();
  void progressChanged();
  void busyChanged();
  void readPausedChanged();
  void openHelpChanged();
  void updateChanged();
  void updateDismissedChanged();
  void updatingNowChanged();
  void windowModeChanged();
  void mainWindowChanged();
  void tabChanged();
  void selectedRequestChanged();
  void selectedSingerChanged();
  void searchTextChanged();
  void focusSearchChanged();
  void searchTypeChanged();
  void searchResultsChanged();
  void searchCountChanged();
  // Every write of the request list, also of an equal one: the counts shown
  // outside the window follow it.
  void requestsWritten(int count);
  // -- requests signals
  // -- queue signals
  // -- account signals
  void signingInChanged();
  void takingOverChanged();
  void settingStatusChanged();
  // -- library signals
  // -- search signals
  // -- window-mode signals
  // -- update signals

 private:
  // The core's functions; at shutdown every one but free is replaced by one
  // that does nothing, so no later call of any area reaches the core.
  CoreApi table_;
  const CoreApi& api_ = table_;
  QStringList args_;
  QString programDir_;
  QString dataDir_;
  bool testServerAllowed_ = true;
  bool started_ = false;
  bool stopped_ = false;
  int inFlight_ = 0;
  // The library summary at start, and the one last remembered for the next.
  void startLibrary();
  void rememberLibrary();
  static inline const QString kLibrarySeenKey = QStringLiteral("library_seen");
  QString librarySeen_;
  int libraryChanges_ = 0;
  int libraryAsks_ = 0;
  // The library summary: the one read on the core's thread for the event
  // being handled, else asked for now.
  QByteArray libraryAnswer();
  std::optional<QByteArray> libraryAnswer_;
  char* (*libraryCall_)() = nullptr;
  void (*freeCall_)(void*) = nullptr;
  std::atomic<bool> libraryEmpty_{true};
  // Not a child: a call hung in the core must not hold up the model's end.
  QThreadPool* slowPool_ = nullptr;

  AppState state_;
  QList<RequestItem> requests_;
  QString statusText_;
  QList<RequestItem> taken_;
  bool unseen_{false};
  bool pulseOn_{false};
  QueueState queue_;
  QList<QueueUndoEntry> queueUndo_;
  bool queueOn_{true};
  QStringList folders_;
  LibraryInfo library_;
  QString progressText_;
  std::optional<double> progress_;
  bool busy_{false};
  bool readPaused_{false};
  int openHelp_{0};
  UpdateState update_;
  QString updateDismissed_;
  bool updatingNow_{false};
  WindowMode windowMode_{WindowMode::normal};
  QPointer<QWidget> mainWindow_;
  Tab tab_{Tab::requests};
  std::optional<qint64> selectedRequest_;
  std::optional<qint64> selectedSinger_;
  QString searchText_;
  int focusSearch_{0};
  int searchType_{0};
  QList<SongItem> searchResults_;
  QString searchCount_{QStringLiteral("Drag a song into your DJ software.")};

  // Private values of the model's own operations.
  std::optional<QSet<qint64>> seen_;
  QTimer* pulseTimer_ = nullptr;
  QString settingsAtOpen_;
  bool pausedForSettings_ = false;
  int searchSerial_ = 0;

  // -- requests members
  void pulseTick();
  void addWalkUp(const QString& path, int position);
  class Notifier* notifier_ = nullptr;
  class ChimePlayer* chimePlayer_ = nullptr;
  class NameAsker* nameAsker_ = nullptr;
  // -- queue members
  void takeOutSinger(const QueueItem& item, bool start);
  // -- account members
  int signingIn_ = 0;
  int takingOver_ = 0;
  int settingStatus_ = 0;
  void runAccountCall(std::function<QByteArray()> work, int CoreModel::*count, void (CoreModel::*changed)(),
                      QObject* context, OkHandler done);
  // -- library members
  ModalAlerts* alerts_ = nullptr;
  ModalAlerts& alerts() const;
  QString folderSettings() const;
  void storeFolders(const QStringList& list);
  // -- search members
  // -- window-mode members
  // Lets the tray item and the badge drop this model while it still stands.
  struct WindowModesRelease {
    CoreModel* model;
    ~WindowModesRelease();
  };
  WindowModesRelease windowModesRelease_{this};
  // -- update members
};
