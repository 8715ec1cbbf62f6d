/*
 * Ties the model to the windows and the menu commands. The constructor makes the model and one
 * shared set of actions; launch must succeed before showScenes opens the main window, and
 * aboutToQuit ends in terminate. Windows delete themselves when closed and are tracked by guarded
 * pointers, so a null pointer means "build it again" on the next opening. Undo, its menu title and
 * the quit rule follow the model's tab, lists and window mode.
 */
#include "shell/shell.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "model/core_model.h"
#include "platform/chime_audio.h"
#include "platform/launcher_entry.h"
#include "shell/content_view.h"
#include "shell/signal_quit.h"
#include "shell/window_accessor.h"
#include "views/help_view.h"
#include "views/license_view.h"
#include "views/mini_badge.h"
#include "views/settings_view.h"
#include "views/window_mode_menu.h"

namespace {

// The text widget being edited that has the keyboard focus, if any: undo and
// redo then belong to its typing.
QObject* editedText() {
  QWidget* w = QApplication::focusWidget();
  // An editable combo box holds the focus on behalf of its line edit, so the edit has to be
  // fetched from it.
  if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) w = combo->lineEdit();
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isReadOnly() ? nullptr : line;
  if (auto* text = qobject_cast<QTextEdit*>(w)) return text->isReadOnly() ? nullptr : text;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->isReadOnly() ? nullptr : plain;
  return nullptr;
}

// The call goes by name because the text widgets share no base class that declares these slots.
// Without an editable text in focus nothing happens.
void sendToEditedText(const char* slot) {
  if (QObject* text = editedText()) QMetaObject::invokeMethod(text, slot);
}

// Sends a standard edit action to the focused widget when it has one.
void sendToFocus(const char* slot) {
  // Unlike editedText, this takes read-only widgets too, so Copy works on text that can't be
  // changed.
  QWidget* w = QApplication::focusWidget();
  if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) w = combo->lineEdit();
  if (!w) return;
  const QMetaObject* mo = w->metaObject();
  // "cut" is looked up as "cut()", inherited methods included. A widget without it is left alone,
  // where a blind invokeMethod would log a warning.
  if (mo->indexOfMethod(QMetaObject::normalizedSignature((QByteArray(slot) + "()").constData())) >= 0) {
    QMetaObject::invokeMethod(w, slot);
  }
}

}  // namespace

Shell::Shell(const CoreApi& api, QStringList args, QString programDir, QObject* parent)
    : QObject(parent), model_(std::make_unique<CoreModel>(api, std::move(args), std::move(programDir))) {
  // Needs the model, since the undo action's first title is read from it, and must precede the
  // lines below, which look actions up by name.
  makeActions();
  MiniBadge::shared().setSettingsAction(action(QStringLiteral("settings")));
  connect(model_.get(), &CoreModel::windowModeChanged, this, &Shell::applyQuitRule);
  connect(model_.get(), &CoreModel::tabChanged, this, &Shell::updateUndoTitle);
  connect(model_.get(), &CoreModel::takenChanged, this, &Shell::updateUndoTitle);
  connect(model_.get(), &CoreModel::queueUndoChanged, this, &Shell::updateUndoTitle);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &Shell::terminate);
  // Sets the rule for the starting mode, before any change signal has come.
  applyQuitRule();
}

// The windows have no parent, and their views hold references to the model, so they go here,
// before the members are destroyed. Those already closed have null pointers, which delete ignores.
Shell::~Shell() {
  for (const QPointer<QWidget>& w : std::as_const(windows_)) delete w.data();
  delete settings_.data();
}

int Shell::launch() {
  // The model answers 1 for success, while the process's exit status 1 means failure: the two
  // numbers must not be mixed up.
  const int result = model_->start();
  if (result == 1) return 0;
  const std::unique_ptr<QMessageBox> box = startFailureAlert(result, model_->dataDir());
  // Also for a start from a terminal, where the alert may not be seen.
  std::fprintf(stderr, "%s\n", box->informativeText().toLocal8Bit().constData());
  box->exec();
  return 1;
}

// Any result other than 2 gets the general text. The box is returned unshown, so the caller can
// print its text before blocking on it.
std::unique_ptr<QMessageBox> Shell::startFailureAlert(int result, const QString& dataDir) {
  const QString first = result == 2
                            ? QStringLiteral("Ovalis is already running (or another program is using its data folder):")
                            : QStringLiteral("Ovalis couldn't open its data folder:");
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Ovalis"), QStringLiteral("Ovalis"),
                                           QMessageBox::Ok);
  box->setInformativeText(first + QLatin1Char('\n') + dataDir);
  return box;
}

