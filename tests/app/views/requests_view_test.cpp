// The Requests tab over the fake core: the texts of every kind of row, their
// ages, the empty state and its drops, the row buttons, the context menu,
// Return, the selection, and what the end of a drag takes.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "model/core_model.h"
#include "support/model_fakes.h"
#include "support/tab_testkit.h"
#include "views/empty_state.h"
#include "views/list_table.h"
#include "views/reply_bar.h"
#include "views/request_row.h"
#include "views/requests_view.h"

namespace {

using tabtest::Item;
using tabtest::request;

// Besides the name asker, the model gets a notifier and a chime player that merely record, so the
// tests cause no real notification or sound. The model receives plain pointers to these members;
// the fixture keeps owning them.
struct RequestsTab : ::testing::Test, viewtest::ModelFixture {
  apptest::ScriptedAsker asker;
  apptest::RecordingNotifier notifier;
  apptest::RecordingChime chime;
  std::unique_ptr<RequestsView> view;

  RequestsTab() {
    model->setNameAsker(&asker);
    model->setNotifier(&notifier);
    model->setChimePlayer(&chime);
  }
  // Fills the model first and then builds the view over it, so the rows exist from the start.
  // Without an argument the tab opens in its empty state.
  RequestsView& open(QList<RequestItem> list = {}) {
    model->setRequests(list);
    view = std::make_unique<RequestsView>(*model);
    view->resize(460, 560);
    view->show();
    apptest::spin(20);
    return *view;
  }
  // std::nullopt stands for a menu opened where there is no request; it still has to be filled.
  QList<Item> menuFor(const std::optional<RequestItem>& r) {
    QMenu menu;
    view->fillMenu(menu, r);
    return tabtest::items(menu);
  }
};

// Uses no fixture: the text and layout functions are static and need only a request, a style
// option and a moment in time.
TEST(RequestRowTexts, EveryKindOfRequestReadsAsItShould) {
  RequestItem song = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Waterloo"),
                             QStringLiteral("ABBA"));
  // Without a name the song moves up into the title and is still repeated below, so the row keeps
  // its two lines. The picture gets no name, because a song title is not a person.
  RequestItem nameless = song;
  nameless.name.clear();
  RequestItem keyed = song;
  keyed.key = -2;
  RequestItem message = request(2, QStringLiteral("message"), QStringLiteral("Bo"));
  message.message = QStringLiteral("Play something fast!");
  RequestItem selfie = request(3, QStringLiteral("selfie"), QStringLiteral("Cy"));
  // The sender's name "Support" must not appear: a message of this kind is always shown under the
  // service's own name.
  RequestItem server = request(4, QStringLiteral("server"), QStringLiteral("Support"));
  server.message = QStringLiteral("Your plan renews tomorrow.");
  struct Case {
    const char* what;
    RequestItem r;
    QString title, secondLine, keyLine, pictureName;
  } cases[] = {
      {"a named guest's song", song, QStringLiteral("Ann"), QStringLiteral("ABBA - Waterloo"), {}, QStringLiteral("Ann")},
      {"a song without a name: the song twice", nameless, QStringLiteral("ABBA - Waterloo"),
       QStringLiteral("ABBA - Waterloo"), {}, {}},
      {"a song in another key", keyed, QStringLiteral("Ann"), QStringLiteral("ABBA - Waterloo"), QStringLiteral("key -2"),
       QStringLiteral("Ann")},
      {"a message", message, QStringLiteral("Bo"), QStringLiteral("Message"), {}, QStringLiteral("Bo")},
      {"a selfie", selfie, QStringLiteral("Cy"), QStringLiteral("Selfie"), {}, QStringLiteral("Cy")},
      {"a message of the service: no second line", server, QStringLiteral("Ovalis"), {}, {}, QStringLiteral("Ovalis")},
  };
  QStyleOptionViewItem o;
  o.rect = QRect(0, 0, 400, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RequestRow::titleText(c.r), c.title);
    // headline() can have a text that the row does not show, so showsHeadline() is asked first, as
    // for a message of the service.
    EXPECT_EQ(RequestRow::showsHeadline(c.r) ? c.r.headline() : QString(), c.secondLine);
    EXPECT_EQ(c.r.keyText(), c.keyLine);
    EXPECT_EQ(RequestRow::pictureName(c.r), c.pictureName);
    const RequestRow::Layout l = RequestRow::layout(c.r, o, true, QDateTime::currentDateTimeUtc());
    // An empty text must also take no room, so each piece's rectangle is compared with its text.
    EXPECT_EQ(l.headline.isEmpty(), c.secondLine.isEmpty());
    EXPECT_EQ(l.key.isEmpty(), c.keyLine.isEmpty());
    EXPECT_EQ(l.message.isEmpty(), c.r.message.isEmpty());
    EXPECT_EQ(l.add.isEmpty(), c.r.kind != QLatin1String("song")) << "only songs can join the rotation";
    // The option's rectangle has no height, so the height comes from layout() itself and never
    // falls below 36, even for a row with a single line.
    EXPECT_GE(l.height, 36);
  }
}

