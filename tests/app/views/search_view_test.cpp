// The Search tab over the fake core: the typing delay, the kind choice, late
// answers, the empty states, the rows of each kind, the menu with "Show in
// Files" against a file manager on a private bus (and the folder opened
// without one), and which results can be dragged.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <atomic>

#include "model/core_model.h"
#include "platform/file_manager_dbus.h"
#include "support/desktop_services.h"
#include "support/tab_testkit.h"
#include "views/empty_state.h"
#include "views/list_table.h"
#include "views/main_view.h"
#include "views/search_view.h"
#include "views/song_row.h"

// A file manager on the bus that records what it was asked to show.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  // One entry per call, each holding every address that call carried, so shown.first().first() is
  // the first address of the first call.
  QList<QStringList> shown;
 public slots:
  // D-Bus finds this slot by its name and argument types, a string list and then a string.
  // Renaming it or dropping the second argument would stop calls from reaching it.
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown.append(uris);
  }
};

// Where the desktop was asked to open a file address.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Found by name, since setUrlHandler is given the string "open". It must stay a slot that takes
  // one QUrl.
  void open(const QUrl& url) { urls.append(url); }
};

namespace {

// Builds one song as a JSON object by joining text, with no escaping. A title or path must
// therefore hold no quotes or backslashes. The artist is fixed and the length is always 200.
std::string song(qint64 id, const char* title, int ftype = 1, const QString& path = {}) {
  return "{\"id\":" + std::to_string(id) + ",\"artist\":\"Artist\",\"title\":\"" + title + "\",\"discid\":\"\",\"path\":\"" +
         path.toStdString() + "\",\"file\":\"\",\"ftype\":" + std::to_string(ftype) + ",\"len\":200}";
}

struct SearchTab : ::testing::Test, viewtest::ModelFixture {
  std::unique_ptr<SearchView> view;
  std::atomic<int> searches{0};

