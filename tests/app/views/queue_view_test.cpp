// The Karaoke Queue tab over the fake core: the now-singing card in each
// state, the alert, the rotation's rows and menu, "Bump to #1", Return, the
// empty state and its drops, and what the end of a singer's drag starts.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "model/core_model.h"
#include "support/model_fakes.h"
#include "support/tab_testkit.h"
#include "views/empty_state.h"
#include "views/list_table.h"
#include "views/now_singing_card.h"
#include "views/queue_row.h"
#include "views/queue_view.h"
#include "views/reply_bar.h"
#include "views/row_pieces.h"

namespace {

using tabtest::Item;
using tabtest::rotation;
using tabtest::singer;

// Joins the scripted name asker with the model, the fake core and the gate that come from
// ModelFixture. Members of a derived class are destroyed before its base, in reverse order of
// declaration, so the view goes first, then the asker, and the model it was built on outlives
// both.
struct QueueTab : ::testing::Test, viewtest::ModelFixture {
  apptest::ScriptedAsker asker;
  std::unique_ptr<QueueView> view;

  QueueTab() { model->setNameAsker(&asker); }
  // The queue is set before the view exists, so this also covers building a view over a model that
  // is already filled. Later changes go through model->setQueue() and must reach the same view. A
  // second open() replaces the view.
  QueueView& open(const QueueState& q = {}) {
    model->setQueue(q);
    view = std::make_unique<QueueView>(*model);
    view->resize(460, 640);
    view->show();
    apptest::spin(20);
    return *view;
  }
  // Needs open() first, as it goes through view. The menu dies on return, so only plain text and
  // enabled pairs come back; a test that wants to trigger an action has to keep a QMenu of its
  // own.
  QList<Item> menuFor(const QueueItem& q) {
    QMenu menu;
    view->fillMenu(menu, q);
    return tabtest::items(menu);
  }
};

// One view goes through the states in turn, so the card must also undo what an earlier state set:
// the bell comes on for Ann in the third case and has to go off again for the walk-up in the
// fourth.
TEST_F(QueueTab, TheCardShowsWhoIsOnStage) {
  // The third argument of singer() tells guests from walk-ups: 11 makes a guest who is reached as
  // "g11", while 0 and negative numbers make walk-ups.
  const QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"), QStringLiteral("Cher"));
  QueueItem walkUp = singer(2, QStringLiteral("Walk-Up"), 0, QStringLiteral("Toxic"));
  walkUp.key = 3;
  const QueueItem bo = singer(3, QStringLiteral("Bo"), 12, QStringLiteral("Hello"));
  const QString dash = QStringLiteral("Nobody");
  // The nobody text and the singer's texts exclude each other: the columns that do not apply stay
  // default-constructed, and the card must then return an empty text for them.
  struct Case {
    const char* what;
    QueueState q;
    QString nobody, singerText, song, key;
    bool done, bell;
    QString bellTip;
  } cases[] = {
      {"nobody at all", rotation(std::nullopt, {}), QStringLiteral("Nobody"), {}, {}, {}, false, false,
       QStringLiteral("Alert the guest who's singing")},
      {"nobody on stage, someone waiting", rotation(std::nullopt, {bo}), QStringLiteral("Drag #1's song into your DJ software"),
       {}, {}, {}, false, false, QStringLiteral("Alert the guest who's singing")},
      {"a guest on stage", rotation(ann, {bo}), {}, QStringLiteral("Ann"), QStringLiteral("Cher - Believe"), {}, true, true,
       QStringLiteral("Alert Ann: sends \"") + CoreModel::defaultAlertText() +
           QStringLiteral("\" to their phone (a notification if they turned them on)")},
      {"a walk-up on stage: no phone to alert", rotation(walkUp, {}), {}, QStringLiteral("Walk-Up"), QStringLiteral("Toxic"),
       QStringLiteral("key +3"), true, false, QStringLiteral("Can't alert a walk-up: they didn't request from their phone")},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model->setQueue(c.q);
    NowSingingCard* card = view->card();
    EXPECT_EQ(card->nobodyText(), c.nobody);
    EXPECT_EQ(card->singerText(), c.singerText);
    EXPECT_EQ(card->songText(), c.song);
    EXPECT_EQ(card->keyText(), c.key);
    EXPECT_EQ(card->doneButton()->isEnabled(), c.done);
    EXPECT_EQ(card->alertButton()->isEnabled(), c.bell);
    EXPECT_EQ(card->alertButton()->toolTip(), c.bellTip);
    EXPECT_EQ(card->doneButton()->toolTip(), QStringLiteral("They're finished (Ctrl+Z brings them back)"));
    // Which half shows depends on the waiting singers alone, not on the stage: Ann on stage with
    // Bo waiting gives the list, the walk-up on stage with nobody waiting gives the empty state.
    EXPECT_EQ(view->showsList(), !c.q.waiting.isEmpty());
  }
  // The loop ends with a walk-up on stage, so the rotation is emptied again before the picture is
  // taken.
  model->setQueue(rotation(std::nullopt, {}));
  EXPECT_EQ(view->emptyState()->title(), QStringLiteral("The rotation is empty"));
  EXPECT_EQ(view->emptyState()->description(),
            QStringLiteral("Add song requests with » or right-click on the Requests tab, or drag a song here from the "
                           "file manager for a walk-up singer."));
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("queue-empty")));
}