// Both times are passed in, which makes the limits exact. Ages round down and never reach days.
TEST(RequestRowTexts, AgesCountMinutesThenHours) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  const qint64 t = now.toSecsSinceEpoch();
  // 3599 seconds are 59 whole minutes and 3600 the first hour; 90000 / 3600 is 25 and 172800 /
  // 3600 is 48. A time in the future, from a clock that runs ahead, reads as "now", and a time of
  // 0 means unknown and shows nothing.
  struct Case {
    qint64 time;
    const char* age;
  } cases[] = {
      {t - 59, "now"},     {t - 60, "1m"},     {t - 3599, "59m"}, {t - 3600, "1h"},
      {t - 90000, "25h"},  {t - 172800, "48h"}, {t + 500, "now"}, {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestRow::age(c.time, now), QString::fromUtf8(c.age)) << c.time;
  // Fractions of the moment count: 59.9 seconds is still now.
  EXPECT_EQ(RequestRow::age(t, now.addMSecs(59900)), QStringLiteral("now"));
}

// Goes from the empty tab through a drop it takes and one it refuses to the first row of the list.
TEST_F(RequestsTab, AnEmptyListTakesDroppedSongsAsTheFirstEntry) {
  open();
  ASSERT_FALSE(view->showsList());
  EXPECT_EQ(view->emptyState()->title(), QStringLiteral("No requests yet"));
  EXPECT_EQ(view->emptyState()->description(), QStringLiteral("Requests from your guests show up here."));
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("requests-empty")));

  tabtest::Songs songs;
  const QString file = songs.make(QStringLiteral("Cher - Believe.mp3"));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  // Cleared first, so that the check after the drop proves the drop itself set the flag.
  DragOut::shared().droppedInside = false;
  EmptyState* area = view->emptyState();
  // Anywhere on the area, not only on its texts.
  const QPoint corner(5, area->height() - 5);
  // The enter event comes before the drop, as in a real drag: accepting it is what tells Qt that a
  // drop is welcome here.
  QDragEnterEvent enter(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(corner), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // dragEnded() reads this flag. Were it not set, a request dragged out and dropped back here
  // would count as gone into other software.
  EXPECT_TRUE(DragOut::shared().droppedInside) << "a drag of the program's own dropped here is not taken";
  ASSERT_TRUE(apptest::waitFor([&] { return fake.called("request_add_song"); }));
  EXPECT_EQ(fake.calls().back(), "request_add_song(\"\",\"" + file.toStdString() + "\",0)");

  // A web address is no song: the area does not take it.
  QMimeData link;
  // The address ends in .mp3 on purpose: the name looks like a song, but the URL does not point to
  // a local file.
  link.setUrls({QUrl(QStringLiteral("https://example.com/a.mp3"))});
  QDragEnterEvent refused(corner, Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &refused);
  EXPECT_FALSE(refused.isAccepted());
  // The flag lives in a shared object, so it is put back before other tests rely on it.
  DragOut::shared().droppedInside = false;

  // The first request replaces the empty state with the list.
  model->setRequests({request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"))});
  // The same view switches over by itself when the model's list changes; it is not opened again.
  EXPECT_TRUE(view->showsList());
  EXPECT_EQ(view->list()->rowCount(), 1);
}

// The kind of request decides, not the file: a song without its file can still be moved to the
// rotation, where only its id is needed.
TEST_F(RequestsTab, OnlySongRequestsCanBeDragged) {
  tabtest::Songs songs;
  RequestItem withFile = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"));
  withFile.file = songs.make(QStringLiteral("believe.mp3"));
  // A negative id marks a request of the DJ's own, as in the other tests here.
  RequestItem missing = request(-2, QStringLiteral("song"), QStringLiteral("Walk-Up"), QStringLiteral("Gone"));
  missing.file = songs.dir.filePath(QStringLiteral("gone.mp3"));
  RequestItem message = request(3, QStringLiteral("message"), QStringLiteral("Bo"));
  message.message = QStringLiteral("Hi!");
  const RequestItem selfie = request(4, QStringLiteral("selfie"), QStringLiteral("Cy"));
  const RequestItem server = request(5, QStringLiteral("server"), QString());
  open({withFile, missing, message, selfie, server});
  struct Case {
    const char* what;
    int row;
    bool drags;
  } cases[] = {
      {"a song", 0, true},
      {"a song whose file is gone (still moves within the program)", 1, true},
      {"a message", 2, false},
      {"a selfie", 3, false},
      {"a message of the service", 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tabtest::dragStarts(view->list(), c.row), c.drags) << c.what;
}

// A click on a button must act on the row under it and leave the selection alone, so the selected
// row and the clicked row differ.
TEST_F(RequestsTab, RowButtonsActOnTheirOwnRow) {
  RequestItem ann = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"));
  RequestItem bo = request(2, QStringLiteral("song"), QStringLiteral("Bo"), QStringLiteral("Toxic"));
  RequestItem cy = request(3, QStringLiteral("message"), QStringLiteral("Cy"));
  cy.message = QStringLiteral("Hello");
  open({ann, bo, cy});
  // Selects Ann on row 0, so that a click on Bo's row would show up as a changed selection.
  model->setSelectedRequest(1);
  apptest::spin(20);
  // Forgets what opening and selecting may have called; the checks below compare the complete list
  // of calls.
  fake.clearCalls();

  const QRect remove = view->buttonRect(1, RequestRow::Button::remove);
  ASSERT_FALSE(remove.isEmpty());
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, Qt::NoModifier, remove.center());
  // 2 is the request's id, not its row, which is 1. The request also goes onto the taken list,
  // from which it can be brought back.
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"request_done(2)"});
  ASSERT_EQ(model->taken().size(), 1);
  EXPECT_EQ(model->taken().first().id, 2);
  EXPECT_EQ(model->selectedRequest(), 1) << "the button does not select its row";

  fake.clearCalls();
  const QRect add = view->buttonRect(0, RequestRow::Button::add);
  ASSERT_FALSE(add.isEmpty());
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, Qt::NoModifier, add.center());
  // The place -1 means the end of the rotation, where 0 would be the top.
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"queue_add_request(1,-1)"});
  EXPECT_EQ(model->statusText(), QStringLiteral("Ann added to the end of the Karaoke Queue."));
  EXPECT_TRUE(view->buttonRect(2, RequestRow::Button::add).isEmpty()) << "a message has no add button";

  // With the rotation off the add buttons go.
  model->setQueueOn(false);
  // The buttons are placed anew after the switch, so the view gets time to update. Removing a
  // request has nothing to do with the rotation, so that button stays.
  apptest::spin(20);
  EXPECT_TRUE(view->buttonRect(0, RequestRow::Button::add).isEmpty());
  EXPECT_FALSE(view->buttonRect(0, RequestRow::Button::remove).isEmpty());
}