void Shell::showScenes() {
  // The window modes that live without the main window decide for
  // themselves when it shows.
  openWindow(QStringLiteral("main"));
  // What the first frame does not show follows once the loop runs: the count
  // on the launcher icon needs the session bus.
  QTimer::singleShot(0, this, [this] {
    // The program may already be stopping when this runs, hence the second test; the first keeps a
    // repeated showScenes from making a second entry.
    if (!launcher_ && !model_->stopped()) launcher_ = new LauncherEntry(*model_, QDBusConnection::sessionBus(), model_.get());
  });
  // The sound system's libraries, once the window has settled.
  QTimer::singleShot(kSoundPreloadMs, this, [] { Chime::preload(); });
}

void Shell::terminate() {
  if (terminated_) return;
  // Set before the model is called, so that a nested or repeated call returns at once. The update
  // step stays ahead of the shutdown.
  terminated_ = true;
  model_->updateOnQuit();
  model_->shutdown();
}

void Shell::catchTerminationSignals() {
  // Signals take the same way out as the Quit command, so terminate still runs. A repeated call
  // keeps the first handler.
  if (!signals_) signals_ = new SignalQuit([this] { quit(); }, this);
}

QString Shell::shareDir() const {
  // A program in /opt/ovalis/bin gives /opt/ovalis/share/ovalis. Only the text of the path is
  // tidied; nothing checks that the folder exists.
  return QDir::cleanPath(model_->programDir() + QStringLiteral("/../share/ovalis"));
}

void Shell::makeActions() {
  // The name is the key that action() looks up, and an unknown one gives null, so renaming an
  // action means changing its lookups too. The shell is the parent, so the actions outlive the
  // windows that show them.
  auto add = [this](const QString& name, const QString& text, const QKeySequence& keys, auto slot) {
    auto* a = new QAction(text, this);
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      // Every window of the program takes the program's commands.
      a->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(a, &QAction::triggered, this, slot);
    actions_.insert(name, a);
    return a;
  };
  add(QStringLiteral("settings"), QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
      [this] { openSettings(); });
  add(QStringLiteral("close"), QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W),
      [this] { closeWindow(); });
  add(QStringLiteral("quit"), QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { quit(); });
  add(QStringLiteral("undo"), undoTitle(), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); });
  add(QStringLiteral("redo"), QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
      [this] { redo(); });
  add(QStringLiteral("find"), QStringLiteral("Find Songs"), QKeySequence(Qt::CTRL | Qt::Key_F),
      [this] { findSongs(); });
  add(QStringLiteral("help"), QStringLiteral("Ovalis Help"), QKeySequence(Qt::Key_F1),
      [this] { openWindow(QStringLiteral("help")); });
  add(QStringLiteral("license"), QStringLiteral("License Agreement…"), QKeySequence(),
      [this] { openWindow(QStringLiteral("license")); });
}

QWidget* Shell::makeMainWindow() {
  auto* w = new QMainWindow;
  // Closing frees the window with its menus and content; the guarded pointers to it turn null, and
  // openWindow then builds a fresh one.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName(QStringLiteral("main"));
  w->setWindowTitle(QStringLiteral("Ovalis"));
  auto* content = new ContentView(*model_, false, w);
  content->setMinimumSize(360, 420);
  w->setCentralWidget(content);
  connect(content, &ContentView::helpRequested, this, [this] { openWindow(QStringLiteral("help")); });

  QMenuBar* bar = w->menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->addAction(action(QStringLiteral("settings")));
  file->addSeparator();
  file->addAction(action(QStringLiteral("close")));
  file->addAction(action(QStringLiteral("quit")));

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  edit->addAction(action(QStringLiteral("undo")));
  edit->addAction(action(QStringLiteral("redo")));
  edit->addSeparator();
  // The text widgets take these keys themselves; the menu shows them and
  // sends the action to the focused one.
  edit->addAction(QStringLiteral("Cut\tCtrl+X"), this, [] { sendToFocus("cut"); });
  // The text after the tab is only drawn in the shortcut column and binds no key. A real shortcut
  // here would compete with the text widgets for the keystroke.
  edit->addAction(QStringLiteral("Copy\tCtrl+C"), this, [] { sendToFocus("copy"); });
  edit->addAction(QStringLiteral("Paste\tCtrl+V"), this, [] { sendToFocus("paste"); });
  edit->addAction(QStringLiteral("Select All\tCtrl+A"), this, [] { sendToFocus("selectAll"); });
  edit->addSeparator();
  edit->addAction(action(QStringLiteral("find")));
  connect(edit, &QMenu::aboutToShow, this, &Shell::updateUndoTitle);

  // The window modes first, then the arrangement of the window itself; the
  // mode items follow the mode by themselves.
  QMenu* windowMenu = bar->addMenu(QStringLiteral("&Window"));
  windowMenu->addAction(QStringLiteral("Minimize"), w, &QWidget::showMinimized);
  // Minimize must already be in the menu: it is action 0, the separator goes in ahead of it, and
  // that separator marks the place for the mode items.
  WindowModeMenu::addWhenShown(*windowMenu, *model_, windowMenu->insertSeparator(windowMenu->actions().value(0)));
  windowMenu_ = windowMenu;

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->addAction(action(QStringLiteral("help")));
  help->addSeparator();
  help->addAction(action(QStringLiteral("license")));

  // The content's size, the menu bar above it.
  w->resize(460, 720 + bar->sizeHint().height());
  new WindowAccessor(*model_, content);
  return w;
}

