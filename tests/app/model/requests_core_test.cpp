// Requests and the karaoke queue over the real core: what the core sends
// back after each of the model's operations.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/model_fakes.h"

namespace {

struct OverTheCore : ::testing::Test {
  QTemporaryDir tmp;
  apptest::RecordingNotifier notifier;
  apptest::RecordingChime chime;
  apptest::ScriptedAsker asker;
  std::unique_ptr<CoreModel> model;

  void SetUp() override {
    model = std::make_unique<CoreModel>(
        ovcCoreApi(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.filePath(QStringLiteral("d"))},
        tmp.path());
    model->setNotifier(&notifier);
    model->setChimePlayer(&chime);
    model->setNameAsker(&asker);
    ASSERT_EQ(model->start(), 1);
    model->setSetting(QStringLiteral("notify"), QStringLiteral("always"));
    model->setSetting(QStringLiteral("chime_device"), QStringLiteral("sink-b"));
  }
  void TearDown() override {
    if (model) model->shutdown();
  }
  QString song(const QString& name) {
    const QString path = tmp.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QStringList names() const {
    QStringList out;
    for (const RequestItem& r : model->requests()) out.append(r.name);
    return out;
  }
  QStringList files() const {
    QStringList out;
    for (const RequestItem& r : model->requests()) out.append(QUrl::fromLocalFile(r.file).fileName());
    return out;
  }
  QStringList line() const {
    QStringList out;
    for (const QueueItem& q : model->queue().waiting) out.append(q.singer);
    return out;
  }
  QString onStage() const { return model->queue().now ? model->queue().now->singer : QString(); }
  const RequestItem* byFile(const QString& file) const {
    for (const RequestItem& r : model->requests())
      if (QUrl::fromLocalFile(r.file).fileName() == file) return &r;
    return nullptr;
  }
  const QueueItem* singer(const QString& name) const {
    for (const QueueItem& q : model->queue().waiting)
      if (q.singer == name) return &q;
    return nullptr;
  }
  int announced() const {
    int n = 0;
    for (const auto& b : notifier.batches) n += int(b.size());
    return n;
  }
};

TEST_F(OverTheCore, TheDJsOwnRequestsComeAndGo) {
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(song(QStringLiteral("a.mp3"))), QUrl::fromLocalFile(song(QStringLiteral("b.mp3"))),
                QUrl::fromLocalFile(song(QStringLiteral("c.mp3")))});
  ASSERT_TRUE(model->dropIntoRequests(0, &drop));
  ASSERT_TRUE(apptest::waitFor([&] { return model->requests().size() == 3; }));
  EXPECT_EQ(files(), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}));
  EXPECT_EQ(names(), QStringList(3, QStringLiteral("Walk-Up")));
  for (const RequestItem& r : model->requests()) {
    EXPECT_LT(r.id, 0);
    EXPECT_TRUE(r.local);
  }
  // Each new identifier is announced once, with a chime for every list that
  // brought one.
  apptest::spin(100);
  EXPECT_EQ(announced(), 3);
  EXPECT_EQ(chime.played.size(), notifier.batches.size());
  EXPECT_TRUE(model->unseen());

  // Moving c to the top; then a is taken and brought back to its place.
  QMimeData move;
  move.setData(CoreModel::requestDragType(), QByteArray::number(byFile(QStringLiteral("c.mp3"))->id));
  ASSERT_TRUE(model->dropIntoRequests(0, &move));
  ASSERT_TRUE(apptest::waitFor([&] { return files().value(0) == QLatin1String("c.mp3"); }));
  EXPECT_EQ(files(), (QStringList{QStringLiteral("c.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
  model->takeRequest(*byFile(QStringLiteral("a.mp3")));
  ASSERT_TRUE(apptest::waitFor([&] { return model->requests().size() == 2; }));
  EXPECT_EQ(model->bringBack(), QStringLiteral("Brought back Walk-Up's request."));
  ASSERT_TRUE(apptest::waitFor([&] { return model->requests().size() == 3; }));
  EXPECT_EQ(files(), (QStringList{QStringLiteral("c.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
  apptest::spin(100);
  EXPECT_EQ(announced(), 3) << "a request brought back is not new";

  // Renaming, and a name of only spaces.
  asker.answers = {QStringLiteral(" Mia "), QStringLiteral("   ")};
  model->renameRequest(*byFile(QStringLiteral("b.mp3")));
  ASSERT_TRUE(apptest::waitFor([&] { return byFile(QStringLiteral("b.mp3"))->name == QLatin1String("Mia"); }));
  model->renameRequest(*byFile(QStringLiteral("b.mp3")));
  ASSERT_EQ(asker.asked.size(), 2);
  EXPECT_EQ(asker.asked[1].initial, QStringLiteral("Mia"));
  ASSERT_TRUE(apptest::waitFor([&] { return byFile(QStringLiteral("b.mp3"))->name == QLatin1String("Walk-Up"); }));

  // A drop on the empty view: a web link uses position 1, the file lands at 2.
  QList<CoreModel::DropItem> items;
  items.append({{}, QUrl(QStringLiteral("https://x.example/song.mp3"))});
  items.append({{}, QUrl::fromLocalFile(song(QStringLiteral("d.mp3")))});
  model->dropIntoRequests(1, items);
  ASSERT_TRUE(apptest::waitFor([&] { return model->requests().size() == 4; }));
  EXPECT_EQ(files(), (QStringList{QStringLiteral("c.mp3"), QStringLiteral("a.mp3"), QStringLiteral("d.mp3"),
                                  QStringLiteral("b.mp3")}));
}

TEST_F(OverTheCore, SingersLeaveAndComeBackWhereTheyStood) {
  // Three walk-ups, each asked for by name.
  asker.answers = {QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("")};
  for (const QString& f : {QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}) {
    const int before = int(model->queue().waiting.size());
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(song(f))});
    ASSERT_TRUE(model->dropIntoQueue(before, &drop));
    ASSERT_TRUE(apptest::waitFor([&] { return model->queue().waiting.size() == before + 1; }));
  }
  EXPECT_EQ(line(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Walk-Up")}));

  // One of the DJ's own requests to the top; it leaves the request list.
  const qint64 own = model->core().requestAddSong("Cy", song(QStringLiteral("d.mp3")).toUtf8().constData(), -1);
  ASSERT_LT(own, 0);
  ASSERT_TRUE(apptest::waitFor([&] { return model->requests().size() == 1; }));
  model->addToQueue(model->requests().first(), true);
  EXPECT_EQ(model->statusText(), QStringLiteral("Cy is now #1 in the Karaoke Queue."));
  ASSERT_TRUE(apptest::waitFor([&] { return model->requests().isEmpty() && line().size() == 4; }));
  EXPECT_EQ(line(), (QStringList{QStringLiteral("Cy"), QStringLiteral("Ann"), QStringLiteral("Bo"),
                                 QStringLiteral("Walk-Up")}));
  EXPECT_TRUE(model->taken().isEmpty());

  // Removing #3 and bringing it back puts it at #3 again.
  model->queueRemove(*singer(QStringLiteral("Bo")));
  ASSERT_TRUE(apptest::waitFor([&] { return line().size() == 3; }));
  model->bringBackSinger();
  EXPECT_EQ(model->statusText(), QStringLiteral("Bo is back in the rotation."));
  ASSERT_TRUE(apptest::waitFor([&] { return line().size() == 4; }));
  EXPECT_EQ(line().value(2), QStringLiteral("Bo"));

  // Starting Ann and undoing it: back in the line at her place, nobody on stage.
  model->queueStart(*singer(QStringLiteral("Ann")));
  ASSERT_TRUE(apptest::waitFor([&] { return onStage() == QLatin1String("Ann"); }));
  model->bringBackSinger();
  ASSERT_TRUE(apptest::waitFor([&] { return line().size() == 4; }));
  EXPECT_EQ(line(), (QStringList{QStringLiteral("Cy"), QStringLiteral("Ann"), QStringLiteral("Bo"),
                                 QStringLiteral("Walk-Up")}));
  EXPECT_EQ(onStage(), QString());

  // Done for the singer on stage, then Undo: on stage again.
  model->queueStart(*singer(QStringLiteral("Cy")));
  ASSERT_TRUE(apptest::waitFor([&] { return onStage() == QLatin1String("Cy"); }));
  model->queueClearNow();
  ASSERT_TRUE(apptest::waitFor([&] { return onStage().isEmpty(); }));
  model->bringBackSinger();
  ASSERT_TRUE(apptest::waitFor([&] { return onStage() == QLatin1String("Cy"); }));

  // Done again, and someone else goes on stage by other means: Undo puts Cy
  // at the head of the line instead.
  model->queueClearNow();
  ASSERT_TRUE(apptest::waitFor([&] { return onStage().isEmpty(); }));
  model->core().queueStart(singer(QStringLiteral("Bo"))->id);
  ASSERT_TRUE(apptest::waitFor([&] { return onStage() == QLatin1String("Bo"); }));
  model->bringBackSinger();
  ASSERT_TRUE(apptest::waitFor([&] { return line().value(0) == QLatin1String("Cy"); }));
  EXPECT_EQ(onStage(), QStringLiteral("Bo"));

  // What is left on the stack can no longer come back: Undo skips it all.
  const int left = int(model->queueUndo().size());
  EXPECT_GT(left, 0);
  model->bringBackSinger();
  EXPECT_TRUE(model->queueUndo().isEmpty());
  EXPECT_EQ(model->statusText(), QStringLiteral("Nothing to bring back."));

  // Renaming a walk-up and one made from the DJ's own request.
  asker.answers = {QStringLiteral("Dee"), QStringLiteral("Cyd")};
  model->renameSinger(*singer(QStringLiteral("Walk-Up")));
  ASSERT_TRUE(apptest::waitFor([&] { return singer(QStringLiteral("Dee")) != nullptr; }));
  model->renameSinger(*singer(QStringLiteral("Cy")));
  ASSERT_TRUE(apptest::waitFor([&] { return singer(QStringLiteral("Cyd")) != nullptr; }));

  // Moving a singer by a drop.
  QMimeData move;
  move.setData(CoreModel::queueItemDragType(), QByteArray::number(singer(QStringLiteral("Dee"))->id));
  ASSERT_TRUE(model->dropIntoQueue(0, &move));
  ASSERT_TRUE(apptest::waitFor([&] { return line().value(0) == QLatin1String("Dee"); }));

  model->turnQueueOn(false);
  EXPECT_EQ(model->setting(QStringLiteral("use_queue")), QStringLiteral("0"));
}

TEST_F(OverTheCore, RequestsTheCoreCannotQueueAreReported) {
  QMimeData drop;
  drop.setData(CoreModel::requestDragType(), "123456");
  ASSERT_TRUE(model->dropIntoQueue(0, &drop));
  EXPECT_EQ(model->statusText(), QStringLiteral("Only song requests can go in the rotation."));
  RequestItem gone;
  gone.id = 987;
  gone.kind = QStringLiteral("song");
  gone.name = QStringLiteral("Ann");
  model->addToQueue(gone, false);
  EXPECT_EQ(model->statusText(), QStringLiteral("Couldn't add that request to the Karaoke Queue."));
}

}  // namespace