// Follows one alert through its whole life: held on its way, answered, then a second one refused
// by the core, and at last the Done button.
TEST_F(QueueTab, TheBellAlertsOnceAndReportsTheAnswer) {
  const QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"));
  open(rotation(ann, {}));
  // Set after the view was opened, so the text has to be read when the alert is sent rather than
  // when the card is built.
  fake.setSettingValue("alert_text", "Your turn! Come to the stage");
  // Atomic because the reply runs on another thread: it blocks at the gate below while this thread
  // goes on clicking and checking.
  std::atomic<int> replies{0};
  fake.onReply = [&](const std::string&, const std::string&) {
    ++replies;
    gate.wait();
    return std::string("{\"ok\":true,\"message\":\"\"}");
  };
  QPushButton* bell = view->card()->alertButton();
  QTest::mouseClick(bell, Qt::LeftButton);
  EXPECT_TRUE(view->card()->alerting());
  EXPECT_FALSE(bell->isEnabled()) << "no second alert while one is on its way";
  // The button is disabled by now, so this click must not get through; the count of 1 further down
  // proves it.
  QTest::mouseClick(bell, Qt::LeftButton);
  // Waits until the call really stands at the gate. Opening it earlier would not show that the
  // alert was under way during the checks above.
  ASSERT_TRUE(apptest::waitFor([&] { return gate.waiting() == 1; }));
  gate.open();
  ASSERT_TRUE(apptest::waitFor([&] { return !view->card()->alerting(); }));
  EXPECT_EQ(replies.load(), 1);
  EXPECT_TRUE(fake.called("reply(\"g11\",\"Your turn! Come to the stage\")"));
  EXPECT_EQ(model->statusText(), QStringLiteral("Alert sent to Ann."));
  EXPECT_TRUE(bell->isEnabled());

  // Replaced only once alerting() is false, when the first answer has arrived and its handler is
  // no longer needed.
  fake.onReply = [](const std::string&, const std::string&) {
    return std::string("{\"ok\":false,\"message\":\"Not signed in\"}");
  };
  // Calls the card directly instead of clicking. A refusal must put the core's own message into
  // the status line and turn the bell back on, so that the DJ can try again.
  view->card()->alert();
  ASSERT_TRUE(apptest::waitFor([&] { return !view->card()->alerting(); }));
  EXPECT_EQ(model->statusText(), QStringLiteral("Couldn't send the alert: Not signed in"));
  EXPECT_TRUE(bell->isEnabled());

  fake.clearCalls();
  // Done clears the stage in the core and leaves one undo entry. Its asNow flag records that the
  // singer was taken from the stage and not from a place in the line.
  QTest::mouseClick(view->card()->doneButton(), Qt::LeftButton);
  EXPECT_TRUE(fake.called("queue_clear_now()"));
  ASSERT_EQ(model->queueUndo().size(), 1);
  EXPECT_TRUE(model->queueUndo().first().asNow);
}