QWidget* Shell::makeWindow(const QString& title, QWidget* content, int width, int height) {
  auto* w = new QWidget;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(title);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  content->setParent(w);
  layout->addWidget(content);
  // These windows have no menu bar, and a shortcut works only while its action belongs to some
  // widget. Adding the actions keeps the keys alive when the main window is closed; the shell
  // still owns them.
  w->addActions(actions());
  if (width > 0) w->resize(width, height);
  return w;
}

QWidget* Shell::openWindow(const QString& id) {
  // Never opened and since closed look alike here: both give null, and the insert below replaces a
  // dead entry.
  QWidget* w = windows_.value(id).data();
  if (!w) {
    if (id == QLatin1String("main")) w = makeMainWindow();
    else if (id == QLatin1String("help")) w = makeWindow(QStringLiteral("Ovalis Help"), new HelpView, 760, 520);
    else if (id == QLatin1String("license"))
      w = makeWindow(QStringLiteral("License Agreement"), new LicenseView(shareDir()), 760, 600);
    else return nullptr;
    w->setObjectName(id);
    windows_.insert(id, w);
  }
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

QWidget* Shell::window(const QString& id) const { return windows_.value(id).data(); }

QWidget* Shell::openSettings() {
  // Kept apart from windows_, so window("settings") finds nothing; settingsWindow() is the way to
  // it.
  if (!settings_) {
    // The settings view sets its own size.
    settings_ = makeWindow(QStringLiteral("Ovalis Settings"), new SettingsView(*model_), 0, 0);
    settings_->setObjectName(QStringLiteral("settings"));
  }
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
  return settings_;
}

QWidget* Shell::settingsWindow() const { return settings_.data(); }

// Null while the main window is closed, as window() and windowMenu() are too.
ContentView* Shell::contentView() const {
  auto* main = qobject_cast<QMainWindow*>(window(QStringLiteral("main")));
  return main ? qobject_cast<ContentView*>(main->centralWidget()) : nullptr;
}

QMenu* Shell::windowMenu() const { return windowMenu_.data(); }

// The tab alone picks the list: on the queue tab an empty queueUndo gives plain "Undo" even when
// taken has entries. undo() chooses by the same test, so change both together.
QString Shell::undoTitle() const {
  if (model_->tab() == CoreModel::Tab::queue) {
    return model_->queueUndo().isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Bring Back Last Singer");
  }
  return model_->taken().isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Bring Back Last Request");
}

void Shell::updateUndoTitle() { action(QStringLiteral("undo"))->setText(undoTitle()); }

void Shell::undo() {
  // Typing comes first, and the return holds even if the text has nothing left to undo, so the key
  // never brings back a singer or request by surprise.
  if (QObject* text = editedText()) {
    QMetaObject::invokeMethod(text, "undo");
    return;
  }
  if (model_->tab() == CoreModel::Tab::queue) model_->bringBackSinger();
  else model_->bringBack();
}

// Redo exists for text only; no model operation stands behind it.
void Shell::redo() { sendToEditedText("redo"); }

void Shell::findSongs() {
  if (model_->tab() != CoreModel::Tab::search) model_->setTab(CoreModel::Tab::search);
  // A counter, not a flag: going from 4 to 5 is a change even when the search tab is already
  // showing, so every request differs from the last.
  model_->setFocusSearch(model_->focusSearch() + 1);
}

void Shell::closeWindow() {
  // Acts on whichever window of the program is active, and does nothing if none is. Whether
  // closing the last one ends the program is settled by applyQuitRule.
  if (QWidget* w = QApplication::activeWindow()) w->close();
}

void Shell::quit() { QCoreApplication::quit(); }

// Only the normal and top modes end with the last window. A mode added later would keep the
// program running until it is named here.
void Shell::applyQuitRule() {
  const CoreModel::WindowMode m = model_->windowMode();
  // The menu-bar item and the badge keep the program running without windows.
  QGuiApplication::setQuitOnLastWindowClosed(m == CoreModel::WindowMode::normal || m == CoreModel::WindowMode::top);
}