  // Creates and shows the view; a test calls this before it touches view. The window is made
  // active because hasFocus() is true only inside the active window, and the short spin lets the
  // show events run.
  SearchView& open() {
    view = std::make_unique<SearchView>(*model);
    view->resize(460, 520);
    view->show();
    QApplication::setActiveWindow(view.get());
    apptest::spin(20);
    return *view;
  }
  int searchCalls() const { return fake.countCalls("search("); }
  // Makes an item to put straight into the model, bypassing the fake core. The title carries the
  // id, so id 2 becomes "Song 2".
  SongItem result(qint64 id, const QString& path, qint64 ftype = 1) {
    SongItem s;
    s.id = id;
    s.artist = QStringLiteral("Artist");
    s.title = QStringLiteral("Song %1").arg(id);
    s.path = path;
    s.ftype = ftype;
    s.len = 200;
    return s;
  }
};

TEST_F(SearchTab, TypingSearchesOnceThePausesComes) {
  // The answer uses the search text as its title, so a result shows which search it came from.
  fake.onSearch = [](const std::string& text, int, int) { return "[" + song(1, text.c_str()) + "]"; };
  open();
  QElapsedTimer typing;
  typing.start();
  // Five characters, 25 ms apart.
  for (QChar ch : QStringLiteral("queen")) {
    // Normally skipped before the first character, when no time has passed, so five characters
    // take about four waits, or 100 ms.
    if (typing.elapsed() > 0) apptest::spin(25);
    QTest::keyClick(view->field(), ch.toLatin1());
  }
  // Past the delay the search could start in the middle of the word, and the zero count below
  // would prove nothing, so the test stops here.
  ASSERT_LT(typing.elapsed(), SearchView::kDelayMs) << "the machine typed too slowly for this test";
  EXPECT_EQ(searchCalls(), 0) << "nothing searched while typing";
  EXPECT_TRUE(view->searchPending());
  EXPECT_EQ(model->searchText(), QStringLiteral("queen"));
  ASSERT_TRUE(apptest::waitFor([&] { return !model->searchResults().isEmpty(); }));
  // Leaves time for a surplus search to turn up before the count is compared with exactly one.
  apptest::spin(250);
  EXPECT_EQ(fake.calls().back(), "search(\"queen\",0,500)");
  EXPECT_EQ(searchCalls(), 1);
  EXPECT_EQ(view->countLine()->text(), QStringLiteral("1 songs. Drag one into your DJ software."));
  EXPECT_TRUE(view->showsList());
}

TEST_F(SearchTab, AChangeOfKindSearchesAtOnce) {
  fake.onSearch = [](const std::string& text, int type, int) { return "[" + song(type + 1, text.c_str()) + "]"; };
  open();
  // QLineEdit::setText does not emit textEdited as typing does, so the test also sets the model's
  // text itself.
  view->field()->setText(QStringLiteral("abba"));
  model->setSearchText(QStringLiteral("abba"));
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // sent by hand. The index is used as the search type: 2 here gives searchType() 2 and the 2 in
  // the logged call.
  view->kindChoice()->activated(2);  // what choosing "Karaoke" emits
  view->kindChoice()->setCurrentIndex(2);
  EXPECT_EQ(model->searchType(), 2);
  // The time limit is 30 ms shorter than the typing delay, so a search that waited for the delay
  // would fail here.
  ASSERT_TRUE(apptest::waitFor([&] { return searchCalls() == 1; }, SearchView::kDelayMs - 30))
      << "no delay for a change of kind";
  EXPECT_EQ(fake.calls().back(), "search(\"abba\",2,500)");

  // The same kind again is no change.
  view->kindChoice()->activated(2);
  apptest::spin(50);
  EXPECT_EQ(searchCalls(), 1);

  // With an empty text the kind still searches at once: the results go.
  ASSERT_TRUE(apptest::waitFor([&] { return !model->searchResults().isEmpty(); }));
  model->setSearchText(QString());
  view->kindChoice()->activated(3);
  // No events are run between the choice and this check, so the results have to go within the
  // signal call itself.
  EXPECT_TRUE(model->searchResults().isEmpty());
  EXPECT_EQ(model->searchCount(), QStringLiteral("Drag a song into your DJ software."));
  EXPECT_EQ(searchCalls(), 1) << "an empty text asks the core nothing";
  EXPECT_EQ(QStringList({view->kindChoice()->itemText(0), view->kindChoice()->itemText(1),
                         view->kindChoice()->itemText(2), view->kindChoice()->itemText(3)}),
            QStringList({QStringLiteral("All"), QStringLiteral("Music"), QStringLiteral("Karaoke"), QStringLiteral("Video")}));
}

TEST_F(SearchTab, OnlyTheNewestAnswerIsShown) {
  // The gate holds up the search for "a" while the test goes on typing, which works only because
  // the core is called away from the test's own thread.
  fake.onSearch = [this](const std::string& text, int, int) {
    if (text == "a") gate.wait();  // the first answer comes late
    return "[" + song(text == "a" ? 1 : 2, text.c_str()) + "]";
  };
  open();
  QTest::keyClicks(view->field(), QStringLiteral("a"));
  // The search for "a" must already be under way before "b" is typed. Otherwise the pause would
  // start again, only "ab" would be searched and there would be no late answer.
  ASSERT_TRUE(apptest::waitFor([&] { return gate.waiting() == 1; }));
  QTest::keyClicks(view->field(), QStringLiteral("b"));
  ASSERT_TRUE(apptest::waitFor([&] { return !model->searchResults().isEmpty(); }));
  EXPECT_EQ(model->searchResults().first().title, QStringLiteral("ab"));
  gate.open();
  // Zero calls in flight means the held search has ended; the short spin after it gives its answer
  // the chance to reach the model, where it must change nothing.
  ASSERT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 0; }));
  apptest::spin(30);
  ASSERT_EQ(model->searchResults().size(), 1);
  EXPECT_EQ(model->searchResults().first().title, QStringLiteral("ab")) << "the late answer for \"a\" is dropped";
}

