// A DJ's night over the real core and the stand-in service, in the program's
// own windows on a private X server with a window manager: a guest's request
// is dragged with xdotool into another program and leaves the list, Ctrl+Z
// brings it back, a singer joins the rotation, is bumped, started by a drag
// and finished, and a search finds a song of the library and drags it out.
//
// The test runs in two processes: this one starts the X server, the
// stand-in and the songs, then runs itself again on that display, where the
// program's windows live and xdotool drives the pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include "model/core_model.h"
#include "shell/shell.h"
#include "support/app_testkit.h"
#include "support/model_fakes.h"
#include "support/pointer.h"
#include "support/standin_process.h"
#include "support/view_testkit.h"
#include "support/x_clients.h"
#include "support/x_server.h"
#include "views/list_table.h"
#include "views/main_view.h"
#include "views/now_singing_card.h"
#include "views/queue_view.h"
#include "views/request_row.h"
#include "views/requests_view.h"
#include "views/search_view.h"

namespace {

const char* const kChild = "OVALIS_TABS_NIGHT";
const QRect kDJSoftware(640, 120, 420, 320);
const QRect kFileManager(640, 480, 420, 260);

QString songsDir() { return qEnvironmentVariable("OVALIS_TABS_SONGS"); }

// ---- the program's side, on the private display

// The pointer moved with xdotool on this process's own display, while its
// event loop goes on.
bool dragWithPointer(QPoint from, QPoint to) { return apptest::xdotool(apptest::dragFromTo(from, to)); }
bool clickAt(QPoint p) { return apptest::xdotool(apptest::clickAt(p)); }
bool xdotool(const QStringList& args) { return apptest::xdotool(args); }

QPoint rowCentre(ListTable* list, int row) {
  const QRect r = list->rowRect(row);
  return list->viewport()->mapToGlobal(QPoint(r.left() + 80, r.center().y()));
}

// Another program: a window of a given class that takes dropped files and
// prints them.
struct OtherProgram {
  QProcess p;
  QStringList lines;
  bool start(const QString& cls, QRect place) {
    p.start(testProgram(QStringLiteral("x_window")),
            {QStringLiteral("--class"), cls, QStringLiteral("--accept-drops"), QStringLiteral("--place"),
             QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())});
    return !next(QStringLiteral("ready "), 20000).isEmpty();
  }
  QString next(const QString& prefix, int ms = 10000) {
    QString found;
    apptest::waitFor(
        [&] {
          while (p.canReadLine()) lines.append(QString::fromUtf8(p.readLine()).trimmed());
          for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix)) {
              found = lines.takeAt(i);
              return true;
            }
          return false;
        },
        ms);
    return found;
  }
  ~OtherProgram() {
    p.kill();
    p.waitForFinished(2000);
  }
};

QString dropOf(const QString& path) { return QStringLiteral("drop 1 ") + QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()); }