// Three rules shape the menu. The add items and their separator exist only while the rotation is
// on, and they are enabled only for songs. "Rename…" appears only for the DJ's own requests,
// whether the rotation is on or not. The undo item is always last.
TEST_F(RequestsTab, TheMenuOffersWhatFitsTheRequest) {
  RequestItem song = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"),
                             QStringLiteral("Cher"));
  RequestItem message = request(2, QStringLiteral("message"), QStringLiteral("Bo"));
  message.message = QStringLiteral("Can you play something by Queen, please? Thanks!");
  RequestItem own = request(-3, QStringLiteral("song"), QStringLiteral("Walk-Up"), QStringLiteral("Toxic"));
  open({song, message, own});
  const QString endQ = QStringLiteral("Add to End of Queue"), topQ = QStringLiteral("Add to Top of Queue (#1)");
  const QString rename = QStringLiteral("Rename…\tReturn"), back = QStringLiteral("Bring Back Last Request");
  const QString sep = QStringLiteral("-");
  struct Case {
    const char* what;
    bool queueOn;
    std::optional<RequestItem> r;
    QList<Item> items;
  } cases[] = {
      {"a guest's song", true, song, {{endQ, true}, {topQ, true}, {sep, true}, {back, false}}},
      {"a message: the add items are there but off", true, message, {{endQ, false}, {topQ, false}, {sep, true}, {back, false}}},
      {"one of the DJ's own", true, own, {{endQ, true}, {topQ, true}, {sep, true}, {rename, true}, {back, false}}},
      {"the rotation off", false, song, {{back, false}}},
      {"the rotation off, the DJ's own", false, own, {{rename, true}, {back, false}}},
      {"no request", true, std::nullopt, {{endQ, false}, {topQ, false}, {sep, true}, {back, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for each case, because the switch belongs to the model and would otherwise carry over
    // from the case before.
    model->setQueueOn(c.queueOn);
    const QList<Item> got = menuFor(c.r);
    EXPECT_EQ(got, c.items) << tabtest::describe(got);
  }
  // The add items tested next exist only with the rotation on, so this does not depend on which
  // case came last.
  model->setQueueOn(true);

  // The add items put the singer at the end or at the top.
  QMenu menu;
  view->fillMenu(menu, song);
  // Both add items share one core call and differ in the place: 0 for the top, -1 for the end. The
  // status text tells the two apart as well.
  tabtest::action(menu, topQ)->trigger();
  EXPECT_TRUE(fake.called("queue_add_request(1,0)"));
  EXPECT_EQ(model->statusText(), QStringLiteral("Ann is now #1 in the Karaoke Queue."));
  tabtest::action(menu, endQ)->trigger();
  EXPECT_TRUE(fake.called("queue_add_request(1,-1)"));
  EXPECT_EQ(tabtest::action(menu, topQ)->toolTip(),
            QStringLiteral("Puts this singer next in line, ahead of everyone; their phone shows they're up next"));
  EXPECT_TRUE(menu.toolTipsVisible());

  // Renaming the DJ's own request asks for the name.
  QMenu ownMenu;
  view->fillMenu(ownMenu, own);
  asker.answers = {QStringLiteral(" Mia ")};
  // The action is found by a part of its text, since the full one also holds the ellipsis and the
  // shortcut.
  tabtest::action(ownMenu, QStringLiteral("Rename"))->trigger();
  ASSERT_EQ(asker.asked.size(), 1);
  EXPECT_EQ(asker.asked[0].initial, QString()) << "a walk-up's placeholder name is not offered";
  // The answer " Mia " is trimmed on its way to the core, and the negative id goes along
  // unchanged.
  EXPECT_TRUE(fake.called("request_rename(-3,\"Mia\")"));
}

// First the title alone, from a static function and a plain list, then the menu item that uses it
// and what it does.
TEST_F(RequestsTab, BringBackNamesTheLastRequestTaken) {
  RequestItem song = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"),
                             QStringLiteral("Cher"));
  RequestItem msg30 = request(2, QStringLiteral("message"), QStringLiteral("Bo"));
  msg30.message = QStringLiteral("123456789012345678901234567890");
  RequestItem msg31 = request(3, QStringLiteral("message"), QStringLiteral("A very long guest name indeed"));
  msg31.message = QStringLiteral("1234567890123456789012345678901");
  RequestItem longSong = request(4, QStringLiteral("song"), QStringLiteral("Cy"), QStringLiteral("Bohemian Rhapsody (Remastered 2011)"),
                                 QStringLiteral("Queen"));
  // The newest request is the last in the list, so song is named and not msg30. The limit of 30
  // counts artist and title together: "Queen - Bohemian Rhapsody (Re" has 29 characters, and the
  // ellipsis is the 30th.
  struct Case {
    const char* what;
    QList<RequestItem> taken;
    QString title;
  } cases[] = {
      {"nothing taken", {}, QStringLiteral("Bring Back Last Request")},
      {"a song: its headline", {msg30, song}, QStringLiteral("Bring Back Last Request (Ann: Cher - Believe)")},
      {"a message of exactly 30 characters, whole", {msg30},
       QStringLiteral("Bring Back Last Request (Bo: 123456789012345678901234567890)")},
      {"31 characters: 29 and an ellipsis; the name is never cut", {msg31},
       QStringLiteral("Bring Back Last Request (A very long guest name indeed: 12345678901234567890123456789…)")},
      {"a long song", {longSong}, QStringLiteral("Bring Back Last Request (Cy: Queen - Bohemian Rhapsody (Re…)")},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestsView::bringBackTitle(c.taken), c.title) << c.what;

  open({song});
  // Fills the taken list directly, which saves removing a request through the view first.
  model->setTaken({song});
  QMenu menu;
  view->fillMenu(menu, song);
  QAction* item = tabtest::action(menu, QStringLiteral("Bring Back"));
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isEnabled());
  EXPECT_EQ(item->text(), QStringLiteral("Bring Back Last Request (Ann: Cher - Believe)\tCtrl+Z"))
      << "the shortcut is shown beside the title";
  // Two active shortcuts with the same keys are ambiguous in Qt and neither action is triggered,
  // so this item shows Ctrl+Z as text and claims no shortcut.
  EXPECT_TRUE(item->shortcut().isEmpty()) << "the program's Undo command owns Ctrl+Z";
  EXPECT_TRUE(tabtest::saveMenu(menu, QStringLiteral("requests-menu")));
  item->trigger();
  EXPECT_TRUE(fake.called("request_restore(1)"));
  EXPECT_EQ(model->statusText(), QStringLiteral("Brought back Ann's request."));
}

