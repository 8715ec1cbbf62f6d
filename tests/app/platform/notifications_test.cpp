/*
 * Checks request notifications twice over: first the texts built from request lists, then the
 * whole route to a notification server. On that route a test starts a model on a fake core, hands
 * it a new request list as JSON, and compares what the notifier posted with what a dunst server on
 * a private bus received. The shared fixture holds the model, notifier, chime and bus. A list can
 * only arrive after the model is started, and a spy on the notifier has to be made after that
 * start too, because each start builds a new notifier.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include "model/core_model.h"
#include "platform/notifications_dbus.h"
#include "support/app_testkit.h"
#include "support/desktop_services.h"
#include "support/fake_core.h"
#include "support/model_fakes.h"

namespace {

// Artist and title are filled in for every kind, so a case such as the selfie, whose body is just
// "Me!", also shows that the song is left out there.
RequestItem request(const QString& name, const QString& kind, qint64 key = 0, const QString& message = {}) {
  RequestItem r;
  r.name = name;
  r.kind = kind;
  r.key = key;
  r.message = message;
  r.artist = QStringLiteral("Abba");
  r.title = QStringLiteral("SOS");
  return r;
}

TEST(AlertTexts, OneNotificationPerRequestUpToThree) {
  struct Case {
    const char* name;
    RequestItem request;
    QString title, body;
  };
  // A key of 0 adds nothing to the body, while 2 is written with its sign as "+2". The last case
  // pins the fallback: a kind with no wording of its own reads like a message.
  const std::vector<Case> cases = {
      {"a song", request(QStringLiteral("Ann"), QStringLiteral("song")), QStringLiteral("Song request from Ann"),
       QStringLiteral("Abba - SOS")},
      {"a song with key and message", request(QStringLiteral("Ann"), QStringLiteral("song"), 2, QStringLiteral("Hi")),
       QStringLiteral("Song request from Ann"), QStringLiteral("Abba - SOS (key +2)\nHi")},
      {"a lower key", request(QStringLiteral("Ann"), QStringLiteral("song"), -3), QStringLiteral("Song request from Ann"),
       QStringLiteral("Abba - SOS (key -3)")},
      {"a selfie", request(QStringLiteral("Bo"), QStringLiteral("selfie"), 0, QStringLiteral("Me!")),
       QStringLiteral("Selfie from Bo"), QStringLiteral("Me!")},
      {"the service", request(QStringLiteral("Bo"), QStringLiteral("server"), 0, QStringLiteral("Renew")),
       QStringLiteral("Ovalis"), QStringLiteral("Renew")},
      {"a message", request(QStringLiteral("Cy"), QStringLiteral("message"), 0, QStringLiteral("Yo")),
       QStringLiteral("Message from Cy"), QStringLiteral("Yo")},
      {"an unknown kind", request(QStringLiteral("Cy"), QStringLiteral("poll"), 0, QStringLiteral("Yo")),
       QStringLiteral("Message from Cy"), QStringLiteral("Yo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Alerts::texts({c.request});
    // The size has to be asserted, not just expected, since the next lines index the first
    // element.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].title, c.title);
    EXPECT_EQ(got[0].body, c.body);
  }
  // Up to three requests are not merged even when they are identical, so three copies give three
  // notifications.
  const RequestItem s = request(QStringLiteral("A"), QStringLiteral("song"));
  EXPECT_EQ(Alerts::texts({s, s, s}).size(), 3);
  // Four is the first size that collapses into one notification. The title counts requests and the
  // body lists names once each in order of first appearance, so A, B, A, C gives "4 new requests"
  // and "A, B, C".
  const QList<RequestItem> four{request(QStringLiteral("A"), QStringLiteral("song")),
                                request(QStringLiteral("B"), QStringLiteral("message")),
                                request(QStringLiteral("A"), QStringLiteral("song")),
                                request(QStringLiteral("C"), QStringLiteral("selfie"))};
  EXPECT_EQ(Alerts::texts(four), (QList<Notification>{{QStringLiteral("4 new requests"), QStringLiteral("A, B, C")}}));
  QList<RequestItem> many(1234, request(QString(), QStringLiteral("song")));
  many.append(request(QStringLiteral("Z"), QStringLiteral("song")));
  // Plain digits in the title; an empty name takes its place too.
  EXPECT_EQ(Alerts::texts(many)[0].title, QStringLiteral("1235 new requests"));
  // The 1234 empty names count as one name, and joining it with "Z" leaves just the separator in
  // front.
  EXPECT_EQ(Alerts::texts(many)[0].body, QStringLiteral(", Z"));
}

TEST(AlertTexts, MarkupCharactersAreEscaped) {
  // Only the angle brackets and the ampersand are replaced; both sorts of quote stay as they are.
  EXPECT_EQ(Alerts::escapeMarkup(QStringLiteral("<a href=\"x\">R&B</a> 'q'")),
            QStringLiteral("&lt;a href=\"x\"&gt;R&amp;B&lt;/a&gt; 'q'"));
  // Text that already looks escaped is escaped once more, so a guest who typed an entity sees
  // exactly what was typed.
  EXPECT_EQ(Alerts::escapeMarkup(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
}

// A model on the fake core whose notifications go to dunst on a private bus.
struct Notifications : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  apptest::PrivateBus bus;
  apptest::RecordingChime chime;
  // Declared after the fake, bus and chime it works with, so it is destroyed before them.
  std::unique_ptr<CoreModel> model;
  std::unique_ptr<DBusNotifier> notifier;
  // Counts runs of the notifier's raise callback. It starts at 0 in each test because gtest builds
  // a new fixture for every one.
  int raised = 0;

  // The default list already holds id 1, so a later list that repeats id 1 brings nothing new for
  // it. A failed ASSERT in here only returns from this helper; the calling test carries on.
  void startModel(const std::string& first = "[{\"id\":1,\"name\":\"Old\",\"kind\":\"song\"}]") {
    fake.requestsJson = first;
    model = std::make_unique<CoreModel>(
        FakeCore::api(), QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
        tmp.path());
    // Both callbacks look the model up through the fixture when they run, so a model must exist
    // whenever the notifier may call them.
    notifier = std::make_unique<DBusNotifier>(
        bus.connection(), [this](const QString& line) { model->log(QStringLiteral("ui"), line); },
        [this] {
          ++raised;
          model->raiseMainWindow();
        });
    // Notifier and chime are attached before the start, so they are in place for whatever the
    // model does from then on.
    model->setNotifier(notifier.get());
    model->setChimePlayer(&chime);
    ASSERT_EQ(model->start(), 1);
  }
  // The JSON is the complete current list, not just the additions: callers repeat the old entries
  // and the model works out which are new.
  void arrive(const std::string& json) {
    // The spy has to exist before the list is raised, or a signal sent early would go uncounted
    // and the wait would run out.
    QSignalSpy written(model.get(), &CoreModel::requestsWritten);
    fake.raiseFromThread(4, json);
    ASSERT_TRUE(apptest::waitFor([&] { return written.count() > 0; }));
  }
  // Name and message are pasted in without JSON escaping, so they must not contain double quotes
  // or backslashes. That is why the link in the markup test uses single quotes.
  static std::string guest(int64_t id, const std::string& name, const std::string& kind = "song",
                           const std::string& message = "") {
    return "{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"kind\":\"" + kind + "\",\"message\":\"" +
           message + "\",\"artist\":\"Abba\",\"title\":\"SOS\"}";
  }
};

TEST_F(Notifications, TheSettingAndTheWindowDecide) {
  ASSERT_TRUE(bus.running());
  apptest::Dunst dunst(bus);
  ASSERT_TRUE(dunst.running());
  apptest::BusMonitor asks(bus, QStringLiteral("member='GetCapabilities'"));
  ASSERT_TRUE(asks.running());
  // With `none` the model is never given a window. With `tray` the window is shown but the model
  // is in its menubar mode, which is expected to count as hidden.
  enum Window { shown, hidden, minimised, none, tray };
  struct Case {
    const char* notify;
    Window window;
    bool told;
  };
  // An empty or unknown setting is expected to act like "hidden": silent with the window shown,
  // told with it minimised. Eight of the thirteen cases are told, which is the total checked after
  // the loop.
  const std::vector<Case> cases = {
      {"always", shown, true},     {"always", hidden, true},  {"always", minimised, true},
      {"hidden", shown, false},    {"hidden", hidden, true},  {"hidden", minimised, true},
      {"", shown, false},          {"other", minimised, true}, {"hidden", none, true},
      {"hidden", tray, true},      {"never", shown, false},   {"never", hidden, false},
      {"never", minimised, false},
  };
  int posted = 0;
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notify) + " / window " + std::to_string(int(c.window)));
    fake.setSettingValue("notify", c.notify);
    startModel();
    QSignalSpy spy(notifier.get(), &DBusNotifier::posted);
    QWidget window;
    window.resize(300, 200);
    if (c.window != none) model->setMainWindow(&window);
    if (c.window == tray) model->setWindowMode(CoreModel::WindowMode::menubar);
    if (c.window == shown || c.window == tray) window.show();
    if (c.window == minimised) window.showMinimized();
    // Showing a window takes effect some time after the call. Without this wait the batch could
    // arrive while the window does not yet count as seen, and a "hidden" case would be announced.
    if (c.window == shown) {
      ASSERT_TRUE(apptest::waitFor([&] { return Alerts::windowSeen(&window, false); }));
    }
    // Id 1 was in the list at the start, so just the one fresh id is new and a single notification
    // is due.
    arrive("[{\"id\":1,\"name\":\"Old\",\"kind\":\"song\"}," + guest(++id, "Ann") + "]");
    if (c.told) {
      ASSERT_TRUE(apptest::waitFor([&] { return spy.count() == 1; }));
      ++posted;
    } else {
      // Something that must not happen cannot be waited for, so the events run for a fixed time in
      // which a wrong notification could turn up.
      apptest::spin(300);
      EXPECT_EQ(spy.count(), 0);
    }
    EXPECT_EQ(chime.played.size(), 1) << "the chime does not ask the setting";
    // The chime belongs to the fixture and outlives the round, so its record is emptied for the
    // next count.
    chime.played.clear();
    // The model goes first because it was handed plain pointers to the notifier and the window.
    // The window itself is destroyed last, at the end of the loop body.
    model.reset();
    notifier.reset();
  }
  // One server runs through all rounds, so its record covers every case together.
  const QJsonArray got = dunst.received();
  ASSERT_EQ(got.size(), posted);
  for (const QJsonValue& v : got) {
    EXPECT_EQ(v[QLatin1String("summary")].toString(), QStringLiteral("Song request from Ann"));
    EXPECT_EQ(v[QLatin1String("body")].toString(), QStringLiteral("Abba - SOS"));
    EXPECT_EQ(v[QLatin1String("appname")].toString(), QStringLiteral("Ovalis"));
  }
  // The permission step is taken only for a batch that is announced.
  EXPECT_EQ(asks.count(QStringLiteral("member=GetCapabilities")), posted);
}

TEST_F(Notifications, ABatchOfManyIsOneSummary) {
  apptest::Dunst dunst(bus);
  ASSERT_TRUE(dunst.running());
  apptest::BusMonitor calls(bus, QStringLiteral("member='Notify'"));
  ASSERT_TRUE(calls.running());
  fake.setSettingValue("notify", "always");
  // Starting from an empty list makes ids 1 to 3 new as well.
  startModel("[]");
  QSignalSpy spy(notifier.get(), &DBusNotifier::posted);
  arrive("[" + guest(1, "Ann") + "," + guest(2, "Bo", "message", "Hi") + "," + guest(3, "Cy", "selfie") + "]");
  ASSERT_TRUE(apptest::waitFor([&] { return spy.count() == 3; }));
  // Ids 1 to 3 are known by now, leaving 4 to 7 as the new batch: Ann, Di, Bo, Ann. Four requests
  // give one summary, so the spy goes from 3 to 4, and the second Ann is not named again.
  arrive("[" + guest(1, "Ann") + "," + guest(2, "Bo", "message", "Hi") + "," + guest(3, "Cy", "selfie") + "," +
         guest(4, "Ann") + "," + guest(5, "Di") + "," + guest(6, "Bo") + "," + guest(7, "Ann") + "]");
  ASSERT_TRUE(apptest::waitFor([&] { return spy.count() == 4; }));
  // The same list again announces nothing.
  arrive("[" + guest(1, "Ann") + "," + guest(7, "Ann") + "]");
  apptest::spin(300);
  EXPECT_EQ(spy.count(), 4);

  const QJsonArray got = dunst.received();
  ASSERT_EQ(got.size(), 4);
  EXPECT_EQ(got[0][QLatin1String("summary")].toString(), QStringLiteral("Song request from Ann"));
  EXPECT_EQ(got[1][QLatin1String("summary")].toString(), QStringLiteral("Message from Bo"));
  EXPECT_EQ(got[1][QLatin1String("body")].toString(), QStringLiteral("Hi"));
  EXPECT_EQ(got[2][QLatin1String("summary")].toString(), QStringLiteral("Selfie from Cy"));
  EXPECT_EQ(got[3][QLatin1String("summary")].toString(), QStringLiteral("4 new requests"));
  EXPECT_EQ(got[3][QLatin1String("body")].toString(), QStringLiteral("Ann, Di, Bo"));

  // Silent, and named for the program's desktop entry.
  const QString text = calls.text();
  // Four Notify calls were made and each must carry both hints, hence 4 of each.
  EXPECT_EQ(text.count(QStringLiteral("string \"suppress-sound\"")), 4);
  EXPECT_EQ(text.count(QStringLiteral("string \"desktop-entry\"")), 4);
  // The run of spaces is part of the monitor's printed output and has to match exactly.
  EXPECT_TRUE(text.contains(QStringLiteral("variant             boolean true")));
  EXPECT_TRUE(text.contains(QStringLiteral("variant             string \"ovalis\"")));
}

// A guest's name and message can hold anything; a server that reads bodies
// as markup must get them as text.
TEST_F(Notifications, GuestsTextsReachAMarkupServerAsText) {
  struct Case {
    const char* config;
    const char* body;  // what the server received
  };
  // The same names go to both servers. One that reads markup must get them escaped; one that does
  // not must get them raw, or its users would read the entities themselves.
  const std::vector<Case> cases = {
      {"markup = full",
       "&lt;b&gt;Eve&lt;/b&gt; &amp; co, &lt;a href='https://evil.example/'&gt;prize&lt;/a&gt;, Bo, Cy"},
      {"markup = no", "<b>Eve</b> & co, <a href='https://evil.example/'>prize</a>, Bo, Cy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Each configuration needs a server of its own, so its record holds this round's single
    // notification and nothing older.
    apptest::Dunst dunst(bus, QString::fromLatin1(c.config));
    ASSERT_TRUE(dunst.running());
    fake.setSettingValue("notify", "always");
    startModel("[]");
    QSignalSpy spy(notifier.get(), &DBusNotifier::posted);
    // Four guests are needed to get the summary form, which puts the names into the body; a single
    // song request would have its guest's name in the title.
    arrive("[" + guest(1, "<b>Eve</b> & co") + "," + guest(2, "<a href='https://evil.example/'>prize</a>") + "," +
           guest(3, "Bo") + "," + guest(4, "Cy") + "]");
    ASSERT_TRUE(apptest::waitFor([&] { return spy.count() == 1; }));
    const QJsonArray got = dunst.received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0][QLatin1String("body")].toString(), QString::fromUtf8(c.body));
    // As drawn: no tag of a guest's survives into the text.
    const QString drawn = got[0][QLatin1String("message")].toString();
    EXPECT_FALSE(drawn.contains(QStringLiteral("<a "))) << drawn.toStdString();
    EXPECT_FALSE(drawn.contains(QStringLiteral("<b>Eve"))) << drawn.toStdString();
    model.reset();
    notifier.reset();
  }

  // A message's text too, in a single notification.
  apptest::Dunst dunst(bus, QStringLiteral("markup = full"));
  ASSERT_TRUE(dunst.running());
  // The "always" setting from the loop still holds, since the fake core lives as long as the
  // fixture.
  startModel("[]");
  QSignalSpy spy(notifier.get(), &DBusNotifier::posted);
  arrive("[" + guest(1, "Ann", "message", "<i>x</i> & y") + "]");
  ASSERT_TRUE(apptest::waitFor([&] { return spy.count() == 1; }));
  const QJsonArray got = dunst.received();
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0][QLatin1String("body")].toString(), QStringLiteral("&lt;i&gt;x&lt;/i&gt; &amp; y"));
}

// No dunst is started here, so nobody on the private bus answers for notifications. The notifier's
// complaint travels through its log callback into the model and shows up as a recorded call on the
// fake core.
TEST_F(Notifications, WithoutAServerNothingIsPostedAndTheReasonLogged) {
  apptest::BusMonitor calls(bus, QStringLiteral("member='Notify'"));
  ASSERT_TRUE(calls.running());
  fake.setSettingValue("notify", "always");
  startModel();
  arrive("[" + guest(1, "Old") + "," + guest(2, "Ann") + "]");
  ASSERT_TRUE(apptest::waitFor([&] { return fake.called("log(\"ui\",\"notifications not allowed"); }));
  std::string line;
  for (const std::string& c : fake.calls()) {
    if (c.find("notifications not allowed") != std::string::npos) line = c;
  }
  // With the bus's own reason after the fixed words.
  EXPECT_EQ(line.rfind("log(\"ui\",\"notifications not allowed: ", 0), 0u) << line;
  EXPECT_NE(line.find("org.freedesktop.Notifications"), std::string::npos) << line;
  apptest::spin(200);
  EXPECT_EQ(calls.count(QStringLiteral("member=Notify")), 0);
  // A notification that could not be posted takes nothing else with it: the request still counts
  // as unseen and the chime has played.
  EXPECT_TRUE(model->unseen());
  EXPECT_EQ(chime.played.size(), 1);
}

TEST_F(Notifications, ClickingRaisesTheMainWindow) {
  apptest::Dunst dunst(bus);
  ASSERT_TRUE(dunst.running());
  startModel();
  QWidget window;
  window.resize(300, 200);
  model->setMainWindow(&window);
  // Minimised to begin with, so that being raised makes a visible difference.
  window.showMinimized();
  QSignalSpy spy(notifier.get(), &DBusNotifier::posted);
  arrive("[" + guest(1, "Old") + "," + guest(2, "Ann") + "]");
  ASSERT_TRUE(apptest::waitFor([&] { return spy.count() == 1; }));

  // Another client of the bus cannot click for the server.
  QDBusMessage fakeClick = QDBusMessage::createSignal(DBusNotifier::kPath, DBusNotifier::kService,
                                                      QStringLiteral("ActionInvoked"));
  // Path, interface, signal name and notification id (the first argument of `posted`) all match a
  // real click; only the sender differs, so the sender alone must decide.
  fakeClick << spy.at(0).at(0).toUInt() << QStringLiteral("default");
  bus.otherConnection().send(fakeClick);
  apptest::spin(300);
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(window.isMinimized());

  dunst.clickTop();
  // The real server's click runs the callback, which counts it and has the model raise the window.
  ASSERT_TRUE(apptest::waitFor([&] { return raised == 1; }));
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(Alerts::windowSeen(&window, false));
}

}  // namespace