TEST_F(SearchTab, TheClearButtonEmptiesTheFieldAndSearchesAfterThePause) {
  fake.onSearch = [](const std::string& text, int, int) { return "[" + song(1, text.c_str()) + "]"; };
  open();
  EXPECT_TRUE(view->clearButton()->isHidden()) << "no clear button without text";
  QTest::keyClicks(view->field(), QStringLiteral("toto"));
  EXPECT_FALSE(view->clearButton()->isHidden());
  ASSERT_TRUE(apptest::waitFor([&] { return !model->searchResults().isEmpty(); }));
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("search-one-result")));
  QTest::mouseClick(view->clearButton(), Qt::LeftButton);
  EXPECT_EQ(view->field()->text(), QString());
  EXPECT_EQ(model->searchText(), QString());
  EXPECT_TRUE(view->clearButton()->isHidden());
  // The click empties the field and the model's text at once, but the old results stay until the
  // delay has run out.
  EXPECT_FALSE(model->searchResults().isEmpty()) << "the search runs after the pause";
  ASSERT_TRUE(apptest::waitFor([&] { return model->searchResults().isEmpty(); }, 1000));
  EXPECT_EQ(view->emptyState()->title(), QStringLiteral("Search your songs"));
}

TEST_F(SearchTab, TheEmptyPanelSaysWhetherAnythingWasAskedFor) {
  open();
  struct Case {
    QString text;
    const char* title;
    const char* description;
    const char* picture;
  } cases[] = {
      {QString(), "Search your songs", "Artist, title or disc ID.", "search-empty"},
      {QStringLiteral("zzz"), "Nothing found", "Try fewer or other words.", "search-nothing-found"},
  };
  for (const Case& c : cases) {
    model->setSearchText(c.text);
    // The result list is empty in both cases, so only the search text decides which panel appears.
    model->setSearchResults({});
    EXPECT_FALSE(view->showsList());
    EXPECT_EQ(view->emptyState()->title(), QString::fromUtf8(c.title));
    EXPECT_EQ(view->emptyState()->description(), QString::fromUtf8(c.description));
    EXPECT_EQ(view->field()->text(), c.text) << "the field follows the model";
    EXPECT_TRUE(tabtest::save(*view, QString::fromUtf8(c.picture)));
  }
}

TEST(SongRowTexts, KindsLengthsAndDiscIDs) {
  struct Case {
    qint64 ftype;
    const char* symbol;
    const char* name;
  } kinds[] = {{1, "music.note", "Music"}, {2, "music.note", "Music"}, {3, "music.mic", "Karaoke"},
               {4, "music.mic", "Karaoke"}, {5, "film", "Video"},      {0, "music.note", "Music"}};
  for (const Case& c : kinds) {
    EXPECT_EQ(SongRow::kindSymbol(c.ftype), QString::fromUtf8(c.symbol)) << c.ftype;
    EXPECT_EQ(SongRow::kindName(c.ftype), QString::fromUtf8(c.name)) << c.ftype;
  }
  QStyleOptionViewItem o;
  // Only the width matters here; the height is left at 0 because layout() reports the height it
  // needs.
  o.rect = QRect(0, 0, 400, 0);
  SongItem s;
  s.title = QStringLiteral("Africa");
  s.artist = QStringLiteral("Toto");
  struct Length {
    qint64 len;
    bool shown;
  } lengths[] = {{0, false}, {-1, false}, {3600, true}, {185, true}};
  for (const Length& l : lengths) {
    s.len = l.len;
    EXPECT_EQ(!SongRow::layout(s, o).length.isEmpty(), l.shown) << l.len;
  }
  // Measured while the disc ID is still empty. The length stays at 185 for both layouts, so the
  // disc ID is the only difference between the two heights.
  const int oneLine = SongRow::layout(s, o).height;
  s.discid = QStringLiteral("SC8115-04");
  const SongRow::Layout two = SongRow::layout(s, o);
  EXPECT_FALSE(two.discid.isEmpty());
  EXPECT_GT(two.height, oneLine) << "a disc ID takes a second line";
  // QRect::bottom() is the last row of pixels inside the rectangle, so a strictly greater top
  // means the two lines share no pixels.
  EXPECT_GT(two.discid.top(), two.display.bottom());
}

