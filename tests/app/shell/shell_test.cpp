// The shell over the fake core: windows, the root view's choice, the help
// watch, the menu commands and their shortcuts, the start failure and the
// quit rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "model/core_model.h"
#include "shell/content_view.h"
#include "shell/shell.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "views/main_view.h"
#include "views/reply_bar.h"
#include "views/sign_in_view.h"

namespace {

// Runs a real Shell and its CoreModel in the test's process against a FakeCore, which records the
// calls it gets, holds settings and raises events on demand. Most tests open the main window
// through showMain, then act by key press, menu action, model setter or raised event, and read the
// result from the windows, the model or the fake's call list. Each test gets its own shell, fake
// and temporary folder. The quit-on-last-window flag belongs to the application instead, so it
// outlives a test.
struct ShellTest : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  std::unique_ptr<Shell> shell;
  void SetUp() override {
    // The data folder is passed as a program argument and lies in the temporary folder, so a test
    // does not touch the user's own data.
    shell = std::make_unique<Shell>(FakeCore::api(),
                                    QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"),
                                                tmp.path() + QStringLiteral("/data")},
                                    tmp.path() + QStringLiteral("/bin"));
  }
  // The shell goes first, while the fake core and the temporary folder it was built on still
  // exist.
  void TearDown() override { shell.reset(); }
  CoreModel& model() { return shell->model(); }
  // The start must succeed before the scenes are shown. Waiting for the window to be active
  // matters to the key tests, since Qt matches window shortcuts against the active window. The
  // checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value, so callers that need the window check the pointer themselves.
  QWidget* showMain() {
    EXPECT_EQ(shell->launch(), 0);
    shell->showScenes();
    QWidget* w = shell->window(QStringLiteral("main"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }
  // Raises the sign-in state as the core would report it and gives the shell time to act on it.
  // The problem text goes into the JSON unescaped, so it must hold no quotes or backslashes.
  // Deferred deletes are flushed by hand, as a plain pass through the event loop may leave them
  // pending.
  void signIn(bool in, const char* problem = "") {
    fake.raise(1, std::string("{\"signed_in\":") + (in ? "true" : "false") + ",\"problem\":\"" + problem + "\"}");
    apptest::spin(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the view left behind goes now
  }
};

TEST_F(ShellTest, WindowsHaveTheirTitlesAndSizes) {
  QWidget* main = showMain();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Ovalis"));
  auto* mw = qobject_cast<QMainWindow*>(main);
  ASSERT_NE(mw, nullptr);
  // The sizes are those of the central widget; the window itself is taller by its menu bar.
  EXPECT_EQ(mw->centralWidget()->size(), QSize(460, 720));
  EXPECT_EQ(mw->centralWidget()->minimumSize(), QSize(360, 420));
  EXPECT_EQ(model().mainWindow(), main);
  // Resizing stops at the content's minimum.
  main->resize(100, 100);
  // The request for 100 by 100 lies below the minimum of 360 by 420 in both directions, so both
  // must be held back.
  apptest::spin(20);
  EXPECT_GE(mw->centralWidget()->width(), 360);
  EXPECT_GE(mw->centralWidget()->height(), 420);

  struct Case {
    const char* id;
    const char* title;
    QSize size;
  };
  for (const Case& c : {Case{"help", "Ovalis Help", {760, 520}}, Case{"license", "License Agreement", {760, 600}}}) {
    QWidget* w = shell->openWindow(QString::fromLatin1(c.id));
    ASSERT_NE(w, nullptr) << c.id;
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(w->size(), c.size) << c.id;
    // Opening again brings the same window forward.
    EXPECT_EQ(shell->openWindow(QString::fromLatin1(c.id)), w);
  }
  // An unknown id opens nothing and gives null.
  EXPECT_EQ(shell->openWindow(QStringLiteral("nothing")), nullptr);

  // Closing the main window lets the model forget it.
  main->close();
  // The window may go only after events have run, hence the wait. Its result is not checked here
  // because the next line reports a failure.
  apptest::waitFor([&] { return model().mainWindow() == nullptr; }, 2000);
  EXPECT_EQ(model().mainWindow(), nullptr);
  EXPECT_EQ(shell->window(QStringLiteral("main")), nullptr);
}

// The keys go to a different window each time: Ctrl+comma to the main window, F1 to the settings,
// Ctrl+W to the help. This shows that the commands work outside the main window too.
TEST_F(ShellTest, ShortcutsOpenSettingsHelpAndCloseTheWindow) {
  QWidget* main = showMain();
  QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
  QWidget* settings = shell->settingsWindow();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_EQ(settings->windowTitle(), QStringLiteral("Ovalis Settings"));

  // F1 would not be matched as a shortcut while the settings window is still inactive.
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
  QTest::keyClick(settings, Qt::Key_F1);
  QWidget* help = shell->window(QStringLiteral("help"));
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(help));
  // Ctrl+W closes the window in front, and only it.
  QTest::keyClick(help, Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(apptest::waitFor([&] { return shell->window(QStringLiteral("help")) == nullptr; }, 2000));
  EXPECT_NE(shell->window(QStringLiteral("main")), nullptr);

  // Every command has its Linux shortcut.
  const QList<QPair<QString, QKeySequence>> keys = {
      {QStringLiteral("find"), QKeySequence(QStringLiteral("Ctrl+F"))},
      {QStringLiteral("undo"), QKeySequence(QStringLiteral("Ctrl+Z"))},
      {QStringLiteral("redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))},
      {QStringLiteral("help"), QKeySequence(QStringLiteral("F1"))},
      {QStringLiteral("quit"), QKeySequence(QStringLiteral("Ctrl+Q"))},
      {QStringLiteral("close"), QKeySequence(QStringLiteral("Ctrl+W"))},
      {QStringLiteral("settings"), QKeySequence(QStringLiteral("Ctrl+,"))}};
  for (const auto& [name, seq] : keys) {
    // The action is dereferenced on the next line, so a missing one has to end the test here.
    ASSERT_NE(shell->action(name), nullptr) << name.toStdString();
    EXPECT_EQ(shell->action(name)->shortcut(), seq) << name.toStdString();
  }
  EXPECT_EQ(shell->action(QStringLiteral("help"))->text(), QStringLiteral("Ovalis Help"));
  EXPECT_EQ(shell->action(QStringLiteral("license"))->text(), QStringLiteral("License Agreement…"));
  EXPECT_EQ(shell->action(QStringLiteral("find"))->text(), QStringLiteral("Find Songs"));
}

// The menus' item texts in order, "-" for a separator.
QStringList itemsOf(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// Menus are picked by position: 0, 1 and 3 are compared whole, while 2, the Window menu, is
// compared by its visible items because its content depends on the tray.
TEST_F(ShellTest, TheMenuBarCarriesTheCommandsInTheirGroups) {
  auto* main = qobject_cast<QMainWindow*>(showMain());
  ASSERT_NE(main, nullptr);
  QList<QMenu*> menus;
  for (QAction* a : main->menuBar()->actions()) menus.append(a->menu());
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(itemsOf(menus[0]), (QStringList{QStringLiteral("Settings…"), QStringLiteral("-"),
                                            QStringLiteral("Close Window"), QStringLiteral("Quit")}));
  // Text after a tab is drawn in the shortcut column without registering a shortcut, so the
  // editing keys stay with the focused field.
  EXPECT_EQ(itemsOf(menus[1]),
            (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("-"), QStringLiteral("Cut\tCtrl+X"),
                         QStringLiteral("Copy\tCtrl+C"), QStringLiteral("Paste\tCtrl+V"),
                         QStringLiteral("Select All\tCtrl+A"), QStringLiteral("-"), QStringLiteral("Find Songs")}));
  EXPECT_EQ(itemsOf(menus[3]),
            (QStringList{QStringLiteral("Ovalis Help"), QStringLiteral("-"), QStringLiteral("License Agreement…")}));

  // The window modes come first in the Window menu, marked as the model has
  // it; without a tray (as here) the tray mode is not offered.
  QMenu* window = shell->windowMenu();
  ASSERT_EQ(window, menus[2]);
  // The menu is never really opened here, so the signal that comes before opening is sent by hand;
  // the item states are read after it.
  emit window->aboutToShow();
  QStringList shown;
  for (QAction* a : window->actions())
    if (a->isVisible()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Window"), QStringLiteral("Float on Top"), QStringLiteral("Mini Badge"),
                                QStringLiteral("-"), QStringLiteral("Minimize")}));
  EXPECT_TRUE(window->actions()[0]->isChecked());
  // Index 3 is Mini Badge, although it is third in the visible list: the hidden tray mode still
  // takes a place among the actions.
  window->actions()[3]->trigger();
  EXPECT_EQ(model().windowMode(), CoreModel::WindowMode::mini);
  // Choosing the mode reaches three places: the model, the application's quit flag and the setting
  // stored in the core.
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  EXPECT_EQ(fake.settingValue("window_mode"), "mini");
  emit window->aboutToShow();
  EXPECT_TRUE(window->actions()[3]->isChecked());
  EXPECT_FALSE(window->actions()[0]->isChecked());
  // Normal mode turns the application-wide quit flag on again for whatever runs next.
  model().setWindowMode(CoreModel::WindowMode::normal);
}

// Walks one content view through the sign-in states. Being signed in is not enough for the main
// view: with the problem "too_old" the sign-in view returns, while "taken_over" still shows the
// main view.
TEST_F(ShellTest, ContentShowsSignInOrMainViewBuiltAfresh) {
  showMain();
  ContentView* content = shell->contentView();
  ASSERT_NE(content, nullptr);
  EXPECT_NE(qobject_cast<SignInView*>(content->content()), nullptr);

  signIn(true);
  EXPECT_NE(qobject_cast<MainView*>(content->content()), nullptr);
  // Kept to tell by address whether a later state reuses this view or builds another.
  QWidget* first = content->content();
  // The same choice keeps the view.
  signIn(true);
  EXPECT_EQ(content->content(), first);
  // A refused program version goes back to the sign-in view.
  signIn(true, "too_old");
  EXPECT_NE(qobject_cast<SignInView*>(content->content()), nullptr);
  signIn(true, "taken_over");
  EXPECT_NE(qobject_cast<MainView*>(content->content()), nullptr);
  EXPECT_NE(content->content(), first);
  signIn(false);
  EXPECT_NE(qobject_cast<SignInView*>(content->content()), nullptr);
}

// The model's open-help value works as a counter: a change opens help, and the value found at
// first appearance is only the starting point. So 3 opens nothing, 4 opens the window, and 5 is
// ignored because the main window is closed by then.
TEST_F(ShellTest, OpenHelpOpensTheHelpWindowOncePerChangeFromTheMainWindowOnly) {
  model().setOpenHelp(3);  // the value at first appearance opens nothing
  showMain();
  apptest::spin(20);
  EXPECT_EQ(shell->window(QStringLiteral("help")), nullptr);

  // A drop-down's root view never opens help.
  ContentView dropDown(model(), true);
  dropDown.show();
  // Nor does a root view that has not appeared.
  ContentView hidden(model(), false);
  // Counts requests from the two extra views. It must still be 0 after the change to 4, which
  // shows that the help window came from the main window's own view.
  int asked = 0;
  QObject::connect(&dropDown, &ContentView::helpRequested, [&] { ++asked; });
  QObject::connect(&hidden, &ContentView::helpRequested, [&] { ++asked; });

  model().setOpenHelp(4);
  QWidget* help = shell->window(QStringLiteral("help"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(asked, 0);
  help->close();
  // The old help window has to be gone, or the last check would find it and fail.
  apptest::waitFor([&] { return shell->window(QStringLiteral("help")) == nullptr; }, 2000);

  // While the main window is closed a change opens nothing.
  shell->window(QStringLiteral("main"))->close();
  apptest::waitFor([&] { return shell->window(QStringLiteral("main")) == nullptr; }, 2000);
  model().setOpenHelp(5);
  EXPECT_EQ(shell->window(QStringLiteral("help")), nullptr);
}

// Requests and Search look at the taken requests, Queue at the queue's own undo list. For example,
// Queue with a taken request but an empty queue list keeps the plain "Undo".
TEST_F(ShellTest, UndoTitleFollowsTheTabAndWhatCanBeBroughtBack) {
  showMain();
  RequestItem r;
  r.id = 7;
  QueueUndoEntry q;
  q.item.id = 3;
  struct Case {
    CoreModel::Tab tab;
    bool taken;
    bool queueUndo;
    const char* title;
  };
  const Case cases[] = {
      {CoreModel::Tab::requests, false, false, "Undo"},
      {CoreModel::Tab::requests, true, false, "Bring Back Last Request"},
      {CoreModel::Tab::requests, false, true, "Undo"},
      {CoreModel::Tab::search, true, true, "Bring Back Last Request"},
      {CoreModel::Tab::search, false, true, "Undo"},
      {CoreModel::Tab::queue, true, false, "Undo"},
      {CoreModel::Tab::queue, false, true, "Bring Back Last Singer"},
  };
  for (const Case& c : cases) {
    model().setTab(c.tab);
    model().setTaken(c.taken ? QList<RequestItem>{r} : QList<RequestItem>{});
    model().setQueueUndo(c.queueUndo ? QList<QueueUndoEntry>{q} : QList<QueueUndoEntry>{});
    EXPECT_EQ(shell->undoTitle(), QString::fromLatin1(c.title));
    EXPECT_EQ(shell->action(QStringLiteral("undo"))->text(), QString::fromLatin1(c.title));
    // The command stays enabled even with nothing to bring back, as the same action also undoes
    // typing in a focused text field.
    EXPECT_TRUE(shell->action(QStringLiteral("undo"))->isEnabled());
  }
}

TEST_F(ShellTest, CtrlZWhileAReplyIsTypedUndoesTheTypingOnly) {
  QWidget* main = showMain();
  RequestItem r;
  r.id = 7;
  // One request is ready to be brought back, so an undo that went past the field would show up as
  // a restore.
  model().setTaken({r});
  // The reply bar's field, with a guest to answer.
  auto* bar = new ReplyBar(model(), main);
  bar->setTarget({QStringLiteral("Ann"), QStringLiteral("g1"), QString()});
  bar->show();
  QLineEdit* field = bar->field();
  ASSERT_TRUE(field->isEnabled());
  field->setFocus();
  // Undo goes by focus, so the keys must wait until the field really has it.
  ASSERT_TRUE(apptest::waitFor([&] { return field->hasFocus(); }, 2000));
  QTest::keyClicks(field, QStringLiteral("thanks"));
  ASSERT_EQ(field->text(), QStringLiteral("thanks"));
  // The six typed letters are undone as one step, from "thanks" to empty.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QString());
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field->text(), QStringLiteral("thanks"));
  // The menu command with the field focused goes to the field too.
  shell->action(QStringLiteral("undo"))->trigger();
  EXPECT_EQ(field->text(), QString());
  shell->action(QStringLiteral("redo"))->trigger();
  EXPECT_EQ(field->text(), QStringLiteral("thanks"));
  apptest::spin(20);
  // The taken request is still there and the core heard of no restore, so each undo and redo
  // stayed inside the field.
  EXPECT_EQ(model().taken().size(), 1);
  EXPECT_FALSE(fake.called("request_restore"));
  EXPECT_FALSE(fake.called("reply("));
}

// With no text field being edited, Ctrl+Z restores from the list that belongs to the current tab
// and makes exactly one core call. Both lists are filled each time, so a wrong choice of list
// would show in the call.
TEST_F(ShellTest, CtrlZElsewhereBringsBackWhatTheTabTook) {
  QWidget* main = showMain();
  // Away from the sign-in form's text fields.
  auto* button = new QPushButton(QStringLiteral("Take"), main);
  button->show();
  // The button is a child of the window, not of the content view, so it outlives the change of
  // view made by signIn.
  button->setFocus();
  ASSERT_TRUE(apptest::waitFor([&] { return button->hasFocus(); }, 2000));
  signIn(true);  // the sign-in view's name field would take the keys
  RequestItem r;
  r.id = 7;
  r.name = QStringLiteral("Ann");
  QueueUndoEntry q;
  q.item.id = 3;
  // The id and the index become the first two arguments of the expected queue_restore(3,1,0).
  q.index = 1;
  struct Case {
    CoreModel::Tab tab;
    const char* call;
  };
  for (const Case& c : {Case{CoreModel::Tab::search, "request_restore(7)"}, Case{CoreModel::Tab::requests, "request_restore(7)"},
                        Case{CoreModel::Tab::queue, "queue_restore(3,1,0)"}}) {
    // Filled again in each round because a restore takes the request out of the list.
    model().setTaken({r});
    model().setQueueUndo({q});
    model().setTab(c.tab);
    // Cleared after the setters so that only calls caused by the key press are compared.
    fake.clearCalls();
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fake.calls(), std::vector<std::string>{c.call});
  }
  // A read-only text field is not being edited: the command goes on.
  auto* field = new QLineEdit(QStringLiteral("read only"), main);
  field->setReadOnly(true);
  field->show();
  field->setFocus();
  model().setTab(CoreModel::Tab::requests);
  model().setTaken({r});
  fake.clearCalls();
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"request_restore(7)"});
  // The restored request has left the list, so the command's title falls back to plain "Undo".
  EXPECT_TRUE(model().taken().isEmpty());
  EXPECT_EQ(shell->action(QStringLiteral("undo"))->text(), QStringLiteral("Undo"));
}

