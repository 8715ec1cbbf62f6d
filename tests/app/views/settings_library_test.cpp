// The Library tab against the fake core: the switches read their setting
// each time the tab is shown and store "1" or "0" at once; the file types
// by group, the last one kept on; the folder list with add, remove and
// drops; the summary sentence.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QThread>
#include <QUrl>
#include <atomic>

#include "support/answering_alerts.h"
#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/setting_toggle.h"
#include "views/settings_library.h"

namespace {

// Drives the Library tab through its widgets and compares the result with the model's folders and
// with the settings and calls recorded by the fake core. Prepared answers go into the fake or into
// the alerts object first, then open() builds the tab or showAgain() makes it read them again. The
// window owns the tab view, which owns both pages, so dropping the window removes them all. The
// last test needs no window, as it calls the function that words the summary directly.
struct LibraryTab : ::testing::Test, viewtest::ModelFixture {
  AnsweringAlerts alerts;
  std::unique_ptr<QWidget> window;
  LibrarySettings* tab = nullptr;
  QWidget* other = nullptr;
  QTabWidget* tabs = nullptr;

  void SetUp() override { model->setAlerts(&alerts); }

  // The tab inside a tab view beside another one, so it can be left and
  // shown again.
  void open() {
    window = std::make_unique<QWidget>();
    tabs = new QTabWidget(window.get());
    tab = new LibrarySettings(*model);
    other = new QWidget;
    tabs->addTab(tab, QStringLiteral("Library"));
    tabs->addTab(other, QStringLiteral("Other"));
    window->resize(560, 700);
    tabs->resize(560, 700);
    window->show();
    apptest::spin(20);
  }
  void showAgain() {
    tabs->setCurrentIndex(1);
    apptest::spin(10);
    tabs->setCurrentIndex(0);
    apptest::spin(10);
  }
  // Finds a switch by the setting it stands for rather than by its label or position; null when
  // the tab has none for that key, so callers assert on it first.
  SettingToggle* toggle(const QString& key) {
    for (SettingToggle* t : tab->findChildren<SettingToggle*>()) {
      if (t->key() == key) return t;
    }
    return nullptr;
  }
};

TEST_F(LibraryTab, SwitchesReadTheirSettingWhenShownAndStoreAtOnce) {
  struct Case {
    const char* stored;  // nullptr: never stored
    bool shown;
  };
  // An empty value counts as on, and otherwise only "1" does: "yes" and "true" both show the
  // switch off.
  const Case cases[] = {{nullptr, true}, {"", true}, {"1", true}, {"0", false}, {"yes", false}, {"true", false}};
  open();
  for (const char* key : {"auto_update", "auto_upload"}) {
    SettingToggle* t = toggle(QString::fromLatin1(key));
    ASSERT_NE(t, nullptr) << key;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + " stored " + (c.stored ? c.stored : "(missing)"));
      if (c.stored) fake.setSettingValue(key, c.stored);
      else fake.setSettingValue(key, "");
      showAgain();
      EXPECT_EQ(t->isChecked(), c.shown);
      // Showing stores nothing; only the DJ's switching does.
      if (c.stored) {
        EXPECT_EQ(fake.settingValue(key), c.stored);
      }
    }
    // Starts from the empty value, which shows as on, so the first click has to store "0" and the
    // second "1".
    fake.setSettingValue(key, "");
    showAgain();
    ASSERT_TRUE(t->isChecked());
    t->click();
    EXPECT_EQ(fake.settingValue(key), "0");
    t->click();
    EXPECT_EQ(fake.settingValue(key), "1");
  }
}