TEST_F(SearchTab, ResultsDragOnlyWithTheirFileAndTakeNoDrops) {
  tabtest::Songs songs;
  const QString there = songs.make(QStringLiteral("there.mp3"));
  open();
  model->setSearchText(QStringLiteral("x"));
  model->setSearchResults({result(1, there), result(2, songs.dir.filePath(QStringLiteral("gone.mp3")), 4)});
  ASSERT_EQ(view->list()->rowCount(), 2);
  EXPECT_TRUE(tabtest::dragStarts(view->list(), 0));
  EXPECT_FALSE(tabtest::dragStarts(view->list(), 1)) << "a result without its file cannot be dragged";
  EXPECT_FALSE(view->list()->viewport()->acceptDrops());

  // Selecting is the view's own; Return does nothing.
  tabtest::clickRow(view->list(), 1);
  // This is the song's id, not its row: row 1 holds the song with id 2.
  EXPECT_EQ(view->selected(), 2);
  // Forgets the earlier calls, so that anything logged afterwards comes from the Return key.
  fake.clearCalls();
  QTest::keyClick(view->list(), Qt::Key_Return);
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(model->selectedRequest(), std::nullopt);
  EXPECT_EQ(model->selectedSinger(), std::nullopt);
}

TEST_F(SearchTab, TheMenuShowsInFilesOnlyWhatIsThereAndCopiesAnyPath) {
  tabtest::Songs songs;
  const QString there = songs.make(QStringLiteral("Toto - Africa.mp3"));
  const QString gone = songs.dir.filePath(QStringLiteral("gone.mp3"));
  open();
  struct Case {
    const char* what;
    QString path;
    bool show;
  } cases[] = {{"a file that is there", there, true}, {"a missing file", gone, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMenu menu;
    view->fillMenu(menu, result(1, c.path));
    EXPECT_EQ(tabtest::items(menu),
              (QList<tabtest::Item>{{QStringLiteral("Show in Files"), c.show}, {QStringLiteral("Copy File Path"), true}}));
    // Replaces the clipboard first, so a copy action that did nothing could not pass on text left
    // from before.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    tabtest::action(menu, QStringLiteral("Copy File Path"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.path);
    if (c.show) {
      EXPECT_TRUE(tabtest::saveMenu(menu, QStringLiteral("search-menu")));
    }
  }
  // Checked each time the menu is built.
  QFile::remove(there);
  QMenu later;
  view->fillMenu(later, result(1, there));
  EXPECT_FALSE(tabtest::action(later, QStringLiteral("Show in Files"))->isEnabled());
}

TEST_F(SearchTab, ShowInFilesAsksTheFileManagerElseOpensTheFolder) {
  tabtest::Songs songs;
  // The spaces and the "#" are there on purpose: left unencoded in an address, "#" would begin a
  // fragment and cut the file name short.
  const QString file = songs.make(QStringLiteral("Toto - Africa #1.mp3"));
  apptest::PrivateBus bus;
  ASSERT_TRUE(bus.running());
  open();
  auto* files = new FileManagerDBus(bus.connection());
  view->setFileManager(files);
  OpenedUrls opened;
  // The handler applies to the whole process, so it is removed at the end, before opened goes out
  // of scope.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

  // Nobody owns the name yet: the folder is opened.
  QMenu first;
  view->fillMenu(first, result(1, file));
  tabtest::action(first, QStringLiteral("Show in Files"))->trigger();
  ASSERT_TRUE(apptest::waitFor([&] { return !opened.urls.isEmpty(); }));
  EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(songs.dir.path())});

  // A file manager on the bus gets the file's address.
  FakeFileManager manager;
  QDBusConnection service = bus.otherConnection();
  // The object is registered before the name, so whoever sees the name on the bus also finds the
  // object ready to answer.
  ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                     QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  QMenu second;
  view->fillMenu(second, result(1, file));
  tabtest::action(second, QStringLiteral("Show in Files"))->trigger();
  ASSERT_TRUE(apptest::waitFor([&] { return !manager.shown.isEmpty(); }));
  // Fully encoded, a space becomes %20 and "#" becomes %23.
  EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
  EXPECT_TRUE(manager.shown.first().first().endsWith(QStringLiteral("Toto%20-%20Africa%20%231.mp3")))
      << manager.shown.first().first().toStdString();
  // Gives a fallback time to happen. The one address in opened is still that of the first half.
  apptest::spin(50);
  EXPECT_EQ(opened.urls.size(), 1) << "no folder opened as well";
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