// Guests and the DJ's own requests are told apart by the sign of the id: 1 must be left alone, -2
// opens the question.
TEST_F(RequestsTab, ReturnRenamesOnlyTheDJsOwnRequests) {
  RequestItem guest = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"));
  RequestItem own = request(-2, QStringLiteral("song"), QStringLiteral("Mia"), QStringLiteral("Toxic"));
  open({guest, own});
  // The answer is ready before the first Return, so if the guest's request did ask, it would go
  // through and be noticed.
  asker.answers = {QStringLiteral("Mo")};
  view->list()->setFocus();
  model->setSelectedRequest(1);
  apptest::spin(20);
  QTest::keyClick(view->list(), Qt::Key_Return);
  EXPECT_TRUE(asker.asked.isEmpty()) << "a guest's request keeps the name from their phone";
  model->setSelectedRequest(-2);
  apptest::spin(20);
  QTest::keyClick(view->list(), Qt::Key_Return);
  ASSERT_EQ(asker.asked.size(), 1);
  EXPECT_EQ(asker.asked[0].message, QStringLiteral("Rename walk-up"));
  // A real name is offered for editing, in contrast to the placeholder "Walk-Up", which gives an
  // empty field.
  EXPECT_EQ(asker.asked[0].initial, QStringLiteral("Mia"));
  EXPECT_TRUE(fake.called("request_rename(-2,\"Mo\")"));
}