TEST_F(LibraryTab, FileTypesByGroupAndTheLastOneStaysOn) {
  // Four types belong to groups the tab shows; "odd" is in a group it does not show, and is
  // switched on to prove that hidden types survive a change.
  fake.formatsJson =
      R"([{"key":"mp3","label":"MP3","group":"Music","on":true},)"
      R"({"key":"flac","label":"FLAC","group":"Music","on":false},)"
      R"({"key":"cdg","label":"MP3+G","group":"Karaoke","on":false},)"
      R"({"key":"mp4","label":"MP4","group":"Video","on":false},)"
      R"({"key":"odd","label":"Odd","group":"Other","on":true}])";
  open();
  EXPECT_NE(tab->formatBox(QStringLiteral("mp3")), nullptr);
  EXPECT_NE(tab->formatBox(QStringLiteral("cdg")), nullptr);
  EXPECT_NE(tab->formatBox(QStringLiteral("mp4")), nullptr);
  EXPECT_EQ(tab->formatBox(QStringLiteral("odd")), nullptr);
  EXPECT_TRUE(tab->formatBox(QStringLiteral("mp3"))->isChecked());
  EXPECT_FALSE(tab->formatBox(QStringLiteral("flac"))->isChecked());
  // Gathers the text of every label in the tab, not just the headings, so the checks ask only
  // whether a text is among them.
  const QStringList headings = [&] {
    QStringList h;
    for (QLabel* l : tab->findChildren<QLabel*>()) h.append(l->text());
    return h;
  }();
  // The headings are the tab's own words for the core's groups: "Music" appears as "Audio" and
  // "Karaoke" as "CDG".
  EXPECT_TRUE(headings.contains(QStringLiteral("Audio")));
  EXPECT_TRUE(headings.contains(QStringLiteral("CDG")));
  EXPECT_TRUE(headings.contains(QStringLiteral("Video")));
  EXPECT_FALSE(headings.contains(QStringLiteral("Other")));

  tab->formatBox(QStringLiteral("cdg"))->click();
  // The stored value lists all types that are on, in the order the core gave them and not in the
  // order of clicking: "cdg" lands between "mp3" and "odd". Leaving out "odd" would switch off a
  // type the user cannot see here.
  EXPECT_EQ(fake.settingValue("formats"), "mp3,cdg,odd");
  tab->formatBox(QStringLiteral("mp3"))->click();
  EXPECT_EQ(fake.settingValue("formats"), "cdg,odd");

  // The hidden type counts as on, so switching the last shown one off is
  // allowed here; with it off too, the last one stays.
  fake.formatsJson = R"([{"key":"mp3","label":"MP3","group":"Music","on":true},)"
                     R"({"key":"cdg","label":"MP3+G","group":"Karaoke","on":false}])";
  showAgain();
  EXPECT_TRUE(tab->formatBox(QStringLiteral("mp3"))->isChecked());
  EXPECT_FALSE(tab->formatBox(QStringLiteral("cdg"))->isChecked());
  fake.clearCalls();
  tab->formatBox(QStringLiteral("mp3"))->click();
  EXPECT_TRUE(tab->formatBox(QStringLiteral("mp3"))->isChecked());
  // The refused click still stores once. The value before it was "cdg,odd", so finding "mp3"
  // afterwards shows that the type was written back as on.
  EXPECT_EQ(fake.countCalls("set_setting(\"formats\""), 1);
  EXPECT_EQ(fake.settingValue("formats"), "mp3");
}

TEST_F(LibraryTab, AFormatListThatDoesNotDecodeShowsOnlyTheHeadings) {
  fake.formatsJson = "not json";
  open();
  // Text that is not JSON gives an empty list of types, and the rest of the tab is still built.
  EXPECT_TRUE(tab->formats().isEmpty());
  EXPECT_TRUE(tab->findChildren<QCheckBox*>().size() == 2);  // the two switches
}

