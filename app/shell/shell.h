// The program's shell: owns the one CoreModel, starts and stops the core,
// opens the windows ("main", "help", "license" and the settings window) and
// carries the menu commands with their shortcuts. It holds no logic of its
// own beyond choosing what to show and which model operation a command calls.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "model/core_api.h"

class CoreModel;
class ContentView;
class QAction;
class QMainWindow;
class QMenu;
class QMessageBox;
class QWidget;
class SignalQuit;

class Shell : public QObject {
  Q_OBJECT
 public:
  Shell(const CoreApi& api, QStringList args, QString programDir, QObject* parent = nullptr);
  ~Shell() override;

  CoreModel& model() { return *model_; }

  // Will finish launching: starts the core and loads its first state. On a
  // failure the alert is shown until dismissed, and the answer is the
  // process's exit status 1; 0 when the program runs on.
  int launch();
  // The windows that show at launch.
  void showScenes();
  // How long after them the sound module is loaded in the background.
  static constexpr int kSoundPreloadMs = 1000;
  // The alert of a start that answered `result` (2: the folder is in use).
  static std::unique_ptr<QMessageBox> startFailureAlert(int result, const QString& dataDir);
  // Will terminate: hands a staged update over, then shuts the core down.
  // Runs once, from the application's aboutToQuit.
  void terminate();
  // Turns SIGTERM, SIGINT and SIGHUP into quit(); the program does it, tests
  // of the shell alone need not.
  void catchTerminationSignals();

  // share/ovalis beside the program's bin/ folder.
  QString shareDir() const;

  // Opens (or brings to the front) the window with this identifier: "main",
  // "help" or "license"; the window, or null for an unknown identifier.
  QWidget* openWindow(const QString& id);
  QWidget* window(const QString& id) const;
  QWidget* openSettings();
  QWidget* settingsWindow() const;
  // The main window's root view, while the main window is open.
  ContentView* contentView() const;

  // The commands.
  QString undoTitle() const;
  void undo();
  void redo();
  void findSongs();
  void closeWindow();
  void quit();

  // The menu actions by name, for the window-mode menu and for tests:
  // "settings", "close", "quit", "undo", "redo", "find", "help", "license".
  QAction* action(const QString& name) const { return actions_.value(name); }
  QList<QAction*> actions() const { return actions_.values(); }
  // The main window's Window menu, where the window-mode items go first.
  QMenu* windowMenu() const;

 private:
  void makeActions();
  QWidget* makeMainWindow();
  QWidget* makeWindow(const QString& title, QWidget* content, int width, int height);
  void applyQuitRule();
  void updateUndoTitle();

  std::unique_ptr<CoreModel> model_;
  QHash<QString, QAction*> actions_;
  QHash<QString, QPointer<QWidget>> windows_;
  QPointer<QWidget> settings_;
  QPointer<QMenu> windowMenu_;
  QPointer<QObject> launcher_;
  SignalQuit* signals_ = nullptr;
  bool terminated_ = false;
};