TEST_F(ShellTest, FindSongsSwitchesToSearchAndAsksForTheSearchFieldsFocus) {
  QWidget* main = showMain();
  ASSERT_EQ(model().tab(), CoreModel::Tab::requests);
  QList<CoreModel::Tab> tabs;
  // Notes the tab at each change signal, so a signal sent without a real change would show as a
  // second entry.
  QObject::connect(&model(), &CoreModel::tabChanged, [&] { tabs.append(model().tab()); });
  auto* field = new QLineEdit(main);  // Ctrl+F works from a text field too
  field->show();
  field->setFocus();
  QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(model().tab(), CoreModel::Tab::search);
  // The focus request is a counter, so a second Ctrl+F is still noticed when the tab stays the
  // same: it goes from 1 to 2.
  EXPECT_EQ(model().focusSearch(), 1);
  // Again on the Search tab: only the focus request again.
  QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(model().focusSearch(), 2);
  EXPECT_EQ(tabs, QList<CoreModel::Tab>{CoreModel::Tab::search});
}

// The modes are ordered so that the expected flag flips at each step: off, on, off, on. A mode
// that failed to set it would leave the previous value and be caught.
TEST_F(ShellTest, QuitOnLastWindowFollowsTheWindowMode) {
  struct Case {
    CoreModel::WindowMode mode;
    bool quits;
  };
  for (const Case& c : {Case{CoreModel::WindowMode::menubar, false}, Case{CoreModel::WindowMode::top, true},
                        Case{CoreModel::WindowMode::mini, false}, Case{CoreModel::WindowMode::normal, true}}) {
    model().setWindowMode(c.mode);
    EXPECT_EQ(QGuiApplication::quitOnLastWindowClosed(), c.quits) << CoreModel::windowModeRaw(c.mode).toStdString();
  }
  // The mode stored in the core counts from the start.
  fake.setSettingValue("window_mode", "mini");
  // Normal mode left the flag on, so finding it off after the launch shows that the stored "mini"
  // was read and applied.
  EXPECT_EQ(shell->launch(), 0);
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
}