TEST_F(SearchTab, TheMainWindowAndTheDropDownSearchOnceBetweenThem) {
  fake.onSearch = [](const std::string& text, int, int) { return "[" + song(1, text.c_str()) + "]"; };
  withLibrary(3);
  signedIn();
  MainView window(*model, false);
  MainView dropDown(*model, true);
  model->setTab(CoreModel::Tab::search);
  window.resize(460, 600);
  dropDown.resize(380, 520);
  window.show();
  dropDown.show();
  apptest::spin(30);
  auto* inWindow = window.findChild<SearchView*>();
  auto* inDropDown = dropDown.findChild<SearchView*>();
  ASSERT_TRUE(inWindow && inDropDown);
  EXPECT_EQ(window.shownTabView(), inWindow);
  EXPECT_EQ(dropDown.shownTabView(), inDropDown);
  QTest::keyClicks(inDropDown->field(), QStringLiteral("abba"));
  EXPECT_EQ(inWindow->field()->text(), QStringLiteral("abba")) << "both show the one search text";
  ASSERT_TRUE(apptest::waitFor([&] { return !model->searchResults().isEmpty(); }));
  // Each window has its own search view, so this waits long enough for a second view's search to
  // show up in the count.
  apptest::spin(250);
  EXPECT_EQ(searchCalls(), 1) << "one search for the text, not one per window";
  EXPECT_TRUE(inWindow->showsList());
  EXPECT_EQ(inWindow->list()->rowCount(), 1);
  EXPECT_EQ(inDropDown->list()->rowCount(), 1);
  EXPECT_TRUE(tabtest::save(dropDown, QStringLiteral("search-drop-down")));
}

TEST_F(SearchTab, FindSongsPutsTheFocusInTheField) {
  open();
  view->kindChoice()->setFocus();
  ASSERT_FALSE(view->field()->hasFocus());
  // The request is a number that is raised; the change moves the focus, without a wait.
  model->setFocusSearch(model->focusSearch() + 1);
  EXPECT_TRUE(view->field()->hasFocus());
}

TEST_F(SearchTab, ResultsOfEveryKindAreDrawnWithoutOverlap) {
  open();
  QList<SongItem> list;
  const qint64 kinds[] = {1, 3, 5, 4, 2};
  for (int i = 0; i < 5; ++i) {
    SongItem s = result(i + 1, QString(), kinds[i]);
    // Row 1 gets length 0, to draw a row without a length. The others get 5, 125, 185 and 245.
    s.len = i == 1 ? 0 : 60 * i + 5;
    // Only the karaoke rows get a disc ID: row 1 becomes "SC801-03" and row 3 "SC803-05". One-line
    // and two-line rows therefore alternate, which tests the row positions.
    if (kinds[i] == 3 || kinds[i] == 4) s.discid = QStringLiteral("SC80%1-0%2").arg(i).arg(i + 2);
    list.append(s);
  }
  list[2].title = QStringLiteral("A Very Long Concert Film Title That Goes On And On Past The Edge Of The Row");
  model->setSearchText(QStringLiteral("a"));
  model->setSearchResults(list);
  // The results were set without a search, so the count line has to be set by hand as well.
  model->setSearchCount(QStringLiteral("5 songs. Drag one into your DJ software."));
  tabtest::clickRow(view->list(), 3);
  // Starts at 1 because each row is compared with the one above it.
  for (int r = 1; r < view->list()->rowCount(); ++r)
    EXPECT_GT(view->list()->rowRect(r).top(), view->list()->rowRect(r - 1).bottom()) << r;
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("search-rows")));
}

}  // namespace

#include "search_view_test.moc"
