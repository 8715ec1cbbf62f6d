/*
 * Runs a CoreModel on a FakeCore, so a test picks the request list the model sees and reads back
 * the core calls it makes. The first list is in place before the start; later ones are raised as
 * event 4 from another thread and count once the model signals that it wrote them. Alerts, chimes
 * and name questions end in recorders. Where the model puts work off, the event loop has to run
 * before the calls are compared.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "model/core_model.h"
#include "model/drag_out.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "support/model_fakes.h"

namespace {

// A negative id makes the entry the DJ's own: req(-1) carries "local":true and the title "Song
// -1". Name and kind go in unescaped, so they must hold no quotes or backslashes.
std::string req(int64_t id, const std::string& name = "Guest", const std::string& kind = "song") {
  return "{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"kind\":\"" + kind +
         "\",\"artist\":\"Artist\",\"title\":\"Song " + std::to_string(id) + "\",\"local\":" +
         (id < 0 ? "true" : "false") + "}";
}

std::string list(std::initializer_list<int64_t> ids) {
  std::string s = "[";
  for (int64_t id : ids) s += (s.size() > 1 ? "," : "") + req(id);
  return s + "]";
}

// Unlike req(), this does not take local from the sign of the id; a test that wants the DJ's own
// request passes true as well.
RequestItem item(int64_t id, const QString& name = QStringLiteral("Guest"), bool local = false) {
  RequestItem r;
  r.id = id;
  r.name = name;
  r.kind = QStringLiteral("song");
  r.local = local;
  return r;
}

struct Requests : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  apptest::RecordingNotifier notifier;
  apptest::RecordingChime chime;
  apptest::ScriptedAsker asker;
  // Declared last and so destroyed first, while the fake core and the recorders it points to still
  // exist.
  std::unique_ptr<CoreModel> model;

  // The recorders are attached before the model starts, so an alert set off by the first list
  // would be caught too. Calls made during the start are then dropped, which leaves a test with
  // its own.
  void start(const std::string& first = "[]") {
    fake.requestsJson = first;
    model = std::make_unique<CoreModel>(
        FakeCore::api(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
        tmp.path());
    model->setNotifier(&notifier);
    model->setChimePlayer(&chime);
    model->setNameAsker(&asker);
    ASSERT_EQ(model->start(), 1);
    fake.clearCalls();
  }
  // Raises the list as event 4 and lets it arrive.
  void arrive(const std::string& json) {
    // The spy must exist before the list is raised, or an early signal would go uncounted. Waiting
    // for the signal, not for a changed list, also works when the same list arrives again.
    QSignalSpy written(model.get(), &CoreModel::requestsWritten);
    fake.raiseFromThread(4, json);
    ASSERT_TRUE(apptest::waitFor([&] { return written.count() > 0; }));
  }
  int runningTimers() const {
    int n = 0;
    for (QTimer* t : model->findChildren<QTimer*>()) n += t->isActive();
    return n;
  }
};

// Lists arriving one after the other, and what each one set off.
struct ArrivalCase {
  const char* name;
  std::string first;                 // the list at start
  std::vector<std::string> later;    // lists that arrive afterwards
  std::string notify;                // the "notify" setting
  int batches;                       // notification batches posted
  int chimes;
  bool unseen;
  int count;                         // requests shown at the end
};

// What counts is whether an identifier was seen since the start, not whether the last list had it:
// 5 leaves {5,7} and comes back without an alert. Its size does not matter, as -1 is below 1 and
// still alerts. From an empty list, {1} and then {1,2} bring one new identifier each, so two
// batches.
TEST_F(Requests, NewRequestsAlertOnceByTheirIdentifiers) {
  const std::vector<ArrivalCase> cases = {
      {"open at start never alert", list({1, 2, 3}), {}, "always", 0, 0, false, 3},
      {"the same list again", list({1, 2}), {list({1, 2}), list({1, 2})}, "always", 0, 0, false, 2},
      {"one new request", list({1, 2}), {list({1, 2, 3})}, "always", 1, 1, true, 3},
      {"only lost entries", list({1, 2, 3}), {list({1})}, "always", 0, 0, false, 1},
      {"taken then brought back", list({5, 7}), {list({7}), list({5, 7})}, "always", 0, 0, false, 2},
      {"the DJ's own new request", list({1}), {list({1, -1})}, "always", 1, 1, true, 2},
      {"two arrivals, two alerts", "[]", {list({1}), list({1, 2})}, "always", 2, 2, true, 2},
      {"never: chime all the same", list({1}), {list({1, 2})}, "never", 0, 1, true, 2},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    notifier.batches.clear();
    chime.played.clear();
    fake.setSettingValue("notify", c.notify);
    fake.setSettingValue("chime_device", "sink-b");
    start(c.first);
    for (const std::string& l : c.later) arrive(l);
    EXPECT_EQ(notifier.batches.size(), c.batches);
    EXPECT_EQ(chime.played.size(), c.chimes);
    for (const QString& uid : chime.played) EXPECT_EQ(uid, QStringLiteral("sink-b"));
    EXPECT_EQ(model->unseen(), c.unseen);
    EXPECT_EQ(model->requests().size(), c.count);
    // The old model goes before start() builds the next; assigning over it would have both alive
    // on the same fake for a moment.
    model.reset();
  }
}

TEST_F(Requests, OnlyTheNewRequestsOfAListAreAnnounced) {
  fake.setSettingValue("notify", "always");
  start(list({1}));
  // 1 was there at the start, so 4 and 2 make up one batch, in list order and not by number. The
  // kind picks the wording of the title.
  arrive("[" + req(1) + "," + req(4, "Ann") + "," + req(2, "Bo", "message") + "]");
  ASSERT_EQ(notifier.batches.size(), 1);
  ASSERT_EQ(notifier.batches[0].size(), 2);
  EXPECT_EQ(notifier.batches[0][0].title, QStringLiteral("Song request from Ann"));
  EXPECT_EQ(notifier.batches[0][1].title, QStringLiteral("Message from Bo"));
  // An empty "chime_device" is handed on; the player plays nothing for it.
  EXPECT_EQ(chime.played, QStringList{QString()});
}

TEST_F(Requests, TheWindowDecidesForHidden) {
  QWidget window;
  start(list({1}));
  model->setMainWindow(&window);
  window.show();
  // A window may need a few turns of the event loop to appear, and a list arriving before that
  // could still alert.
  ASSERT_TRUE(apptest::waitFor([&] { return Alerts::windowSeen(&window, false); }));
  arrive(list({1, 2}));
  EXPECT_EQ(notifier.batches.size(), 0) << "hidden is the default, and the window is seen";
  model->setWindowMode(CoreModel::WindowMode::menubar);
  arrive(list({1, 2, 3}));
  EXPECT_EQ(notifier.batches.size(), 1) << "in tray mode the DJ is always told";
}

TEST_F(Requests, ThePulseRunsExactlyWhileUnseen) {
  start();
  QSignalSpy flips(model.get(), &CoreModel::pulseOnChanged);
  model->setUnseen(true);
  // Setting it again must not start a second timer, which the count below would show.
  model->setUnseen(true);
  EXPECT_TRUE(model->unseen());
  EXPECT_TRUE(model->pulseOn());
  EXPECT_EQ(runningTimers(), 1);
  flips.clear();
  ASSERT_TRUE(apptest::waitFor([&] { return flips.count() >= 2; }, 3000));
  model->setUnseen(false);
  EXPECT_FALSE(model->pulseOn());
  EXPECT_EQ(runningTimers(), 0);
  flips.clear();
  apptest::spin(1100);
  EXPECT_EQ(flips.count(), 0);
}

// The taken list is a stack with one entry per identifier. Taking 5, 7 and 5 again moves 5 to the
// end and gives {7,5}, so Ann's request comes back before Bo's.
TEST_F(Requests, TakenRequestsComeBackNewestFirst) {
  start(list({5, 7}));
  model->takeRequest(item(5, QStringLiteral("Ann")));
  model->takeRequest(item(7, QStringLiteral("Bo")));
  model->takeRequest(item(5, QStringLiteral("Ann")));
  ASSERT_EQ(model->taken().size(), 2);
  EXPECT_EQ(model->taken()[0].id, 7);
  EXPECT_EQ(model->taken()[1].id, 5);
  EXPECT_EQ(fake.countCalls("request_done(5)"), 2);
  // The list is the core's: taking does not shorten it.
  EXPECT_EQ(model->requests().size(), 2);

  EXPECT_EQ(model->bringBack(), QStringLiteral("Brought back Ann's request."));
  EXPECT_TRUE(fake.called("request_restore(5)"));
  EXPECT_EQ(model->bringBack(), QStringLiteral("Brought back Bo's request."));
  fake.clearCalls();
  EXPECT_EQ(model->bringBack(), QStringLiteral("Nothing to bring back."));
  EXPECT_EQ(model->statusText(), QStringLiteral("Nothing to bring back."));
  EXPECT_TRUE(fake.calls().empty());
}

// The local flag decides: a guest's request gets a status text and no dialog. For the DJ's own,
// "Walk-Up" opens as an empty field and "Bob" as it is. Blanks around the answer are cut off, and
// an answer of only spaces is still sent, as an empty name.
TEST_F(Requests, RenamingAsksOnlyForTheDJsOwn) {
  struct Case {
    const char* name;
    RequestItem request;
    // No value means the dialog was cancelled, and then no call is made.
    std::optional<QString> answer;
    QString initial;     // what the field held; unused when no dialog
    bool dialog;
    std::string call;    // the core call made, empty for none
  };
  const std::vector<Case> cases = {
      {"a guest's request", item(4, QStringLiteral("Ann")), QStringLiteral("X"), {}, false, ""},
      {"Walk-Up opens empty", item(-2, QStringLiteral("Walk-Up"), true), QStringLiteral(" \tMia\t "), QString(),
       true, "request_rename(-2,\"Mia\")"},
      {"own name is kept in the field", item(-3, QStringLiteral("Bob"), true), QStringLiteral("Rob"),
       QStringLiteral("Bob"), true, "request_rename(-3,\"Rob\")"},
      {"only spaces", item(-2, QStringLiteral("Bob"), true), QStringLiteral("   "), QStringLiteral("Bob"), true,
       "request_rename(-2,\"\")"},
      {"cancelled", item(-2, QStringLiteral("Bob"), true), std::nullopt, QStringLiteral("Bob"), true, ""},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    asker.asked.clear();
    asker.answers = {c.answer};
    model->setStatusText(QString());
    model->renameRequest(c.request);
    ASSERT_EQ(asker.asked.size(), c.dialog ? 1 : 0);
    if (c.dialog) {
      EXPECT_EQ(asker.asked[0].message, QStringLiteral("Rename walk-up"));
      EXPECT_EQ(asker.asked[0].informative, QStringLiteral("Name to call out:"));
      EXPECT_EQ(asker.asked[0].acceptLabel, QStringLiteral("Rename"));
      EXPECT_EQ(asker.asked[0].initial, c.initial);
    } else {
      EXPECT_EQ(model->statusText(),
                QStringLiteral("Only walk-ups you added can be renamed: guests' names come from their phones."));
    }
    EXPECT_EQ(fake.countCalls("request_rename"), c.call.empty() ? 0 : 1);
    if (!c.call.empty()) {
      EXPECT_TRUE(fake.called(c.call));
    }
  }
}

// A readable identifier wins over files on the same drop: "12" with a.mp3 moves 12 and adds
// nothing. Otherwise local files are added from the drop's row on, and a web link uses up no row:
// a, link, b, c at row 2 land at 2, 3 and 4.
TEST_F(Requests, DropsOnTheListMoveOrAddSongs) {
  struct Case {
    const char* name;
    // Null and empty differ here: {} leaves the type off the drop, while "" puts it on with no
    // digits.
    QByteArray requestText;  // empty: no request type on the drop
    QStringList urls;
    int row;
    bool used;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"a request moved", "12", {QStringLiteral("file:///m/a.mp3")}, 2, true, {"request_move(12,2)"}},
      {"a signed identifier", "-3", {}, 0, true, {"request_move(-3,0)"}},
      {"three files at row 2", {},
       {QStringLiteral("file:///m/a.mp3"), QStringLiteral("https://x.example/b"), QStringLiteral("file:///m/b.mp3"),
        QStringLiteral("file:///m/c.cdg")},
       2, true,
       {"request_add_song(\"\",\"/m/a.mp3\",2)", "request_add_song(\"\",\"/m/b.mp3\",3)",
        "request_add_song(\"\",\"/m/c.cdg\",4)"}},
      {"a letter after the digits is no move", "12a", {QStringLiteral("file:///m/a.mp3")}, 1, true,
       {"request_add_song(\"\",\"/m/a.mp3\",1)"}},
      {"an empty identifier and no file", "", {}, 0, false, {}},
      {"web links only", {}, {QStringLiteral("https://x.example/b")}, 0, false, {}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    model->setSelectedRequest(std::nullopt);
    QMimeData mime;
    if (!c.requestText.isNull()) mime.setData(CoreModel::requestDragType(), c.requestText);
    QList<QUrl> urls;
    for (const QString& u : c.urls) urls.append(QUrl(u));
    if (!urls.isEmpty()) mime.setUrls(urls);
    EXPECT_EQ(model->dropIntoRequests(c.row, &mime), c.used);
    EXPECT_EQ(fake.calls(), c.calls);
    if (c.calls.size() == 1 && c.calls[0].rfind("request_move", 0) == 0) {
      EXPECT_EQ(model->selectedRequest(), CoreModel::readID(c.requestText));
    }
  }
}

// Here a web link does use up its position: the link is item 0, so "a b.mp3" goes in at 1. The
// third item carries identifier 9, which moves to the drop's row 0 and not to position 2; its own
// file and the item after it are not added.
TEST_F(Requests, DropsOnTheEmptyListKeepTheirPositions) {
  start();
  DragOut::shared().droppedInside = false;
  QList<CoreModel::DropItem> items;
  items.append({{}, QUrl(QStringLiteral("https://x.example/song"))});
  items.append({{}, QUrl::fromLocalFile(QStringLiteral("/m/a b.mp3"))});
  items.append({{{CoreModel::requestDragType(), QByteArray("9")}}, QUrl::fromLocalFile(QStringLiteral("/m/r.mp3"))});
  items.append({{}, QUrl::fromLocalFile(QStringLiteral("/m/after.mp3"))});
  model->dropIntoRequests(0, items);
  EXPECT_TRUE(DragOut::shared().droppedInside);
  EXPECT_TRUE(fake.calls().empty()) << "applied after the drop has returned";
  apptest::spin(50);
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"request_add_song(\"\",\"/m/a b.mp3\",1)", "request_move(9,0)"}));
  EXPECT_EQ(model->selectedRequest(), 9);

  fake.clearCalls();
  DragOut::shared().droppedInside = false;
  model->dropIntoRequests(0, QList<CoreModel::DropItem>{});
  EXPECT_TRUE(DragOut::shared().droppedInside);
  apptest::spin(20);
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(Requests, DropItemsOfAPlatformDrop) {
  QMimeData own;
  own.setData(CoreModel::requestDragType(), "4");
  own.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a.mp3")), QUrl::fromLocalFile(QStringLiteral("/m/b.mp3"))});
  // A drop with the request type becomes a single item, holding the identifier and the first of
  // its files. Without it, each URL gets an item, web links included, so later ones keep their
  // positions.
  auto items = CoreModel::dropItems(&own);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].data.value(CoreModel::requestDragType()), QByteArray("4"));
  EXPECT_EQ(items[0].url, QUrl::fromLocalFile(QStringLiteral("/m/a.mp3")));

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a.mp3")), QUrl(QStringLiteral("https://x.example/"))});
  items = CoreModel::dropItems(&files);
  ASSERT_EQ(items.size(), 2);
  EXPECT_TRUE(items[1].data.isEmpty());
  EXPECT_EQ(items[1].url, QUrl(QStringLiteral("https://x.example/")));
}

// An optional sign, then digits to the end. Blanks, a lone sign and a hex prefix are refused. The
// largest 64-bit value still reads; a larger one gives no identifier, not a clipped one.
TEST_F(Requests, IdentifiersReadAsSignedDecimals) {
  const std::vector<std::pair<QByteArray, std::optional<qint64>>> cases = {
      {"12", 12}, {"-12", -12}, {"+7", 7}, {"", std::nullopt}, {"-", std::nullopt}, {"1 2", std::nullopt},
      {" 1", std::nullopt}, {"0x1", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"9223372036854775807", Q_INT64_C(9223372036854775807)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(CoreModel::readID(text), want) << text.constData();
}

// "ok" has to be a real boolean: the number 1 counts as no answer, just like empty text. A refusal
// keeps the core's own message.
TEST_F(Requests, RepliesReportTheCoresAnswer) {
  struct Case {
    std::string answer;
    bool ok;
    QString message;
  };
  const std::vector<Case> cases = {
      {"{\"ok\":true,\"message\":\"\"}", true, QString()},
      {"{\"ok\":false,\"message\":\"Not signed in\"}", false, QStringLiteral("Not signed in")},
      {"", false, QStringLiteral("No answer from the core")},
      {"{\"ok\":1}", false, QStringLiteral("No answer from the core")},
  };
  start();
  for (const Case& c : cases) {
    fake.onReply = [&](const std::string& guest, const std::string& text) {
      EXPECT_EQ(guest, "g-1");
      EXPECT_EQ(text, "On next ✓");
      return c.answer;
    };
    // The callback writes here through a reference, so the wait below must see it run before this
    // pass of the loop ends.
    std::optional<OkResult> got;
    model->reply(QStringLiteral("g-1"), QStringLiteral("On next ✓"), [&](const OkResult& r) { got = r; });
    ASSERT_TRUE(apptest::waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(got->ok, c.ok);
    EXPECT_EQ(got->message, c.message);
  }
  EXPECT_EQ(fake.outstanding(), 0);
}

}  // namespace