TEST_F(LibraryTab, FoldersAddRemoveAndDrop) {
  QTemporaryDir dirs;
  const QString a = dirs.path() + QStringLiteral("/A"), b = dirs.path() + QStringLiteral("/B");
  QDir().mkpath(a);
  QDir().mkpath(b);
  open();
  EXPECT_FALSE(tab->removeButton()->isEnabled());
  EXPECT_FALSE(tab->scanButton()->isEnabled());
  EXPECT_EQ(tab->addButton()->toolTip(), QStringLiteral("Add a music folder"));
  EXPECT_EQ(tab->removeButton()->toolTip(), QStringLiteral("Remove the selected folder"));

  // The folder picker's answer has to be in place before the click, which is answered from this
  // list at once.
  alerts.folders = {a};
  tab->addButton()->click();
  ASSERT_EQ(alerts.pickers.size(), 1);
  ASSERT_EQ(tab->folderList()->count(), 1);
  EXPECT_EQ(tab->folderList()->item(0)->text(), a);
  EXPECT_TRUE(tab->scanButton()->isEnabled());

  // A folder dropped from the file manager is added; a dropped file is not.
  QFile file(dirs.path() + QStringLiteral("/song.mp3"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QMimeData mime;
  // One folder and one file together: the drag is accepted because of the folder, and the drop
  // then has to pick out the folder alone.
  mime.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(file.fileName())});
  // Item views receive drag and drop through their viewport, so the events are sent there and not
  // to the list itself.
  QWidget* target = tab->folderList()->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  EXPECT_EQ(model->folders(), (QStringList{a, b}));
  // Folders are stored in list order with a line break between them and none at the end.
  EXPECT_EQ(fake.settingValue("folders"), (a + QLatin1Char('\n') + b).toStdString());
  QMimeData onlyFile;
  onlyFile.setUrls({QUrl::fromLocalFile(file.fileName())});
  // With no folder among the dragged items the drag is refused on entering, before any drop.
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &onlyFile, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &refused);
  EXPECT_FALSE(refused.isAccepted());

  // Removing the selected folder clears the selection.
  tab->folderList()->setCurrentRow(0);
  ASSERT_EQ(tab->selected(), a);
  EXPECT_TRUE(tab->removeButton()->isEnabled());
  tab->removeButton()->click();
  EXPECT_EQ(model->folders(), QStringList{b});
  // The selection does not move on to the remaining folder, so a second click on the remove button
  // cannot take that one away too.
  EXPECT_FALSE(tab->selected());
  EXPECT_FALSE(tab->removeButton()->isEnabled());

  // The selection lasts only while the tab is shown.
  tab->folderList()->setCurrentRow(0);
  ASSERT_EQ(tab->selected(), b);
  showAgain();
  EXPECT_FALSE(tab->selected());
  EXPECT_FALSE(tab->removeButton()->isEnabled());
}

TEST_F(LibraryTab, ScanAndUploadButtons) {
  open();
  // Set on the model, not through the tab: the scan button has to follow the model's folder list
  // while the tab is open.
  model->setFolders({QStringLiteral("/music")});
  EXPECT_TRUE(tab->scanButton()->isEnabled());
  EXPECT_FALSE(tab->uploadButton()->isEnabled());  // offline
  signedIn();
  EXPECT_TRUE(tab->uploadButton()->isEnabled());
  // Uploading needs both a signed-in model and one that is not busy; each condition is switched
  // separately here.
  model->setBusy(true);
  EXPECT_FALSE(tab->uploadButton()->isEnabled());
  model->setBusy(false);
  fake.clearCalls();
  tab->scanButton()->click();
  EXPECT_EQ(fake.countCalls("index_start(0)"), 1);
  // Clears the busy state that the scan may have left, which would keep the upload button disabled
  // and its click without effect.
  model->setBusy(false);
  tab->uploadButton()->click();
  EXPECT_EQ(fake.countCalls("upload()"), 1);
}

// Counting a large library takes the core a while, so showing the tab never
// asks for the summary on the main thread: it shows the model's and takes a
// fresh one from a background task.
std::atomic<int> libraryCallsOnMainThread{0};
// Stands in for the core's summary call: it counts the calls made on the main thread, then passes
// on to the fake, whose answer and call list stay as usual.
char* libraryCountingThread() {
  if (QThread::currentThread() == qApp->thread()) ++libraryCallsOnMainThread;
  return FakeCore::api().library();
}