// Checks the row geometry without a widget first, then the same kinds of entry in a real list. A
// piece that has nothing to show must have an empty rectangle.
TEST_F(QueueTab, RotationRowsShowPlaceNameSongAndLength) {
  QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"), QStringLiteral("Cher"));
  ann.len = 185;
  ann.message = QStringLiteral("It's my birthday");
  QueueItem walkUp = singer(2, QStringLiteral("Walk-Up"), 0, QStringLiteral("Toxic"));
  walkUp.len = 0;
  walkUp.key = -1;
  // A negative number marks a request the DJ made, which counts as a walk-up just like 0 does. The
  // length of -1 must be treated like the 0 above: no text and no room kept for it.
  QueueItem own = singer(3, QStringLiteral("Mia"), -4, QStringLiteral("Hello"));
  own.len = -1;
  struct Case {
    const char* what;
    QueueItem q;
    bool walkUpTag;
    QString length;
  } cases[] = {
      {"a guest's entry, 185 seconds", ann, false, QStringLiteral("3:05")},
      {"a walk-up without a length", walkUp, true, {}},
      {"one of the DJ's own requests is a walk-up too; -1 shows no length", own, true, {}},
  };
  // layout() is static and gets nothing but a width here, so the test needs neither a view nor a
  // painted row.
  QStyleOptionViewItem o;
  o.rect = QRect(0, 0, 420, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QueueRow::Layout l = QueueRow::layout(c.q, o);
    EXPECT_EQ(!l.tag.isEmpty(), c.walkUpTag);
    // Minutes are whole and seconds have two digits: 185 is 3 times 60 plus 5, so "3:05".
    EXPECT_EQ(RowPieces::lengthText(c.q.len), c.length);
    EXPECT_EQ(l.length.isEmpty(), c.length.isEmpty());
    EXPECT_EQ(l.key.isEmpty(), c.q.keyText().isEmpty());
    EXPECT_EQ(l.message.isEmpty(), c.q.message.isEmpty());
    // The name ends before the tag if there is one, otherwise before the length. Every case here
    // has one of the two; an entry with neither would be measured against an empty rectangle, so a
    // new case needs a tag or a length.
    EXPECT_LE(l.name.right(), (l.tag.isEmpty() ? l.length : l.tag).left()) << "the name never runs into what follows";
  }
  // There is no hours part: 3600 seconds stay 60 minutes.
  EXPECT_EQ(RowPieces::lengthText(3600), QStringLiteral("60:00"));

  QueueItem bo = singer(5, QStringLiteral("Bo"), 12, QStringLiteral("Africa"), QStringLiteral("Toto"));
  bo.len = 295;
  bo.key = 2;
  QueueItem now = singer(9, QStringLiteral("Dee Dee"), 19, QStringLiteral("Walking on Sunshine"),
                         QStringLiteral("Katrina and the Waves"));
  now.key = 1;
  open(rotation(now, {ann, walkUp, own, bo}));
  // Selection goes by the singer's id, not by the row: 3 is Mia, who sits on row 2. It puts a
  // selected row into the saved picture.
  model->setSelectedSinger(3);
  apptest::spin(20);
  // QRect::bottom() is top plus height minus 1, so rows that touch still pass: a row from 0 with
  // height 36 has its bottom at 35 and the next may start at 36.
  for (int r = 1; r < view->list()->rowCount(); ++r)
    EXPECT_GT(view->list()->rowRect(r).top(), view->list()->rowRect(r - 1).bottom()) << r;
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("queue-rows")));
}

