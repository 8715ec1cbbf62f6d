// The bridge over the fake core: the data folder, the start sequence with
// undecodable answers, event delivery rules and the bounded shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"

namespace {

// Asks Qt for the base folder, so the expected path follows the environment the test runs in.
QString defaultDataDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ovl");
}

// Holds no model: the tests build their own after scripting the fake, because a start reads the
// answers and settings at once.
struct BridgeStart : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  QString data() const { return tmp.path() + QStringLiteral("/data"); }
  QStringList args() const { return {QStringLiteral("ovalis"), QStringLiteral("--data"), data()}; }
};

TEST(BridgeDataDir, ReadsTheFirstDataArgument) {
  FakeCore fake;
  const QString cwd = QDir::currentPath();
  struct Case {
    QStringList args;
    QString dir;
  };
  // The path is made absolute and cleaned: in /srv/dj/../ovl/./x/ the "dj/.." cancels out and the
  // "." and the last slash go, leaving /srv/ovl/x. A --data with nothing after it, or written as
  // --data=/a, counts as not given.
  const Case cases[] = {
      {{QStringLiteral("ovalis")}, defaultDataDir()},
      {{QStringLiteral("ovalis"), QStringLiteral("--data"), QStringLiteral("/srv/dj/../ovl/./x/")}, QStringLiteral("/srv/ovl/x")},
      {{QStringLiteral("ovalis"), QStringLiteral("--data"), QStringLiteral("rel/../here")}, cwd + QStringLiteral("/here")},
      {{QStringLiteral("ovalis"), QStringLiteral("--dev"), QStringLiteral("--data")}, defaultDataDir()},
      {{QStringLiteral("ovalis"), QStringLiteral("--data"), QStringLiteral("/a"), QStringLiteral("--data"), QStringLiteral("/b")},
       QStringLiteral("/a")},
      {{QStringLiteral("ovalis"), QStringLiteral("--data=/a")}, defaultDataDir()},
  };
  for (const Case& c : cases) {
    CoreModel model(FakeCore::api(), c.args, QStringLiteral("/usr/local/bin"));
    EXPECT_EQ(model.dataDir(), c.dir) << c.args.join(QLatin1Char(' ')).toStdString();
  }
}

TEST(BridgeDataDir, TestServerOnlyWithDevInAnInstalledCopy) {
  FakeCore fake;
  struct Case {
    const char* programDir;
    bool dev;
    bool allowed;
  };
  // Only the program folder and the flag differ: under /opt/Ovalis/bin the test server needs
  // --dev, from a build folder it is allowed either way.
  for (const Case& c : {Case{"/opt/Ovalis/bin", false, false}, Case{"/opt/Ovalis/bin", true, true},
                        Case{"/work/build/bin", false, true}, Case{"/work/build/bin", true, true}}) {
    QStringList args{QStringLiteral("ovalis")};
    if (c.dev) args.append(QStringLiteral("--dev"));
    CoreModel model(FakeCore::api(), args, QString::fromLatin1(c.programDir));
    EXPECT_EQ(model.testServerAllowed(), c.allowed) << c.programDir << " dev " << c.dev;
  }
}

