/*
 * Runs the model's rotation actions against a fake core and checks the core calls they make, the
 * status text and the undo list. The fixture starts a model on a temporary folder and then forgets
 * the calls made so far, so a test compares just its own. Core answers come from a map keyed by
 * call name, unless a test installs its own handler. Table tests reuse one model for all their
 * cases, so recorded calls, status text and asked dialogs have to be cleared wherever an earlier
 * case could leak into the next.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "support/model_fakes.h"

namespace {

// requestId decides whether an entry may be renamed: RenamingSingers has 12 refused, while 0 and
// -3 open the dialog.
QueueItem singer(int64_t id, const QString& name, qint64 pos, qint64 requestId = 0) {
  QueueItem q;
  q.id = id;
  q.singer = name;
  q.pos = pos;
  q.requestId = requestId;
  return q;
}

// The name is fixed, which is why the expected status texts speak of Ann; the kind decides whether
// the core is asked.
RequestItem request(int64_t id, const QString& kind) {
  RequestItem r;
  r.id = id;
  r.name = QStringLiteral("Ann");
  r.kind = kind;
  return r;
}

struct Queue : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  apptest::RecordingNotifier notifier;
  apptest::RecordingChime chime;
  apptest::ScriptedAsker asker;
  // Declared after the fakes so that it is destroyed before them, since SetUp hands it their raw
  // addresses.
  std::unique_ptr<CoreModel> model;
  std::map<std::string, int> answers;  // core call → its answer; 1 when not listed

  void SetUp() override {
    // The map is read at call time, so a test can change an answer between cases without replacing
    // the handler.
    fake.onInt = [this](const std::string& name, const std::vector<int64_t>&) {
      auto it = answers.find(name);
      return it == answers.end() ? 1 : it->second;
    };
    model = std::make_unique<CoreModel>(
        FakeCore::api(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
        tmp.path());
    model->setNotifier(&notifier);
    model->setChimePlayer(&chime);
    model->setNameAsker(&asker);
    ASSERT_EQ(model->start(), 1);
    // Drops whatever start() recorded, so that tests can compare the whole call list and not just
    // its tail.
    fake.clearCalls();
  }
  std::vector<std::string> calls() const { return fake.calls(); }
};

// Kinds other than "song" are turned down before the core is asked, hence their empty call lists.
// For songs the second argument is the place: 0 for the top, -1 for the end.
TEST_F(Queue, AddingRequestsToTheRotation) {
  struct Case {
    const char* name;
    RequestItem request;
    bool top;
    int answer;
    std::vector<std::string> calls;
    QString status;
  };
  const std::vector<Case> cases = {
      {"a message", request(3, QStringLiteral("message")), false, 1, {},
       QStringLiteral("Only song requests can go in the rotation.")},
      {"a selfie at the top", request(3, QStringLiteral("selfie")), true, 1, {},
       QStringLiteral("Only song requests can go in the rotation.")},
      {"to the top", request(3, QStringLiteral("song")), true, 1, {"queue_add_request(3,0)"},
       QStringLiteral("Ann is now #1 in the Karaoke Queue.")},
      {"to the end", request(4, QStringLiteral("song")), false, 1, {"queue_add_request(4,-1)"},
       QStringLiteral("Ann added to the end of the Karaoke Queue.")},
      {"refused", request(5, QStringLiteral("song")), false, 0, {"queue_add_request(5,-1)"},
       QStringLiteral("Couldn't add that request to the Karaoke Queue.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    answers["queue_add_request"] = c.answer;
    model->addToQueue(c.request, c.top);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(model->statusText(), c.status);
    // Adding to the rotation leaves taken() empty, whether the core accepts the request or refuses
    // it.
    EXPECT_TRUE(model->taken().isEmpty());
  }
}

// Places in line count from 1 but undo indexes from 0, so the singer at pos 3 is remembered with
// index 2 and the one at pos 1 with index 0.
TEST_F(Queue, SingersComeBackWhereTheyStood) {
  QueueState q;
  q.now = singer(1, QStringLiteral("Now"), 0);
  // Puts singer 1 on stage; without this queueClearNow() would have nobody to remember.
  model->setQueue(q);
  model->queueRemove(singer(3, QStringLiteral("Cy"), 3));
  model->queueStart(singer(4, QStringLiteral("Di"), 1));
  model->queueClearNow();
  EXPECT_EQ(calls(), (std::vector<std::string>{"queue_remove(3)", "queue_start(4)", "queue_clear_now()"}));
  ASSERT_EQ(model->queueUndo().size(), 3);
  EXPECT_EQ(model->queueUndo()[0].index, 2);
  EXPECT_EQ(model->queueUndo()[1].index, 0);
  EXPECT_FALSE(model->queueUndo()[1].asNow);
  // The singer cleared from the stage is appended last and flagged asNow, which tells the undo to
  // put them back on stage instead of in the waiting line.
  EXPECT_EQ(model->queueUndo()[2].item.id, 1);
  EXPECT_TRUE(model->queueUndo()[2].asNow);

  // Nobody on stage: nothing pushed, the core still asked.
  model->setQueue(QueueState{});
  fake.clearCalls();
  model->queueClearNow();
  EXPECT_EQ(calls(), std::vector<std::string>{"queue_clear_now()"});
  EXPECT_EQ(model->queueUndo().size(), 3);

  // The last entry goes back first: id 1, index 0, and a final 1 for asNow. The two older entries
  // stay for later undos.
  fake.clearCalls();
  model->bringBackSinger();
  EXPECT_EQ(calls(), std::vector<std::string>{"queue_restore(1,0,1)"});
  EXPECT_EQ(model->statusText(), QStringLiteral("Now is back in the rotation."));
  EXPECT_EQ(model->queueUndo().size(), 2);
}

// Undo walks from the newest entry to the oldest. A restore the core refuses drops that entry and
// moves on, until one succeeds or the list is empty. With answers 0 then 1, Cy is refused, Bo
// returns and only Al is left.
TEST_F(Queue, UndoSkipsWhatCannotComeBack) {
  struct Case {
    const char* name;
    std::vector<int> restoreAnswers;  // newest first
    std::vector<std::string> calls;
    // Tried entries are gone even when refused, so this is 3 minus the number of restore calls.
    int left;
    QString status;
  };
  const std::vector<Case> cases = {
      {"the newest comes back", {1}, {"queue_restore(3,2,0)"}, 2, QStringLiteral("Cy is back in the rotation.")},
      {"the newest is waiting already", {0, 1}, {"queue_restore(3,2,0)", "queue_restore(2,0,0)"}, 1,
       QStringLiteral("Bo is back in the rotation.")},
      {"none can come back", {0, 0, 0}, {"queue_restore(3,2,0)", "queue_restore(2,0,0)", "queue_restore(1,4,0)"}, 0,
       QStringLiteral("Nothing to bring back.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the whole list, so each case begins with the same three entries, oldest first.
    model->setQueueUndo({{singer(1, QStringLiteral("Al"), 5), 4, false},
                         {singer(2, QStringLiteral("Bo"), 1), 0, false},
                         {singer(3, QStringLiteral("Cy"), 3), 2, false}});
    fake.clearCalls();
    size_t next = 0;
    // Hands out one scripted answer per restore and 1 for other calls. It takes the place of the
    // fixture's handler, so the answers map is not consulted in this test.
    fake.onInt = [&](const std::string& name, const std::vector<int64_t>&) {
      return name == "queue_restore" && next < c.restoreAnswers.size() ? c.restoreAnswers[next++] : 1;
    };
    model->bringBackSinger();
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(model->queueUndo().size(), c.left);
    EXPECT_EQ(model->statusText(), c.status);
  }
  // The last case used up the list, so the undo reports failure without asking the core.
  fake.clearCalls();
  model->bringBackSinger();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(model->statusText(), QStringLiteral("Nothing to bring back."));
}

// A dragged singer is looked at before a dragged request. With "8" and "2" both present, singer 8
// moves; "8x" is not a number, so request 2 is used instead. The drop place 3 is passed on to the
// core unchanged.
TEST_F(Queue, DropsOnTheRotation) {
  struct Case {
    const char* name;
    QByteArray queueText, requestText;
    QStringList urls;
    int answer;  // of queue_add_request
    // What dropIntoQueue() returns. It is true once the data names an item, even if the core then
    // refuses it.
    bool used;
    std::vector<std::string> calls;
    QString status;
  };
  const std::vector<Case> cases = {
      {"a singer moved", "8", "2", {}, 1, true, {"queue_move(8,3)"}, {}},
      {"a request added", {}, "2", {}, 1, true, {"queue_add_request(2,3)"}, {}},
      {"a request refused", "8x", "2", {}, 0, true, {"queue_add_request(2,3)"},
       QStringLiteral("Only song requests can go in the rotation.")},
      {"nothing readable", "x", "", {QStringLiteral("https://x.example/a.mp3")}, 1, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    // A successful drop writes no status, so text from an earlier case would otherwise be compared
    // here.
    model->setStatusText(QString());
    answers["queue_add_request"] = c.answer;
    QMimeData mime;
    // A null array leaves the format out of the drag, while an empty one, as in the last case,
    // offers the format with no content.
    if (!c.queueText.isNull()) mime.setData(CoreModel::queueItemDragType(), c.queueText);
    if (!c.requestText.isNull()) mime.setData(CoreModel::requestDragType(), c.requestText);
    QList<QUrl> urls;
    for (const QString& u : c.urls) urls.append(QUrl(u));
    if (!urls.isEmpty()) mime.setUrls(urls);
    EXPECT_EQ(model->dropIntoQueue(3, &mime), c.used);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(model->statusText(), c.status);
  }
  // The singer moved in the first case is still selected, as none of the later drops changes the
  // selection.
  EXPECT_EQ(model->selectedSinger(), 8);
}

// The typed name is trimmed, and a blank one becomes "Walk-Up". Cancelling adds nothing and leaves
// the status alone.
TEST_F(Queue, ADroppedSongAsksWhoIsSinging) {
  struct Case {
    const char* name;
    // No value means the dialog was cancelled; an empty string means it was accepted with the
    // field left blank.
    std::optional<QString> answer;
    int answerOfCore;
    std::vector<std::string> calls;
    QString status;
  };
  const std::vector<Case> cases = {
      {"a name", QStringLiteral("  Mia\t"), 1, {"queue_add_song(\"Mia\",\"/m/Abba - SOS.cdg.mp3\",1)"}, {}},
      {"left empty", QString(), 1, {"queue_add_song(\"Walk-Up\",\"/m/Abba - SOS.cdg.mp3\",1)"}, {}},
      {"only spaces", QStringLiteral(" \t "), 1, {"queue_add_song(\"Walk-Up\",\"/m/Abba - SOS.cdg.mp3\",1)"}, {}},
      {"cancelled", std::nullopt, 1, {}, {}},
      {"not stored", QStringLiteral("Mia"), 0, {"queue_add_song(\"Mia\",\"/m/Abba - SOS.cdg.mp3\",1)"},
       QStringLiteral("Couldn't add that song.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    model->setStatusText(QString());
    asker.asked.clear();
    asker.answers = {c.answer};
    answers["queue_add_song"] = c.answerOfCore;
    QMimeData mime;
    // The web link is passed over and the first local file is taken, even though it is not the
    // first URL. The second file is ignored.
    mime.setUrls({QUrl(QStringLiteral("https://x.example/")), QUrl::fromLocalFile(QStringLiteral("/m/Abba - SOS.cdg.mp3")),
                  QUrl::fromLocalFile(QStringLiteral("/m/second.mp3"))});
    ASSERT_TRUE(model->dropIntoQueue(1, &mime));
    EXPECT_TRUE(asker.asked.isEmpty()) << "the dialog opens after the drop";
    // The drop has already returned true; running the event loop lets the postponed dialog open
    // and its answer reach the core.
    apptest::spin(30);
    ASSERT_EQ(asker.asked.size(), 1) << "one dialog, for the first file";
    EXPECT_EQ(asker.asked[0].message, QStringLiteral("Walk-up singer"));
    // Only the last extension is cut from the file name, so ".cdg" stays visible.
    EXPECT_EQ(asker.asked[0].informative,
              QStringLiteral("Who's singing \"Abba - SOS.cdg\"? (Leave it empty for \"Walk-Up\".)"));
    EXPECT_EQ(asker.asked[0].initial, QString());
    EXPECT_EQ(asker.asked[0].acceptLabel, QStringLiteral("Add"));
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(model->statusText(), c.status);
  }
}

// Unlike the mime overload, which searches its URLs for a local file, this one stops at the first
// item: a web link there hides the file behind it. Within one item, a singer's data wins over its
// file.
TEST_F(Queue, DropsOnTheEmptyRotationLookAtTheFirstItemOnly) {
  struct Case {
    const char* name;
    QList<CoreModel::DropItem> items;
    std::vector<std::string> calls;
    int dialogs;
  };
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/m/a.mp3"));
  const std::vector<Case> cases = {
      {"a singer", {{{{CoreModel::queueItemDragType(), "6"}}, file}, {{}, file}}, {"queue_move(6,2)"}, 0},
      {"a request", {{{{CoreModel::requestDragType(), "4"}}, file}}, {"queue_add_request(4,2)"}, 0},
      {"a file, then a singer", {{{}, file}, {{{CoreModel::queueItemDragType(), "6"}}, {}}}, {}, 1},
      {"a web link first", {{{}, QUrl(QStringLiteral("https://x.example/a.mp3"))}, {{}, file}}, {}, 0},
      {"nothing", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    asker.asked.clear();
    asker.answers.clear();  // the dialog is cancelled
    // The flag lives in an object shared by the whole process, so it is reset to prove that each
    // drop sets it again, even one without items.
    DragOut::shared().droppedInside = false;
    model->dropIntoQueue(2, c.items);
    EXPECT_TRUE(DragOut::shared().droppedInside);
    // Dialogs open late, so the cases expecting none must wait as well before counting.
    apptest::spin(30);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(asker.asked.size(), c.dialogs);
  }
}

// A positive requestId marks a guest's entry and is refused with a status text. Zero and negative
// ids open the dialog.
TEST_F(Queue, RenamingSingers) {
  struct Case {
    const char* name;
    QueueItem item;
    bool dialog;
    // The placeholder "Walk-Up" is not offered for editing, so its field starts empty; a real name
    // such as Bob is filled in.
    QString initial;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"a guest's entry", singer(5, QStringLiteral("Ann"), 1, 12), false, {}, {}},
      {"a walk-up", singer(6, QStringLiteral("Walk-Up"), 1, 0), true, QString(), {"queue_rename(6,\"Zoe\")"}},
      {"from the DJ's own request", singer(7, QStringLiteral("Bob"), 1, -3), true, QStringLiteral("Bob"),
       {"queue_rename(7,\"Zoe\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    model->setStatusText(QString());
    asker.asked.clear();
    // The spaces check trimming: the core must receive "Zoe".
    asker.answers = {QStringLiteral(" Zoe ")};
    model->renameSinger(c.item);
    ASSERT_EQ(asker.asked.size(), c.dialog ? 1 : 0);
    if (c.dialog) {
      EXPECT_EQ(asker.asked[0].initial, c.initial);
    } else {
      EXPECT_EQ(model->statusText(),
                QStringLiteral("Only walk-ups can be renamed: guests' names come from their phones."));
    }
    EXPECT_EQ(calls(), c.calls);
  }
}

// Switching off moves the DJ to the requests tab only when the queue tab is open; other tabs stay
// as they are.
TEST_F(Queue, SwitchingTheQueueOff) {
  model->setTab(CoreModel::Tab::requests);
  model->turnQueueOn(false);
  EXPECT_EQ(fake.settingValue("use_queue"), "0");
  EXPECT_FALSE(model->queueOn());
  EXPECT_EQ(model->tab(), CoreModel::Tab::requests);

  model->turnQueueOn(true);
  EXPECT_EQ(fake.settingValue("use_queue"), "1");
  model->setTab(CoreModel::Tab::queue);
  model->turnQueueOn(false);
  EXPECT_EQ(model->tab(), CoreModel::Tab::requests);
  // The queue is already off here, and switching it off again must still leave the search tab
  // open.
  model->setTab(CoreModel::Tab::search);
  model->turnQueueOn(false);
  EXPECT_EQ(model->tab(), CoreModel::Tab::search);
}

}  // namespace