// The place in line and the kind of singer decide the menu. "Bump to #1" stays visible but
// disabled for the first singer, whereas "Rename…" is left out altogether for guests.
TEST_F(QueueTab, TheMenuOffersWhatFitsTheSinger) {
  const QueueItem first = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"));
  const QueueItem walkUp = singer(2, QStringLiteral("Walk-Up"), 0, QStringLiteral("Toxic"));
  const QueueItem guest = singer(3, QStringLiteral("Bo"), 12, QStringLiteral("Hello"));
  const QueueState q = rotation(std::nullopt, {first, walkUp, guest});
  open(q);
  // Qt shows what follows a tab in an action's text as its shortcut, so the tab belongs to the
  // expected text. A separator is reported as "-" and counts as enabled.
  const QString now = QStringLiteral("Singing Now"), rename = QStringLiteral("Rename…\tReturn"),
                bump = QStringLiteral("Bump to #1"), back = QStringLiteral("Bring Back Last Singer"),
                sep = QStringLiteral("-");
  struct Case {
    const char* what;
    QueueItem q;
    QList<Item> items;
  } cases[] = {
      {"#1 cannot be bumped", q.waiting[0], {{now, true}, {bump, false}, {sep, true}, {back, false}}},
      {"a walk-up at #2", q.waiting[1], {{now, true}, {rename, true}, {bump, true}, {sep, true}, {back, false}}},
      {"a guest at #3", q.waiting[2], {{now, true}, {bump, true}, {sep, true}, {back, false}}},
  };
  for (const Case& c : cases) {
    const QList<Item> got = menuFor(c.q);
    EXPECT_EQ(got, c.items) << c.what << ": " << tabtest::describe(got);
  }

  // This menu stays alive because its actions are looked up and triggered below. q is a local
  // copy, so its entries can still be used after the model's queue has changed.
  QMenu menu;
  view->fillMenu(menu, q.waiting[2]);
  EXPECT_TRUE(menu.toolTipsVisible());
  EXPECT_EQ(tabtest::action(menu, now)->toolTip(),
            QStringLiteral("Moves this singer to Now Singing (what dragging the song into your DJ software does)"));
  EXPECT_EQ(tabtest::action(menu, bump)->toolTip(),
            QStringLiteral("Moves this singer to the top: next in line. Their phone shows they're up next"));
  // The undo entry keeps the zero-based place the singer had: Bo was third, so the index is 2.
  tabtest::action(menu, now)->trigger();
  EXPECT_TRUE(fake.called("queue_start(3)"));
  ASSERT_EQ(model->queueUndo().size(), 1);
  EXPECT_EQ(model->queueUndo().first().index, 2);

  // The undo item names the newest entry, its song cut at 30 characters.
  QueueItem longSong = singer(7, QStringLiteral("Cy"), 13, QStringLiteral("1234567890123456789012345678901"));
  // Exactly at the limit. The 31 characters of longSong become 29 and an ellipsis, 30 in all,
  // while these 30 stay whole.
  QueueItem exact = singer(8, QStringLiteral("Dee"), 14, QStringLiteral("123456789012345678901234567890"));
  EXPECT_EQ(NowSingingCard::bringBackTitle({{longSong, 0, false}}),
            QStringLiteral("Bring Back Last Singer (Cy: 12345678901234567890123456789…)"));
  // The newest entry is the last of the list, so Dee is named and not Cy.
  EXPECT_EQ(NowSingingCard::bringBackTitle({{longSong, 0, false}, {exact, 1, false}}),
            QStringLiteral("Bring Back Last Singer (Dee: 123456789012345678901234567890)"));
  QMenu again;
  view->fillMenu(again, q.waiting[0]);
  QAction* undo = tabtest::action(again, back);
  ASSERT_TRUE(undo);
  EXPECT_TRUE(undo->isEnabled());
  // With something to undo the title gains the singer, the song and the shortcut. Without it, the
  // item is the bare title seen in the table above.
  EXPECT_EQ(undo->text(), QStringLiteral("Bring Back Last Singer (Bo: Hello)\tCtrl+Z"));
  EXPECT_TRUE(tabtest::saveMenu(again, QStringLiteral("queue-menu")));
  // Restoring passes on singer 3 and the place 2 kept above, so Bo returns to where he stood and
  // not to the end.
  undo->trigger();
  EXPECT_TRUE(fake.called("queue_restore(3,2,0)"));
  EXPECT_EQ(model->statusText(), QStringLiteral("Bo is back in the rotation."));

  // The card's own menu holds the undo item alone.
  QMenu card;
  // The undo above used up the only entry, so the item is disabled and its title is bare again.
  view->card()->fillMenu(card);
  EXPECT_EQ(tabtest::items(card), (QList<Item>{{back, false}}));
}