TEST_F(BridgeStart, MakesTheDataFolderPrivateToTheUser) {
  // The parent doesn't exist either, so the start has to create both levels.
  const QString dir = tmp.path() + QStringLiteral("/parent/Ovl");
  CoreModel model(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir}, tmp.path());
  ASSERT_EQ(model.start(), 1);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(fake.dataDir(), dir.toStdString());

  // A folder that is there already keeps its mode.
  const QString other = tmp.path() + QStringLiteral("/shared");
  // The mode that mkdir gives depends on the umask, so it is then set outright to 0750, which
  // differs from the 0700 of a folder the start makes.
  ASSERT_TRUE(QDir().mkdir(other));
  ::chmod(QFile::encodeName(other).constData(), 0750);
  CoreModel second(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), other}, tmp.path());
  second.start();
  ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST_F(BridgeStart, UndecodableAnswersGiveTheDefaults) {
  // The first round gives text of the wrong shape, the second null answers. The settings are
  // stored in both, so the second also shows that a stored value which can't be read counts as
  // absent.
  for (bool nulls : {false, true}) {
    fake.nullAnswers = nulls;
    fake.stateJson = "not json";
    fake.requestsJson = "[1]";
    fake.queueJson = "[]";
    fake.libraryJson = "{\"total\":1}";
    fake.updateJson = "{\"percent\":null}";
    fake.setSettingValue("use_queue", "false");
    fake.setSettingValue("window_mode", "floating");
    // Split at the line feeds, " /m/a " becomes "/m/a", and the empty line and the one with two
    // tabs vanish. "\t/m/b\t\r" loses only its leading tab, because the carriage return at the end
    // shields the other one.
    fake.setSettingValue("folders", " /m/a \n\n\t\t\n\t/m/b\t\r\n/m/c");
    fake.setSettingValue("update_dismissed", "1205");
    CoreModel model(FakeCore::api(), args(), tmp.path());
    ASSERT_EQ(model.start(), 1);
    EXPECT_FALSE(model.state().signedIn);
    EXPECT_EQ(model.state().user, QString());
    EXPECT_TRUE(model.requests().isEmpty());
    EXPECT_FALSE(model.queue().now.has_value());
    EXPECT_TRUE(model.queue().waiting.isEmpty());
    EXPECT_EQ(model.library().total, 0);
    // A null percent doesn't decode, so -1 stays; a 0 here would read as a download that has
    // begun.
    EXPECT_EQ(model.update().percent, -1);
    EXPECT_EQ(model.update().version, 0);
    EXPECT_EQ(model.windowMode(), CoreModel::WindowMode::normal);
    if (nulls) {
      // With no setting readable: the defaults again.
      EXPECT_TRUE(model.queueOn());
      EXPECT_TRUE(model.folders().isEmpty());
      EXPECT_EQ(model.updateDismissed(), QString());
    } else {
      EXPECT_TRUE(model.queueOn());  // only "0" turns it off
      // Spaces and tabs are trimmed, nothing else (the CR stays).
      EXPECT_EQ(model.folders(),
                (QStringList{QStringLiteral("/m/a"), QStringLiteral("/m/b\t\r"), QStringLiteral("/m/c")}));
      EXPECT_EQ(model.updateDismissed(), QStringLiteral("1205"));
    }
    EXPECT_EQ(fake.outstanding(), 0);
  }
}

TEST_F(BridgeStart, LoadsWhatTheCoreAnswersAndLogsTheSystem) {
  fake.stateJson = R"({"signed_in":true,"user":"dj","connected":true})";
  fake.requestsJson = R"([{"id":5,"name":"Ann","kind":"song"}])";
  fake.queueJson = R"({"now":{"id":1,"singer":"Bo"},"waiting":[{"id":2},{"id":3}]})";
  fake.setSettingValue("use_queue", "0");
  fake.setSettingValue("window_mode", "top");
  CoreModel model(FakeCore::api(), args(), tmp.path());
  ASSERT_EQ(model.start(), 1);
  EXPECT_TRUE(model.state().signedIn);
  ASSERT_EQ(model.requests().size(), 1);
  EXPECT_EQ(model.requests()[0].name, QStringLiteral("Ann"));
  EXPECT_EQ(model.queue().waiting.size(), 2);
  EXPECT_FALSE(model.queueOn());
  EXPECT_EQ(model.windowMode(), CoreModel::WindowMode::top);
  // Not installed: the core is not told the version.
  EXPECT_FALSE(fake.called("update_config("));

  QString pretty;
  QFile release(QStringLiteral("/etc/os-release"));
  // Reads the machine's real file, so the test needs a system that has one with a PRETTY_NAME
  // line.
  ASSERT_TRUE(release.open(QIODevice::ReadOnly));
  // "PRETTY_NAME=" is 12 characters long, hence mid(12); the quotes round the value are dropped as
  // well.
  for (const QByteArray& line : release.readAll().split('\n'))
    if (line.startsWith("PRETTY_NAME=")) pretty = QString::fromUtf8(line.mid(12)).remove(QLatin1Char('"'));
  const std::string expected = "log(\"ui\",\"Ovalis for Linux " OVALIS_VERSION_TEXT ", " + pretty.toStdString() + "\")";
  EXPECT_EQ(fake.countCalls(expected), 1);
  // The system line must come last, after everything that the start loads.
  EXPECT_EQ(fake.calls().back(), expected);
}