// Looking at a request counts as having seen it, and the same click chooses whom the reply goes
// to.
TEST_F(RequestsTab, SelectingARequestStopsThePulseAndAimsTheReplyBar) {
  RequestItem ann = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"));
  RequestItem bo = request(2, QStringLiteral("message"), QStringLiteral("Bo"));
  bo.message = QStringLiteral("Hi");
  open({ann, bo});
  // Set by hand after opening, so that the click below has something to clear.
  model->setUnseen(true);
  EXPECT_EQ(view->replyBar()->target().guestId, QString());
  tabtest::clickRow(view->list(), 1);
  EXPECT_EQ(model->selectedRequest(), 2);
  EXPECT_FALSE(model->unseen());
  EXPECT_FALSE(model->pulseOn());
  // The guest's id follows from request 2. The bar may catch up a little after the click, so the
  // test waits for it.
  ASSERT_TRUE(apptest::waitFor([&] { return view->replyBar()->target().guestId == QLatin1String("g2"); }));
  EXPECT_EQ(view->replyBar()->field()->placeholderText(), QStringLiteral("Message Bo (shows on their phone)"));

  // The selected request leaves the list: nobody to reply to.
  model->setRequests({ann});
  // Checked at once, without waiting: the bar must let go of Bo together with the list, or a reply
  // could still go to someone who is no longer shown.
  EXPECT_EQ(view->replyBar()->target().guestId, QString());
}