// The core's return value alone decides the status text: 1 means moved, 0 means the singer was no
// longer waiting when the call came.
TEST_F(QueueTab, BumpReportsWhatTheCoreDid) {
  const QueueState q = rotation(std::nullopt, {singer(1, QStringLiteral("Ann"), 11), singer(2, QStringLiteral("Bo"), 12)});
  open(q);
  struct Case {
    const char* what;
    int answer;
    QString status;
  } cases[] = {
      {"moved", 1, QStringLiteral("Bo is now #1 in the Karaoke Queue.")},
      {"refused: no longer waiting", 0,
       QStringLiteral("Couldn't move Bo to #1: they're no longer waiting in the Karaoke Queue.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only queue_move gives the answer under test; any other call that returns a number gets 1.
    fake.onInt = [&](const std::string& name, const std::vector<int64_t>&) { return name == "queue_move" ? c.answer : 1; };
    fake.clearCalls();
    QMenu menu;
    view->fillMenu(menu, q.waiting[1]);
    tabtest::action(menu, QStringLiteral("Bump to #1"))->trigger();
    // Compares the complete list of calls, so a bump may ask nothing else of the core. 2 is the
    // singer's id and 0 the top place.
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"queue_move(2,0)"});
    EXPECT_EQ(model->statusText(), c.status);
  }
  // #1 is not moved at all.
  fake.clearCalls();
  // Called directly because the menu item is disabled for #1; bump() has to turn the singer away
  // itself.
  view->bump(q.waiting[0]);
  EXPECT_TRUE(fake.calls().empty());
}

// Return follows the selection, while the remove button follows the row it is drawn on. The two
// must not get mixed up.
TEST_F(QueueTab, ReturnAndTheRemoveButtonActOnWalkUpsAndRows) {
  const QueueItem guest = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"));
  const QueueItem walkUp = singer(2, QStringLiteral("Walk-Up"), 0, QStringLiteral("Toxic"));
  open(rotation(std::nullopt, {guest, walkUp}));
  view->list()->setFocus();
  model->setSelectedSinger(1);
  apptest::spin(20);
  // Ann is a guest, so Return must not even open the question for a name.
  QTest::keyClick(view->list(), Qt::Key_Return);
  EXPECT_TRUE(asker.asked.isEmpty());
  model->setSelectedSinger(2);
  apptest::spin(20);
  asker.answers = {QStringLiteral("  Zed ")};
  // The Enter key of the number pad is a different key code from Return in Qt, so it needs its own
  // check.
  QTest::keyClick(view->list(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(asker.asked.size(), 1);
  // The placeholder "Walk-Up" is not offered as a text to edit. The answer "  Zed " reaches the
  // core as "Zed", although the scripted asker takes the place of the dialog that would trim it.
  EXPECT_EQ(asker.asked[0].initial, QString());
  EXPECT_TRUE(fake.called("queue_rename(2,\"Zed\")"));

  // The remove button takes out its own row, whatever is selected.
  fake.clearCalls();
  // The rectangle is in the coordinates of the list's viewport, which is why the click goes there
  // and not to the list itself.
  const QRect remove = view->removeRect(0);
  ASSERT_FALSE(remove.isEmpty());
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, Qt::NoModifier, remove.center());
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"queue_remove(1)"});
  EXPECT_EQ(model->selectedSinger(), 2);

  // The reply bar follows the selection: a walk-up has no phone.
  EXPECT_EQ(view->replyBar()->target().guestId, QString());
  // The click moves the selection to Ann; the bar may take its new target a little later, hence
  // the wait.
  tabtest::clickRow(view->list(), 0);
  ASSERT_TRUE(apptest::waitFor([&] { return view->replyBar()->target().guestId == QLatin1String("g11"); }));
}