TEST_F(BridgeStart, AFailedStartLoadsNothing) {
  // Just 1 means started; the other results must come back from start() unchanged.
  for (int result : {2, 0}) {
    fake.clearCalls();
    fake.startResult = result;
    fake.stateJson = R"({"signed_in":true})";
    fake.setSettingValue("use_queue", "0");
    CoreModel model(FakeCore::api(), args(), tmp.path());
    EXPECT_EQ(model.start(), result);
    // The single call is the start itself, so no state or setting was asked for. That is why the
    // queue is still on below although the stored setting is "0".
    EXPECT_EQ(fake.calls().size(), 1u) << fake.calls().back();
    EXPECT_FALSE(model.state().signedIn);
    EXPECT_TRUE(model.queueOn());
    // A core that never started must not be shut down.
    model.shutdown();
    EXPECT_FALSE(fake.wasShutDown());
  }
}

TEST_F(BridgeStart, EventsOutsideTheKnownCodesAndUndecodablePayloadsAreDropped) {
  CoreModel model(FakeCore::api(), args(), tmp.path());
  ASSERT_EQ(model.start(), 1);
  // Gives the model contents that differ from the defaults, so that a dropped event can be told
  // from one that reset something.
  fake.raise(1, R"({"signed_in":true,"user":"dj"})");
  fake.raise(4, R"([{"id":5}])");
  fake.raise(7, R"({"waiting":[{"id":2}]})");
  apptest::spin(20);
  model.setStatusText(QStringLiteral("kept"));

  QSignalSpy state(&model, &CoreModel::stateChanged), requests(&model, &CoreModel::requestsChanged),
      queue(&model, &CoreModel::queueChanged), update(&model, &CoreModel::updateChanged),
      status(&model, &CoreModel::statusTextChanged);
  // 0 and 9 lie next to the lowest and highest codes raised in this test, 1 and 8.
  for (int code : {0, 9, -1, 1000}) fake.raise(code, R"({"message":"x","signed_in":false})");
  fake.raise(1, "[]");
  // One bad element spoils the whole list. The size alone would not show it, since keeping just
  // the good element also leaves one request; the silent signal does.
  fake.raise(4, R"([{"id":5},3])");
  fake.raise(7, "null");
  fake.raise(8, R"({"percent":1})");
  // The callback has to put up with a null context as well as a null payload.
  CoreModel::eventCallback(nullptr, 6, R"({"message":"x"})");
  CoreModel::eventCallback(&model, 6, nullptr);
  apptest::spin(30);
  // Counts can't be negative, so a sum of 0 means that none of the five signals fired.
  EXPECT_EQ(state.count() + requests.count() + queue.count() + update.count() + status.count(), 0);
  EXPECT_EQ(model.state().user, QStringLiteral("dj"));
  EXPECT_EQ(model.requests().size(), 1);
  EXPECT_EQ(model.queue().waiting.size(), 1);
  EXPECT_EQ(model.statusText(), QStringLiteral("kept"));

  // An undecodable answer to a re-read keeps the state but still redraws.
  fake.stateJson = "{";
  model.refreshState();
  EXPECT_EQ(state.count(), 1);
  EXPECT_EQ(model.state().user, QStringLiteral("dj"));
  fake.stateJson = R"({"signed_in":false})";
  model.refreshState();
  EXPECT_FALSE(model.state().signedIn);
}