// The conditions for taking a request match those for starting a singer in the Karaoke Queue, with
// one more on top: a setting with which the DJ can keep requests in the list.
TEST_F(RequestsTab, ADragTakesTheRequestOnlyWhenItWentIntoOtherSoftware) {
  tabtest::Screen screen;
  const RequestItem ann = request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Believe"));
  open({ann});
  // Copy and link both count as taken by the other software; only Qt::IgnoreAction means
  // cancelled. The setting matters in the fourth case, where all else speaks for taking the
  // request and "0" alone prevents it.
  struct Case {
    const char* what;
    Qt::DropAction op;
    bool inside;
    QPoint at;
    std::optional<std::string> setting;
    bool taken;
  } cases[] = {
      {"into the DJ software", Qt::CopyAction, false, tabtest::Screen::djSoftware, std::nullopt, true},
      {"linked by the DJ software, the setting on", Qt::LinkAction, false, tabtest::Screen::djSoftware, "1", true},
      {"the setting empty counts as on", Qt::CopyAction, false, tabtest::Screen::djSoftware, "", true},
      {"the setting off", Qt::CopyAction, false, tabtest::Screen::djSoftware, "0", false},
      {"cancelled", Qt::IgnoreAction, false, tabtest::Screen::djSoftware, std::nullopt, false},
      {"back onto one of the program's lists", Qt::CopyAction, true, tabtest::Screen::djSoftware, std::nullopt, false},
      {"onto the file manager", Qt::CopyAction, false, tabtest::Screen::fileManager, std::nullopt, false},
      {"onto the desktop", Qt::CopyAction, false, tabtest::Screen::desktop, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake core keeps its settings between cases, so the value is written every time.
    // Otherwise the "0" of the fourth case would stay on and hide what the later cases are meant
    // to show.
    if (c.setting) fake.setSettingValue("requests_remove_on_drag", *c.setting);
    else fake.setSettingValue("requests_remove_on_drag", "");
    fake.clearCalls();
    DragOut::shared().droppedInside = c.inside;
    // Passes the local copy of the request, so the later cases do not depend on the first one
    // having left it in the model's list.
    view->dragEnded(ann, c.op, c.at);
    EXPECT_EQ(fake.called("request_done(1)"), c.taken);
  }
}

// Puts every kind of request into one list, each with different optional parts, so that the rows
// have different heights.
TEST_F(RequestsTab, RowsOfEveryKindAreDrawnWithoutOverlap) {
  tabtest::Songs songs;
  // A real image file is needed, because the height of the selfie's row depends on the picture
  // that is shown in it.
  QImage selfiePicture(400, 300, QImage::Format_RGB32);
  selfiePicture.fill(QColor(200, 120, 60));
  const QString selfiePath = songs.dir.filePath(QStringLiteral("selfie.png"));
  ASSERT_TRUE(selfiePicture.save(selfiePath));
  // The view compares with the real clock, so the times are set back from now: 30 seconds read
  // "now", 600 read "10m", 7300 read "2h" and 90000 read "25h".
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  RequestItem ann = request(1, QStringLiteral("song"), QStringLiteral("Ann Lee"), QStringLiteral("Dancing Queen"),
                            QStringLiteral("ABBA"));
  ann.time = now - 30;
  ann.key = 2;
  ann.message = QStringLiteral("For my sister's birthday, she's at the front table!");
  RequestItem bo = request(2, QStringLiteral("message"), QStringLiteral("Bo"));
  bo.time = now - 600;
  bo.message = QStringLiteral("Louder please");
  RequestItem cy = request(3, QStringLiteral("selfie"), QStringLiteral("Cy Twombly"));
  cy.time = now - 7300;
  cy.selfie = selfiePath;
  RequestItem service = request(4, QStringLiteral("server"), QString());
  service.time = now - 90000;
  service.message = QStringLiteral("Your subscription renews tomorrow.");
  RequestItem own = request(-5, QStringLiteral("song"), QStringLiteral("Walk-Up"), QString());
  // There is no title and no artist, just a path with a file name too long for a view 460 wide.
  own.file = QStringLiteral("/music/Some Artist - A Song With A Really Long Title That Will Not Fit.mp3");
  open({ann, bo, cy, service, own});
  // Taller than what open() gives, since the selfie's row alone takes at least 160 and the picture
  // should show the other rows too.
  view->resize(460, 900);
  apptest::spin(30);
  model->setSelectedRequest(2);
  apptest::spin(20);
  // Rows follow each other without overlapping, each as tall as its content.
  for (int r = 1; r < view->list()->rowCount(); ++r)
    EXPECT_GT(view->list()->rowRect(r).top(), view->list()->rowRect(r - 1).bottom()) << r;
  // Row 2 is Cy's. A row of text alone may be as low as 36, so 160 can only be reached with the
  // picture counted in.
  EXPECT_GE(view->list()->rowRect(2).height(), 160) << "the selfie shows under the row's text";
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("requests-rows")));
}

}  // namespace