// Sends the drag events straight to the empty area, with no real drag running. Both a song file
// and a request must end up at place 0, the last number of the core call.
TEST_F(QueueTab, DropsOnTheEmptyRotationGoToTheTop) {
  open();
  tabtest::Songs songs;
  const QString file = songs.make(QStringLiteral("Toto - Africa.mp3"));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  asker.answers = {QStringLiteral("Kim")};
  EmptyState* area = view->emptyState();
  // Three pixels from the top right corner, well away from the texts in the middle, to show that
  // the whole area takes drops.
  const QPoint far(area->width() - 3, 3);
  QDragEnterEvent enter(far, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(far), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The call is awaited rather than expected at once, since adding a song need not be finished
  // when the drop event returns.
  ASSERT_TRUE(apptest::waitFor([&] { return fake.called("queue_add_song"); }));
  EXPECT_EQ(fake.calls().back(), "queue_add_song(\"Kim\",\"" + file.toStdString() + "\",0)");
  // The question shows the song by its file name without folder and extension.
  EXPECT_TRUE(asker.asked.value(0).informative.contains(QStringLiteral("\"Toto - Africa\"")));

  // A request dragged from the Requests tab joins at the top as well.
  QMimeData req;
  // The drag data is the request's id as text. No request 42 was put into the model, so the id
  // alone must be enough for the call.
  req.setData(CoreModel::requestDragType(), "42");
  QDragEnterEvent enterRequest(far, Qt::CopyAction, &req, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enterRequest);
  QDropEvent dropRequest(QPointF(far), Qt::CopyAction, &req, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &dropRequest);
  EXPECT_TRUE(dropRequest.isAccepted());
  ASSERT_TRUE(apptest::waitFor([&] { return fake.called("queue_add_request(42,0)"); }, 1000))
      << testing::PrintToString(fake.calls());
  // The shared DragOut object outlives this fixture, so the flag is put back for the tests that
  // follow.
  DragOut::shared().droppedInside = false;
}

// Leaving the rotation needs three things together: the drag was not cancelled, it was not dropped
// inside the program, and it did not end over the file manager or the desktop.
TEST_F(QueueTab, ADragStartsTheSingerOnlyWhenItWentIntoOtherSoftware) {
  tabtest::Screen screen;
  const QueueItem bo = singer(4, QStringLiteral("Bo"), 12, QStringLiteral("Hello"));
  open(rotation(std::nullopt, {bo}));
  // The second, fourth and fifth cases each differ from the first in a single input, so a failure
  // points to the condition that broke.
  struct Case {
    const char* what;
    Qt::DropAction op;
    bool inside;
    QPoint at;
    bool started;
  } cases[] = {
      {"into the DJ software", Qt::CopyAction, false, tabtest::Screen::djSoftware, true},
      {"cancelled", Qt::IgnoreAction, false, tabtest::Screen::djSoftware, false},
      {"a reorder within the rotation", Qt::MoveAction, true, tabtest::Screen::djSoftware, false},
      {"onto the file manager", Qt::CopyAction, false, tabtest::Screen::fileManager, false},
      {"onto the desktop", Qt::CopyAction, false, tabtest::Screen::desktop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.clearCalls();
    DragOut::shared().droppedInside = c.inside;
    // The first case starts Bo, which may leave nobody waiting. The row count guards waiting[0],
    // and the local copy of Bo is used for the later cases then.
    view->dragEnded(view->list()->rowCount() ? model->queue().waiting[0] : bo, c.op, c.at);
    EXPECT_EQ(fake.called("queue_start(4)"), c.started);
  }
}

// The card offers a file or nothing, since the singer on stage has no place in line that a drag
// could change.
TEST_F(QueueTab, TheCardDragsTheCurrentSongWhenItsFileIsThere) {
  tabtest::Songs songs;
  QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"));
  ann.file = songs.make(QStringLiteral("believe.mp3"));
  open(rotation(ann, {}));
  // dragData() returns an object that the caller owns. It comes back non-null even when there is
  // nothing to drag, so the checks below can ask for its formats.
  std::unique_ptr<QMimeData> data(view->card()->dragData());
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(ann.file)});
  EXPECT_FALSE(data->hasFormat(CoreModel::queueItemDragType())) << "the card is no rotation row";

  // A path inside the temporary folder where no file was made, so it is well formed but leads
  // nowhere.
  ann.file = songs.dir.filePath(QStringLiteral("gone.mp3"));
  model->setQueue(rotation(ann, {}));
  data.reset(view->card()->dragData());
  EXPECT_TRUE(data->formats().isEmpty()) << "a missing file: the drag carries nothing";
  model->setQueue(rotation(std::nullopt, {}));
  data.reset(view->card()->dragData());
  EXPECT_TRUE(data->formats().isEmpty());
}