void night() {
  Icons::setShareDir(viewtest::resourcesDir());
  QTemporaryDir tmp;
  apptest::RecordingNotifier notifier;
  apptest::RecordingChime chime;
  apptest::ScriptedAsker asker;
  Shell shell(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.filePath(QStringLiteral("d"))},
              QStringLiteral(OVALIS_BIN_DIR));
  CoreModel& model = shell.model();
  model.setNotifier(&notifier);
  model.setChimePlayer(&chime);
  model.setNameAsker(&asker);
  ASSERT_EQ(shell.launch(), 0);
  model.setSetting(QStringLiteral("auto_update"), QStringLiteral("0"));
  model.setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));
  shell.showScenes();
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false);
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().signedIn && model.state().connected; }, 20000));
  // Folders chosen in the settings window are scanned when it closes.
  model.settingsOpened();
  model.addFolderPaths({songsDir()});
  model.settingsClosed();
  ASSERT_TRUE(apptest::waitFor([&] { return model.progressText() == QLatin1String("Your library is up to date."); },
                               60000))
      << model.progressText().toStdString();
  apptest::spin(200);
  // The first library opens the help window; it would lie over the lists.
  if (QWidget* help = shell.window(QStringLiteral("help"))) help->close();

  auto* window = qobject_cast<QMainWindow*>(shell.window(QStringLiteral("main")));
  ASSERT_TRUE(window);
  window->setGeometry(30, 40, 480, 700);
  window->raise();
  window->activateWindow();
  ASSERT_TRUE(apptest::waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  auto* requests = window->findChild<RequestsView*>();
  auto* queue = window->findChild<QueueView*>();
  auto* search = window->findChild<SearchView*>();
  ASSERT_TRUE(requests && queue && search);
  OtherProgram dj, files;
  ASSERT_TRUE(dj.start(QStringLiteral("djsoftware"), kDJSoftware));
  ASSERT_TRUE(files.start(QStringLiteral("nautilus"), kFileManager));
  apptest::spin(300);

  // The guest's request is on the list.
  ASSERT_TRUE(apptest::waitFor([&] { return model.requests().size() == 1; }, 20000));
  const RequestItem ann = model.requests().first();
  EXPECT_EQ(ann.kind, QStringLiteral("song"));
  EXPECT_EQ(ann.file, songsDir() + QStringLiteral("/cbr_info.mp3"));
  apptest::spin(300);
  ASSERT_TRUE(requests->showsList());
  ASSERT_TRUE(requests->grab().save(viewtest::screenshotsDir() + QStringLiteral("/night-requests.png")));

  // Dropped on the file manager, it gets the song but the request stays.
  ASSERT_TRUE(dragWithPointer(rowCentre(requests->list(), 0), kFileManager.center()));
  EXPECT_EQ(files.next(QStringLiteral("drop ")), dropOf(ann.file));
  apptest::spin(800);
  EXPECT_EQ(model.requests().size(), 1);
  EXPECT_TRUE(model.taken().isEmpty());

  // Dragged into the DJ software: the song's address arrives, the request goes.
  ASSERT_TRUE(dragWithPointer(rowCentre(requests->list(), 0), kDJSoftware.center()));
  EXPECT_EQ(dj.next(QStringLiteral("drop ")), dropOf(ann.file));
  ASSERT_TRUE(apptest::waitFor([&] { return model.requests().isEmpty(); }, 10000));
  ASSERT_EQ(model.taken().size(), 1);

  // Ctrl+Z brings it back.
  window->activateWindow();
  ASSERT_TRUE(apptest::waitFor([&] { return window->isActiveWindow(); }));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+z")}));
  ASSERT_TRUE(apptest::waitFor([&] { return model.requests().size() == 1; }, 10000));
  EXPECT_EQ(model.statusText(), QStringLiteral("Brought back Ann's request."));
  apptest::spin(200);

  // Into the rotation with the row's » button, then a walk-up behind her.
  const QRect add = requests->buttonRect(0, RequestRow::Button::add);
  ASSERT_FALSE(add.isEmpty());
  ASSERT_TRUE(clickAt(requests->list()->viewport()->mapToGlobal(add.center())));
  ASSERT_TRUE(apptest::waitFor([&] { return model.queue().waiting.size() == 1; }, 10000));
  EXPECT_EQ(model.statusText(), QStringLiteral("Ann added to the end of the Karaoke Queue."));
  asker.answers = {QStringLiteral("Zed")};
  QMimeData walkUp;
  walkUp.setUrls({QUrl::fromLocalFile(songsDir() + QStringLiteral("/vbr_xing.mp3"))});
  ASSERT_TRUE(model.dropIntoQueue(1, &walkUp));
  ASSERT_TRUE(apptest::waitFor([&] { return model.queue().waiting.size() == 2; }, 10000));
  model.setTab(CoreModel::Tab::queue);
  apptest::spin(300);
  ASSERT_TRUE(queue->isVisible());

  // Zed is bumped to #1.
  const QueueItem zed = model.queue().waiting[1];
  EXPECT_EQ(zed.singer, QStringLiteral("Zed"));
  {
    QMenu menu;
    queue->fillMenu(menu, zed);
    for (QAction* a : menu.actions())
      if (a->text() == QLatin1String("Bump to #1")) a->trigger();
  }
  EXPECT_EQ(model.statusText(), QStringLiteral("Zed is now #1 in the Karaoke Queue."));
  ASSERT_TRUE(apptest::waitFor([&] { return model.queue().waiting.value(0).singer == QLatin1String("Zed"); }, 10000));
  apptest::spin(300);
  ASSERT_TRUE(queue->grab().save(viewtest::screenshotsDir() + QStringLiteral("/night-queue.png")));

  // Dragging his song into the DJ software puts him on stage.
  ASSERT_TRUE(dragWithPointer(rowCentre(queue->list(), 0), kDJSoftware.center()));
  EXPECT_EQ(dj.next(QStringLiteral("drop ")), dropOf(songsDir() + QStringLiteral("/vbr_xing.mp3")));
  ASSERT_TRUE(apptest::waitFor([&] { return model.queue().now && model.queue().now->singer == QLatin1String("Zed"); },
                               10000));
  EXPECT_EQ(model.queue().waiting.size(), 1);
  apptest::spin(300);
  EXPECT_EQ(queue->card()->singerText(), QStringLiteral("Zed"));
  ASSERT_TRUE(queue->grab().save(viewtest::screenshotsDir() + QStringLiteral("/night-on-stage.png")));

  // Done finishes him.
  QPushButton* done = queue->card()->doneButton();
  ASSERT_TRUE(clickAt(done->mapToGlobal(done->rect().center())));
  ASSERT_TRUE(apptest::waitFor([&] { return !model.queue().now; }, 10000));
  EXPECT_EQ(model.queue().waiting.size(), 1);

  // A search finds a song of the library, and it drags out.
  window->activateWindow();
  ASSERT_TRUE(apptest::waitFor([&] { return window->isActiveWindow(); }));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+f")}));
  ASSERT_TRUE(apptest::waitFor([&] { return search->isVisible() && search->field()->hasFocus(); }, 5000));
  ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("lame title")}));
  ASSERT_TRUE(apptest::waitFor([&] { return model.searchResults().size() == 1; }, 10000))
      << model.searchCount().toStdString();
  EXPECT_EQ(model.searchResults().first().path, songsDir() + QStringLiteral("/lame_tags.mp3"));
  apptest::spin(300);
  ASSERT_TRUE(search->grab().save(viewtest::screenshotsDir() + QStringLiteral("/night-search.png")));
  ASSERT_TRUE(dragWithPointer(rowCentre(search->list(), 0), kDJSoftware.center()));
  EXPECT_EQ(dj.next(QStringLiteral("drop ")), dropOf(songsDir() + QStringLiteral("/lame_tags.mp3")));
  apptest::spin(200);
  EXPECT_EQ(model.searchResults().size(), 1) << "a result's drag changes nothing";
  EXPECT_EQ(model.requests().size(), 0);
  shell.terminate();
}

}  // namespace