TEST_F(LibraryTab, TheSummaryIsReadFreshWhenShownWithoutTheMainThreadCounting) {
  CoreApi api = FakeCore::api();
  api.library = libraryCountingThread;
  // Replaces the fixture's model before open(), so no tab refers to the old one. SetUp() gave its
  // alerts to that old model, hence they are set again below.
  model = std::make_unique<CoreModel>(
      api, QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path()}, tmp.path());
  model->setAlerts(&alerts);
  // Zeroed once the new model exists, so only calls from open() onwards count.
  libraryCallsOnMainThread = 0;
  open();
  EXPECT_EQ(tab->statusLabel()->text(), QStringLiteral("Add a music folder first."));
  fake.libraryJson =
      R"({"total":1300,"readable":1234,"unreadable":0,"pending":66,"music":1000,"karaoke":200,"video":34})";
  // This is midnight UTC on January 1, 2026, so the expected "12:00 AM" holds where times are
  // shown in UTC.
  fake.setSettingValue("last_upload", "1767225600");
  fake.clearCalls();
  showAgain();
  // The sentence leads with the 1,234 readable songs, which are 1,000 + 200 + 34, and not with the
  // total of 1,300 that includes the 66 pending ones.
  const QString expected = QStringLiteral(
      "1,234 songs: 1,000 music, 200 karaoke, 34 video. 66 still being read. Last uploaded Jan 1, 2026, 12:00 AM.");
  EXPECT_TRUE(apptest::waitFor([&] { return tab->statusLabel()->text() == expected; }))
      << tab->statusLabel()->text().toStdString();
  EXPECT_EQ(fake.countCalls("library()"), 1);

  EXPECT_EQ(libraryCallsOnMainThread.load(), 0);
  // The tab was built on a reference to the model, so the window goes first. The outstanding count
  // is read after both are gone, which includes whatever they held until the end.
  window.reset();
  model.reset();
  EXPECT_EQ(fake.outstanding(), 0);
}

TEST(LibraryText, Sentences) {
  struct Case {
    const char* what;
    LibraryInfo info;
    bool folders;
    const char* lastUpload;
    QString text;
  };
  const LibraryInfo none{};
  // The values stand in the same order as the keys in the fake's JSON above: total, readable,
  // unreadable, pending, music, karaoke, video.
  const LibraryInfo some{1300, 1234, 0, 66, 1000, 200, 34};
  const LibraryInfo broken{12, 10, 2, 0, 10, 0, 0};
  const QString counts = QStringLiteral("1,234 songs: 1,000 music, 200 karaoke, 34 video. 66 still being read.");
  // Having no folders decides the sentence first, then having nothing scanned, even when an upload
  // time is stored. The time counts only if the whole text is a positive 64-bit number: a leading
  // plus is accepted, a leading space is not. 1767268800 is 43,200 seconds after midnight, hence
  // 12:00 PM.
  const Case cases[] = {
      {"no folders, nothing read", none, false, "", QStringLiteral("Add a music folder first.")},
      {"folders, nothing scanned", none, true, "1767225600", QStringLiteral("Not scanned yet.")},
      {"pending, never uploaded", some, true, "", counts + QStringLiteral(" Not uploaded yet.")},
      {"zero", some, true, "0", counts + QStringLiteral(" Not uploaded yet.")},
      {"negative", some, true, "-5", counts + QStringLiteral(" Not uploaded yet.")},
      {"not a number", some, true, "abc", counts + QStringLiteral(" Not uploaded yet.")},
      {"spaces around", some, true, " 1767225600", counts + QStringLiteral(" Not uploaded yet.")},
      {"beyond 64 bits", some, true, "99999999999999999999", counts + QStringLiteral(" Not uploaded yet.")},
      {"with a plus", some, true, "+1767268800", counts + QStringLiteral(" Last uploaded Jan 1, 2026, 12:00 PM.")},
      {"unreadable songs", broken, true, "1767225600",
       QStringLiteral("10 songs: 10 music, 0 karaoke, 0 video. 2 couldn't be read. Last uploaded Jan 1, 2026, 12:00 AM.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LibrarySettings::libraryText(c.info, c.folders, QString::fromLatin1(c.lastUpload)), c.text);
  }
}

}  // namespace