TEST(ShellAlert, NamesTheFolderAndTheReason) {
  struct Case {
    int result;
    const char* first;
  };
  // Result 2 means the folder is in use; 0 and -1 both give the general message.
  for (const Case& c : {Case{2, "Ovalis is already running (or another program is using its data folder):"},
                        Case{0, "Ovalis couldn't open its data folder:"},
                        Case{-1, "Ovalis couldn't open its data folder:"}}) {
    auto box = Shell::startFailureAlert(c.result, QStringLiteral("/home/dj/.local/share/Ovl"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), QStringLiteral("Ovalis"));
    EXPECT_EQ(box->informativeText(),
              QString::fromUtf8(c.first) + QStringLiteral("\n/home/dj/.local/share/Ovl"));
  }
}

// The stored "use_queue" of "0" is a probe: queueOn still being true afterwards shows that a
// failed start reads no settings into the model.
TEST_F(ShellTest, AFailedStartShowsTheAlertAndNothingElse) {
  fake.startResult = 2;
  fake.setSettingValue("use_queue", "0");
  QString shown;
  // Set before launch because launch blocks in the modal alert; the timer fires inside the alert's
  // event loop, notes its text and accepts it.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = box->informativeText();
    box->accept();
  });
  EXPECT_EQ(shell->launch(), 1);
  EXPECT_EQ(shown, QStringLiteral("Ovalis is already running (or another program is using its data folder):\n") +
                       model().dataDir());
  EXPECT_EQ(shell->window(QStringLiteral("main")), nullptr);
  EXPECT_TRUE(model().queueOn());
  EXPECT_FALSE(fake.called("log("));
  // The core never started, so terminate must not shut it down either.
  shell->terminate();
  EXPECT_FALSE(fake.wasShutDown());
}

TEST_F(ShellTest, TerminateShutsTheCoreDownAndNothingReachesItAfterwards) {
  showMain();
  shell->terminate();
  EXPECT_TRUE(fake.wasShutDown());
  // Forgets the calls up to and including the shutdown, so whatever is listed later came after it.
  fake.clearCalls();
  shell->terminate();  // once only
  model().refreshState();
  model().setSetting(QStringLiteral("notify"), QStringLiteral("1"));
  model().log(QStringLiteral("ui"), QStringLiteral("late"));
  model().refreshLibrary();
  // An event that arrives late from the core must be dropped as well: the status text stays empty.
  fake.raise(6, "{\"message\":\"late\"}");
  apptest::spin(20);
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(fake.calls().empty()) << fake.calls().front();
  EXPECT_EQ(model().statusText(), QString());
}

}  // namespace