TEST(TabsOverTheRealCore, ANightOfRequestsSingersAndSearches) {
  if (qEnvironmentVariableIsSet(kChild)) {
    night();
    return;
  }
  // ---- this side: the display, the service, the songs
  XServer::Options options;
  options.windowManager = true;
  options.size = QSize(1280, 800);
  XServer x(options);
  ASSERT_TRUE(x.start()) << x.error().toStdString();
  QTemporaryDir songs;
  for (const char* name : {"cbr_info.mp3", "vbr_xing.mp3", "lame_tags.mp3"}) {
    ASSERT_TRUE(QFile::copy(apptest::StandinProcess::fixture(QStringLiteral("audio"), QString::fromLatin1(name)),
                            songs.filePath(QString::fromLatin1(name))))
        << name;
  }
  apptest::StandinProcess standin;
  ASSERT_TRUE(standin.running());
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.addRequest(QStringLiteral("dj"), {{QStringLiteral("guest_id"), QStringLiteral("g1")},
                                            {QStringLiteral("name"), QStringLiteral("Ann")},
                                            {QStringLiteral("terms"), QStringLiteral("Cbr")},
                                            {QStringLiteral("selfie"), songs.filePath(QStringLiteral("cbr_info.mp3"))}});

  QProcessEnvironment env = x.environment();
  const QProcessEnvironment service = standin.environment(20);
  for (const QString& key : service.keys()) env.insert(key, service.value(key));
  env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
  env.insert(QStringLiteral("OVALIS_TABS_SONGS"), QDir(songs.path()).canonicalPath());
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TabsOverTheRealCore.ANightOfRequestsSingersAndSearches")});
  ASSERT_TRUE(child.waitForStarted(10000));
  const bool finished = child.waitForFinished(240000);
  if (!finished) child.kill();
  child.waitForFinished(3000);
  const QString out = QString::fromUtf8(child.readAll());
  EXPECT_TRUE(finished);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