// The palette is changed after the view is up, so dimmed colors worked out at construction have to
// be worked out again.
TEST_F(QueueTab, DimmedTextsStayReadableInADarkPalette) {
  QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"), QStringLiteral("Cher"));
  ann.key = 2;
  open(rotation(ann, {}));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(40, 40, 44));
  dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::Text, QColor(235, 235, 235));
  dark.setColor(QPalette::Button, QColor(60, 60, 64));
  dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
  view->setPalette(dark);
  apptest::spin(20);
  // The text color 235 has a lightness of about 0.92 and the window about 0.16. A dimmed color
  // left over from a light palette would be dark and fall under 0.5. The description label is
  // found by its object name, and a wrong name stops the test at the check for null.
  for (QWidget* w : {static_cast<QWidget*>(view->hint()), static_cast<QWidget*>(view->emptyState()->findChild<QLabel*>(QStringLiteral("emptyDescription")))}) {
    ASSERT_TRUE(w);
    EXPECT_GT(w->palette().color(QPalette::WindowText).lightnessF(), 0.5) << w->objectName().toStdString();
  }
  EXPECT_TRUE(tabtest::save(*view, QStringLiteral("queue-dark")));
}

// Unlike the card, a row is also dragged to change the order, which needs no file. So the missing
// gone.mp3 must not keep Bo's row from moving.
TEST_F(QueueTab, RowsAreDraggableEvenWithoutTheirFile) {
  tabtest::Songs songs;
  QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"));
  ann.file = songs.make(QStringLiteral("believe.mp3"));
  QueueItem gone = singer(2, QStringLiteral("Bo"), 12, QStringLiteral("Hello"));
  gone.file = songs.dir.filePath(QStringLiteral("gone.mp3"));
  open(rotation(std::nullopt, {ann, gone}));
  EXPECT_TRUE(tabtest::dragStarts(view->list(), 0));
  EXPECT_TRUE(tabtest::dragStarts(view->list(), 1)) << "it can still be reordered";
}

}  // namespace