TEST_F(BridgeStart, MessageEventsSetTheStatusLineOnlyWhenEveryValueIsText) {
  CoreModel model(FakeCore::api(), args(), tmp.path());
  ASSERT_EQ(model.start(), 1);
  struct Case {
    const char* json;
    const char* status;  // after the event; the line held "before"
  };
  // An empty message is still text and clears the line. One value of another type voids the whole
  // event: {"message":"a","count":5} leaves "before", while a second text value does no harm.
  const Case cases[] = {
      {R"({"message":"Skipped /x: no"})", "Skipped /x: no"},
      {R"({"message":""})", ""},
      {R"({"message":"a","other":"b"})", "a"},
      {R"({"message":5})", "before"},
      {R"({"message":"a","count":5})", "before"},
      {R"({"message":null})", "before"},
      {R"({"note":"a"})", "before"},
      {R"(["message"])", "before"},
      {R"("message")", "before"},
      {"", "before"},
  };
  for (const Case& c : cases) {
    // Set again for each case, so "before" afterwards means that this event changed nothing.
    model.setStatusText(QStringLiteral("before"));
    fake.raise(6, c.json);
    apptest::spin(10);
    EXPECT_EQ(model.statusText(), QString::fromUtf8(c.status)) << c.json;
  }
}

TEST_F(BridgeStart, AnEventRaisedInsideACallIsAppliedAfterTheCallReturns) {
  CoreModel model(FakeCore::api(), args(), tmp.path());
  ASSERT_EQ(model.start(), 1);
  // Starts at -1 so that a callback that never ran can't pass for one that saw an empty list.
  int seenInside = -1;
  fake.onInt = [&](const std::string& name, const std::vector<int64_t>&) {
    if (name == "request_done") {
      // Raised on the thread that is making the call. Applied on the spot, it would change the
      // list under a caller still in the middle of requestDone.
      fake.raise(4, R"([{"id":1},{"id":2}])");
      seenInside = int(model.requests().size());
    }
    return 1;
  };
  EXPECT_EQ(model.core().requestDone(9), 1);
  EXPECT_EQ(seenInside, 0);
  EXPECT_EQ(model.requests().size(), 0);  // still queued
  ASSERT_TRUE(apptest::waitFor([&] { return model.requests().size() == 2; }));
}

TEST_F(BridgeStart, ShutdownWaitsForSlowCallsABoundedTime) {
  // The lock, the flag and the counter are declared outside the model's block, so they outlive the
  // model whose calls use them.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> entered{0};
  fake.onLogin = [&](const std::string&, const std::string&, int, int) {
    ++entered;
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return release; });
    return std::string(R"({"ok":true,"message":""})");
  };
  {
    CoreModel model(FakeCore::api(), args(), tmp.path());
    ASSERT_EQ(model.start(), 1);
    bool applied = false;
    // Of the six calls four get into the core and block there, while two stay queued.
    for (int i = 0; i < 6; ++i) {  // more than the pool runs at once
      model.runSlow([&model] { return model.take(model.core().login("dj", "pw", 0, 0)); },
                    [&](const QByteArray&) { applied = true; });
    }
    ASSERT_TRUE(apptest::waitFor([&] { return entered.load() == 4; }));
    QElapsedTimer timer;
    timer.start();
    model.shutdown();
    EXPECT_LT(timer.elapsed(), CoreModel::kShutdownWaitMs + 1500);
    // No login can finish before the release, so shutdown must use up its whole wait and then give
    // up. The 100 ms below and 1500 ms above allow for timer error and a busy machine.
    EXPECT_GE(timer.elapsed(), CoreModel::kShutdownWaitMs - 100);
    EXPECT_TRUE(fake.wasShutDown());
    {
      // The flag is set under the lock that the waiting logins test it with, so none can miss the
      // wake-up.
      std::lock_guard<std::mutex> lock(m);
      release = true;
    }
    cv.notify_all();
    // Gives late answers and the two queued calls time to show themselves, should they wrongly get
    // through.
    apptest::spin(100);
    // The calls that had not begun never reach the core, and no answer is
    // applied after the shutdown.
    EXPECT_EQ(entered.load(), 4);
    EXPECT_FALSE(applied);
  }
  // Checked after the model is gone: answers that came too late to be applied must not be left
  // over either.
  EXPECT_EQ(fake.outstanding(), 0);
}

// Every song counts as readable music: libraryOf(3) has total, readable and music at 3 and the
// rest at 0. It fills in all the fields, since a summary with only a total is not usable.
std::string libraryOf(int total) {
  return "{\"total\":" + std::to_string(total) + ",\"readable\":" + std::to_string(total) +
         ",\"unreadable\":0,\"pending\":0,\"music\":" + std::to_string(total) + ",\"karaoke\":0,\"video\":0}";
}

// A start shows the library summary remembered from the last run at once and
// the core's fresh one when it comes; without a usable remembered one the
// core is asked during the start.
TEST_F(BridgeStart, TheRememberedLibraryShowsUntilTheCoreAnswers) {
  fake.libraryJson = libraryOf(3);
  {
    CoreModel first(FakeCore::api(), args(), tmp.path());
    ASSERT_EQ(first.start(), 1);
    EXPECT_EQ(first.library().total, 3);
    first.shutdown();
  }
  // Compared as text, so the setting must hold the core's answer character for character.
  EXPECT_EQ(fake.settingValue("library_seen"), libraryOf(3));

  fake.libraryJson = libraryOf(5);
  {
    CoreModel second(FakeCore::api(), args(), tmp.path());
    ASSERT_EQ(second.start(), 1);
    // The core already says 5, so the 3 can only come from the setting that the first run left.
    EXPECT_EQ(second.library().total, 3);
    ASSERT_TRUE(apptest::waitFor([&] { return second.library().total == 5; }));
    EXPECT_EQ(fake.settingValue("library_seen"), libraryOf(5));
    second.shutdown();
  }

  // Lacks the other fields and so is unusable: the third start must show the core's 8 at once,
  // never this 7.
  fake.setSettingValue("library_seen", "{\"total\":7}");
  fake.libraryJson = libraryOf(8);
  {
    CoreModel third(FakeCore::api(), args(), tmp.path());
    ASSERT_EQ(third.start(), 1);
    EXPECT_EQ(third.library().total, 8);
    third.shutdown();
  }
  EXPECT_EQ(fake.outstanding(), 0);
}

// Read events that make the model read the library summary (the end of a
// pass; any while the library is empty) carry a summary read on the core's
// thread, so the main thread never counts the songs itself.
TEST_F(BridgeStart, ReadEventsBringTheSummaryFromTheCoresThread) {
  CoreModel model(FakeCore::api(), args(), tmp.path());
  ASSERT_EQ(model.start(), 1);
  // Lets whatever the start left queued arrive now, so that it can't be counted in the cases
  // below.
  apptest::spin(20);
  struct Case {
    int before;  // the library the model holds
    const char* json;
    bool carried;
  };
  // With an empty library every read event carries a summary; with 4 songs only the one with
  // "done":true does.
  const Case cases[] = {
      {0, R"({"done":false,"total":10,"remaining":9,"eta":-1})", true},
      {0, R"({"done":true,"total":10,"remaining":0,"eta":-1})", true},
      {4, R"({"done":false,"total":10,"remaining":9,"eta":-1})", false},
      {4, R"({"done":true,"total":10,"remaining":0,"eta":-1})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    fake.libraryJson = libraryOf(c.before);
    // Puts the starting total into the model. The call list is cleared after it, because this
    // reads the library too.
    model.refreshLibrary();
    fake.clearCalls();
    fake.libraryJson = libraryOf(6);
    fake.raiseFromThread(3, c.json);
    // Counted before the main thread handles any event, so a read found here was made while the
    // event was being raised.
    EXPECT_EQ(fake.countCalls("library()"), c.carried ? 1 : 0);
    // Changed after the event was raised: a carried summary is the one read
    // then, and the core is not asked again.
    fake.libraryJson = libraryOf(9);
    QCoreApplication::processEvents();
    // Each number names its source: 6 was read as the event was raised, 9 would mean a later read
    // on the main thread, and 4 is the old total, left alone by the one case that carries nothing.
    EXPECT_EQ(model.library().total, c.carried ? 6 : 4);
    EXPECT_EQ(fake.countCalls("library()"), c.carried ? 1 : 0);
  }
  model.shutdown();
  EXPECT_EQ(fake.outstanding(), 0);
}

}  // namespace
