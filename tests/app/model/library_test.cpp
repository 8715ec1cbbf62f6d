/*
 * Drives the library side of CoreModel against a fake core and checks the progress line, the
 * counts, the folder and file type settings and the calls the model makes. Events are raised on
 * another thread and take effect when the main thread processes its event queue, so the tests can
 * look at the model straight afterwards. In the other direction the fake records the model's calls
 * and answers them from JSON texts and hooks that a test can replace. The fixture clears that
 * record once the model has started, which leaves a test with only the calls it caused itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "model/core_model.h"
#include "support/answering_alerts.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"

namespace {

// Lies outside the range 0 to 1, so a missing fraction cannot be mistaken for a real 0.0 within
// the tolerance used below.
constexpr double kNone = -1;  // no fraction in the tables below

// The model is declared last and is therefore destroyed first, while the fake core and the alerts
// it uses still exist. It is optional so that SetUp can build it once the other members are ready.
struct Library : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  AnsweringAlerts alerts;
  std::optional<CoreModel> model;

  // What starting the model queued is processed before the record of calls is cleared; the other
  // way round, calls made while processing would be counted in the test. A failed assertion here
  // makes GoogleTest skip the test body.
  void SetUp() override {
    model.emplace(FakeCore::api(),
                  QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")},
                  tmp.path());
    ASSERT_EQ(model->start(), 1);
    model->setAlerts(&alerts);
    QCoreApplication::processEvents();
    fake.clearCalls();
  }
  // Runs before the members are destroyed, so nothing may be outstanding while the model is still
  // alive.
  void TearDown() override { EXPECT_EQ(fake.outstanding(), 0); }

  // Raised on a core thread, applied on the main thread.
  void event(int code, const std::string& json) {
    // Raising the event does not change the model by itself; processing the queue on this thread
    // does, and callers rely on that having happened when this returns.
    fake.raiseFromThread(code, json);
    QCoreApplication::processEvents();
  }
  // Changes what the core reports and makes the model read it again, since the model does not
  // notice a new state text on its own.
  void setIndexing(bool on) {
    fake.stateJson = std::string("{\"signed_in\":true,\"indexing\":") + (on ? "true" : "false") + "}";
    model->refreshState();
  }
  double fraction() const { return model->progress() ? *model->progress() : kNone; }
};

// One event and what the model must show after it. The expectations also depend on the steps
// before, as a step may leave the fraction or the text alone.
struct Step {
  // In the table 2 reports the scan, 3 the read pass and 5 the upload.
  int code;
  std::string json;
  // A finished scan leaves the model busy, and the end of a read pass or an upload clears it.
  // There is one flag for both jobs, so an upload that ends during a scan clears it too, until the
  // scan's next event sets it again.
  bool busy;
  // For reading this is the part done: total 200 with 50 remaining gives 150 / 200 = 0.75, and a
  // total of 0 gives 0.0 instead of a division by zero. For sending it is the percentage, so 42
  // gives 0.42, and no percentage gives 0.0. A scan has no known end and therefore no fraction.
  double progress;
  // An upload the DJ started shows the core's message, also when it failed. An automatic one puts
  // its own words in front on success, and on failure replaces the message with a sentence about
  // the next try: "later" when the retry time is 0, otherwise the time of day. A missing "ok"
  // counts as failure. Line breaks in a message become spaces and a trailing one is dropped, so
  // "SUCCESS:\r\n3 songs\n" reads "SUCCESS: 3 songs".
  const char* text;
};

// The steps of one sequence run on the same model without a reset between them.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Every line of the progress bar, as the core's events move it along.
TEST_F(Library, ProgressFollowsTheCoresEvents) {
  // Scan counts are the sum of the three kinds: 1000 + 200 + 34 is shown as 1,234. Fractional
  // values are cut before use: 10.9 and 5.5 become 10 and 5, which gives 0.5, and 89.9 seconds
  // stays at 89 s instead of turning into 2 min. An automatic upload keeps the fraction that
  // reading left, here 0.25, until sending sets its own, while one started by the DJ clears it. A
  // payload that is not an object leaves the busy state, fraction and text as they were.
  const std::vector<Sequence> table = {
      {"scan by the DJ",
       {{2, R"({"auto":false,"done":false,"folder":"/m","music":1000,"karaoke":200,"video":34})", true, kNone,
         "Looking for songs… 1,234 so far"},
        {2, R"({"auto":false,"done":true,"folder":"/m","music":1000,"karaoke":200,"video":34})", true, kNone,
         "Found 1,234 songs."}}},
      {"scan without counts", {{2, R"({})", true, kNone, "Looking for songs… 0 so far"}}},
      {"large counts are grouped",
       {{2, R"({"done":true,"music":1234567,"karaoke":0,"video":0})", true, kNone, "Found 1,234,567 songs."}}},
      {"automatic scan",
       {{2, R"({"auto":true,"done":false,"music":5,"karaoke":0,"video":0})", true, kNone,
         "Checking your music folders for changes…"},
        {2, R"({"auto":true,"done":true,"music":5,"karaoke":0,"video":0})", true, kNone,
         "Checking your music folders for changes…"}}},
      {"read without an estimate, then with one, then done",
       {{3, R"({"auto":false,"done":false,"total":200,"remaining":50,"eta":-1})", true, 0.75,
         "Reading songs: 50 to go (you can keep working)"},
        {3, R"({"auto":false,"done":false,"total":200,"remaining":50,"eta":0})", true, 0.75,
         "Reading songs: 50 to go (you can keep working)"},
        {3, R"({"auto":false,"done":false,"total":200,"remaining":50,"eta":95})", true, 0.75,
         "Reading songs: 50 to go, about 2 min (you can keep working)"},
        {3, R"({"auto":false,"done":false,"total":2000,"remaining":1234,"eta":300})", true, 0.383,
         "Reading songs: 1,234 to go, about 5 min (you can keep working)"},
        {3, R"({"auto":false,"done":true,"total":2000,"remaining":0,"eta":-1})", false, kNone,
         "Your library is up to date."}}},
      {"read with nothing to read",
       {{3, R"({"done":false,"total":0,"remaining":0,"eta":-1})", true, 0.0,
         "Reading songs: 0 to go (you can keep working)"}}},
      {"fractional values are cut",
       {{3, R"({"done":false,"total":10.9,"remaining":5.5,"eta":89.9})", true, 0.5,
         "Reading songs: 5 to go, about 89 s (you can keep working)"}}},
      {"automatic upload through every stage",
       {{3, R"({"done":false,"total":4,"remaining":3,"eta":-1})", true, 0.25,
         "Reading songs: 3 to go (you can keep working)"},
        {5, R"({"auto":true,"done":false,"stage":"check"})", true, 0.25, "Your song list changed: uploading it…"},
        {5, R"({"auto":true,"done":false,"stage":"zip"})", true, 0.25, "Your song list changed: uploading it…"},
        {5, R"({"auto":true,"done":false,"stage":"send","percent":42})", true, 0.42, "Uploading your song list…"},
        {5, R"({"auto":true,"done":true,"ok":true,"message":"120 songs uploaded. Thanks!","retry_at":0})", false,
         kNone, "Automatic upload: 120 songs uploaded. Thanks!"}}},
      {"automatic upload that failed",
       {{5, R"({"auto":true,"done":true,"ok":false,"message":"Service busy","retry_at":0})", false, kNone,
         "Your song list changed. It couldn't be uploaded yet, so it will be tried again later."},
        // 2026-12-31 23:41 UTC; the tests run in UTC.
        {5, R"({"auto":true,"done":true,"ok":false,"message":"Service busy","retry_at":1767224460})", false, kNone,
         "Your song list changed. It couldn't be uploaded yet, so it will be tried again at 11:41 PM."},
        {5, R"({"auto":true,"done":true,"message":"x","retry_at":1767224460})", false, kNone,
         "Your song list changed. It couldn't be uploaded yet, so it will be tried again at 11:41 PM."}}},
      {"upload by the DJ through every stage",
       {{5, R"({"auto":false,"done":false,"stage":"check"})", true, kNone, "Checking with the server…"},
        {5, R"({"auto":false,"done":false,"stage":"zip"})", true, kNone, "Packing your song list…"},
        {5, R"({"auto":false,"done":false,"stage":"send"})", true, 0.0, "Uploading your song list…"},
        {5, R"({"auto":false,"done":false,"stage":"send","percent":7})", true, 0.07, "Uploading your song list…"},
        {5, R"({"auto":false,"done":false,"stage":"sign"})", true, kNone, "Uploading your song list…"},
        {5, R"({"auto":false,"done":true,"ok":true,"message":"3 songs uploaded. Welcome","retry_at":0})", false,
         kNone, "3 songs uploaded. Welcome"}}},
      {"the service's answer text shown on one line",
       {{5, R"({"auto":true,"done":true,"ok":true,"message":"228 songs uploaded. SUCCESS: 228 songs\n"})", false,
         kNone, "Automatic upload: 228 songs uploaded. SUCCESS: 228 songs"},
        {5, R"({"auto":false,"done":true,"ok":true,"message":"3 songs uploaded. SUCCESS:\r\n3 songs\n"})", false,
         kNone, "3 songs uploaded. SUCCESS: 3 songs"}}},
      {"upload by the DJ that failed, and one without a message",
       {{5, R"({"auto":false,"done":true,"ok":false,"message":"Not signed in","retry_at":99})", false, kNone,
         "Not signed in"},
        {5, R"({"done":true,"ok":false})", false, kNone, ""}}},
      {"the first end of either job ends the busy state; the other's next event starts it again",
       {{2, R"({"done":false,"music":3,"karaoke":0,"video":0})", true, kNone, "Looking for songs… 3 so far"},
        {5, R"({"done":true,"ok":true,"message":"done"})", false, kNone, "done"},
        {2, R"({"done":false,"music":4,"karaoke":0,"video":0})", true, kNone, "Looking for songs… 4 so far"}}},
      {"payloads that are not objects change nothing",
       {{2, R"({"done":false,"music":3,"karaoke":0,"video":0})", true, kNone, "Looking for songs… 3 so far"},
        {3, R"([1,2])", true, kNone, "Looking for songs… 3 so far"},
        {5, R"(not json)", true, kNone, "Looking for songs… 3 so far"},
        {2, R"("text")", true, kNone, "Looking for songs… 3 so far"}}},
  };
  for (const Sequence& seq : table) {
    SCOPED_TRACE(seq.name);
    // The sequences share the fixture's model, so all three values are put back first; otherwise a
    // row would inherit the end of the one before.
    model->setBusy(false);
    model->setProgress(std::nullopt);
    model->setProgressText(QString());
    for (size_t i = 0; i < seq.steps.size(); ++i) {
      const Step& s = seq.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + s.json);
      event(s.code, s.json);
      EXPECT_EQ(model->busy(), s.busy);
      EXPECT_NEAR(fraction(), s.progress, 0.001);
      EXPECT_EQ(model->progressText(), QString::fromUtf8(s.text));
    }
  }
}

TEST_F(Library, RemainingTimeTexts) {
  // Below 90 seconds the time is given in seconds. From there it is rounded to whole minutes: 149
  // s is 2.48 and gives 2, 150 s is 2.5 and gives 3. From 5400 s on it is hours and minutes, and
  // the seconds left over are cut: 100000 s is 27 h with 2800 s over, which makes 46 min and not
  // 47.
  const std::vector<std::pair<qint64, const char*>> table = {
      {1, "1 s"},        {45, "45 s"},        {89, "89 s"},         {90, "2 min"},           {149, "2 min"},
      {150, "3 min"},    {5399, "90 min"},    {5400, "1 h 30 min"}, {7199, "1 h 59 min"},    {7200, "2 h 0 min"},
      {36000, "10 h 0 min"}, {100000, "27 h 46 min"},
  };
  for (const auto& [seconds, text] : table) EXPECT_EQ(CoreModel::eta(seconds), QString::fromUtf8(text)) << seconds;
}

TEST_F(Library, ReadingAsksForTheLibraryUntilItHasSongs) {
  // The counts are asked for while the model knows of no songs. The first answer is still empty,
  // so the second event asks again; that one brings a song, and the third event asks no more.
  event(3, R"({"done":false,"total":10,"remaining":9,"eta":-1})");
  EXPECT_EQ(fake.countCalls("library()"), 1);
  fake.libraryJson = R"({"total":1,"readable":1,"unreadable":0,"pending":0,"music":1,"karaoke":0,"video":0})";
  event(3, R"({"done":false,"total":10,"remaining":8,"eta":-1})");
  EXPECT_EQ(fake.countCalls("library()"), 2);
  EXPECT_EQ(model->library().total, 1);
  event(3, R"({"done":false,"total":10,"remaining":7,"eta":-1})");
  EXPECT_EQ(fake.countCalls("library()"), 2);

  // An answer that does not decode keeps the counts but still redraws.
  fake.libraryJson = "{\"total\":5}";
  QSignalSpy redraws(&*model, &CoreModel::libraryChanged);
  model->refreshLibrary();
  EXPECT_EQ(redraws.count(), 1);
  EXPECT_EQ(model->library().music, 1);
}

TEST_F(Library, HelpOpensOnceAfterTheFirstReadWithSongs) {
  // The total in the event is 0 throughout. Whether the help opens depends on the library's
  // counts, as the same event opens it once those show three songs.
  const std::string done = R"({"done":true,"total":0,"remaining":0,"eta":-1})";
  event(3, done);  // an empty library leaves the help for later
  EXPECT_EQ(model->openHelp(), 0);
  EXPECT_FALSE(fake.hasSetting("help_shown"));

  fake.libraryJson = R"({"total":3,"readable":3,"unreadable":0,"pending":0,"music":3,"karaoke":0,"video":0})";
  event(3, done);
  // A count of how often the help was opened, not a flag: a further finished pass must leave it at
  // 1.
  EXPECT_EQ(model->openHelp(), 1);
  EXPECT_EQ(fake.settingValue("help_shown"), "1");
  EXPECT_EQ(model->library().total, 3);
  event(3, done);
  EXPECT_EQ(model->openHelp(), 1);
}

TEST_F(Library, HelpShownBeforeIsNotShownAgain) {
  // Stored after the model has started, so the model must look the setting up when the pass ends
  // and not rely on a value read at the start.
  fake.setSettingValue("help_shown", "1");
  fake.libraryJson = R"({"total":3,"readable":3,"unreadable":0,"pending":0,"music":3,"karaoke":0,"video":0})";
  event(3, R"({"done":true})");
  EXPECT_EQ(model->openHelp(), 0);
}

TEST_F(Library, PausingHoldsTheTextButNotTheFraction) {
  event(3, R"({"done":false,"total":100,"remaining":80,"eta":-1})");
  // The paused line comes from the model itself, at once; no event from the core is needed for it.
  model->togglePause();
  EXPECT_TRUE(model->readPaused());
  EXPECT_TRUE(fake.called("index_pause(1)"));
  EXPECT_EQ(model->progressText(), QStringLiteral("Reading songs: paused."));
  // The pass may still report while paused. The fraction follows, (100 - 60) / 100 = 0.4, but the
  // text must go on saying that reading is paused.
  event(3, R"({"done":false,"total":100,"remaining":60,"eta":30})");
  EXPECT_NEAR(fraction(), 0.4, 1e-9);
  EXPECT_TRUE(model->busy());
  EXPECT_EQ(model->progressText(), QStringLiteral("Reading songs: paused."));

  model->togglePause();
  EXPECT_FALSE(model->readPaused());
  EXPECT_TRUE(fake.called("index_pause(0)"));
  EXPECT_EQ(model->progressText(), QStringLiteral("Reading songs: paused."));  // until the next event
  event(3, R"({"done":false,"total":100,"remaining":50,"eta":30})");
  EXPECT_EQ(model->progressText(), QStringLiteral("Reading songs: 50 to go, about 30 s (you can keep working)"));
}

TEST_F(Library, StartingAScan) {
  // Without folders the core is not asked.
  EXPECT_FALSE(model->startScan());
  EXPECT_EQ(model->statusText(), QStringLiteral("Add a music folder first."));
  EXPECT_FALSE(fake.called("index_start"));

  model->setFolders({QStringLiteral("/m")});
  model->setStatusText(QString());
  // Only the start of a pass is refused with 0; the other calls succeed, so the pause below still
  // takes effect.
  fake.onInt = [](const std::string& name, const std::vector<int64_t>&) { return name == "index_start" ? 0 : 1; };
  // Paused beforehand to show that a refused start does not lift the pause. The record is cleared
  // next, so the exact list below holds the start alone.
  model->togglePause();
  fake.clearCalls();
  EXPECT_FALSE(model->startScan());  // refused: nothing changes, nothing shown
  EXPECT_EQ(fake.calls(), std::vector<std::string>{"index_start(0)"});
  EXPECT_TRUE(model->readPaused());
  EXPECT_EQ(model->progressText(), QStringLiteral("Reading songs: paused."));
  EXPECT_TRUE(model->statusText().isEmpty());

  fake.onInt = nullptr;
  fake.clearCalls();
  EXPECT_TRUE(model->startScan());
  // The order matters: the pause is lifted only after the core has accepted the new pass, which is
  // why a refusal could leave it in place above.
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"index_start(0)", "index_pause(0)"}));
  EXPECT_FALSE(model->readPaused());
  EXPECT_TRUE(model->busy());
  EXPECT_FALSE(model->progress());
  EXPECT_EQ(model->progressText(), QStringLiteral("Looking for songs…"));
}

TEST_F(Library, UploadingNow) {
  // The core refuses the upload, so the model must not become busy or show a line for work that
  // never began.
  fake.onInt = [](const std::string&, const std::vector<int64_t>&) { return 0; };
  model->uploadNow();
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(model->progressText().isEmpty());
  fake.onInt = nullptr;
  // A fraction left over from earlier work, which the new upload has to clear.
  model->setProgress(0.5);
  model->uploadNow();
  EXPECT_TRUE(model->busy());
  EXPECT_FALSE(model->progress());
  EXPECT_EQ(model->progressText(), QStringLiteral("Checking with the server…"));
}

// The settings window holds reading while it is open and rescans when the
// folders or file types changed.
TEST_F(Library, SettingsWindowPause) {
  // What happens while the window is open: nothing, another folder stored, a type switched off and
  // on again, or the only folder removed.
  enum class Change { none, folders, formatsBack, lastFolderRemoved };
  struct Case {
    const char* name;
    bool indexing;
    bool djPaused;
    Change change;
    // False makes the core refuse to start a pass.
    bool coreStarts;
    std::vector<std::string> onOpen;
    std::vector<std::string> onClose;
  };
  // Opening holds the pass only if one is running and the DJ has not paused it already. Closing
  // without a change lifts only that hold, so the DJ's own pause survives. A change asks for a new
  // pass, and once it is accepted any pause is lifted. If it is refused, the hold is still
  // released, but a pause by the DJ stays.
  const std::vector<Case> table = {
      {"open while reading, closed unchanged", true, false, Change::none, true, {"index_pause(1)"}, {"index_pause(0)"}},
      {"open while the DJ paused, closed unchanged", true, true, Change::none, true, {}, {}},
      {"open while idle, closed unchanged", false, false, Change::none, true, {}, {}},
      {"a type switched on and off again is no change", true, false, Change::formatsBack, true, {"index_pause(1)"},
       {"index_pause(0)"}},
      {"changed folders while reading rescan", true, false, Change::folders, true, {"index_pause(1)"},
       {"index_start(0)", "index_pause(0)"}},
      {"changed folders while idle rescan", false, false, Change::folders, true, {}, {"index_start(0)", "index_pause(0)"}},
      {"changed folders while the DJ paused rescan and lift the pause", true, true, Change::folders, true, {},
       {"index_start(0)", "index_pause(0)"}},
      // A pass held for the window is let go when no new pass replaces it.
      {"changed, the core refuses the pass", true, false, Change::folders, false, {"index_pause(1)"},
       {"index_start(0)", "index_pause(0)"}},
      {"changed, no folder left", true, false, Change::lastFolderRemoved, true, {"index_pause(1)"}, {"index_pause(0)"}},
      {"changed, refused, the DJ's own pause stays", true, true, Change::folders, false, {}, {"index_start(0)"}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    // The rows share one model and one fake core, so settings, folders, pause and state are all
    // set again before the window opens. The stored values are the ones a later change is measured
    // against.
    fake.setSettingValue("folders", "/m");
    fake.setSettingValue("formats", "mp3,cdg");
    model->setFolders({QStringLiteral("/m")});
    model->setReadPaused(c.djPaused);
    model->setStatusText(QString());
    setIndexing(c.indexing);
    fake.onInt = [&c](const std::string& name, const std::vector<int64_t>&) {
      return name == "index_start" && !c.coreStarts ? 0 : 1;
    };
    fake.clearCalls();
    model->settingsOpened();
    // Keeps only the calls that steer the pass, in the order they were made, so that reading or
    // storing settings does not disturb the comparison.
    auto moves = [&] {
      std::vector<std::string> out;
      for (const auto& call : fake.calls())
        if (call.rfind("index_", 0) == 0) out.push_back(call);
      return out;
    };
    EXPECT_EQ(moves(), c.onOpen);
    switch (c.change) {
      case Change::none:
        break;
      case Change::folders:
        // Written to the core's settings behind the model's back: its own folder list stays as it
        // was, so the rescan shows that the stored value is what gets compared.
        fake.setSettingValue("folders", "/m\n/n");
        break;
      case Change::formatsBack:
        // Stores "mp3" and then "mp3,cdg" again, the text from before the window opened, so
        // closing must not see a change.
        model->setFormats({{QStringLiteral("mp3"), {}, {}, true}, {QStringLiteral("cdg"), {}, {}, false}});
        model->setFormats({{QStringLiteral("mp3"), {}, {}, true}, {QStringLiteral("cdg"), {}, {}, true}});
        break;
      case Change::lastFolderRemoved:
        // Goes through the model so that its own list becomes empty. Starting a pass is then
        // turned down before the core is asked, and only the hold is released.
        model->removeFolder(QStringLiteral("/m"));
        break;
    }
    // Leaves out the calls caused by the change itself, so the list below belongs to closing
    // alone.
    fake.clearCalls();
    model->settingsClosed();
    EXPECT_EQ(moves(), c.onClose);
    if (c.change == Change::lastFolderRemoved) {
      EXPECT_EQ(model->statusText(), QStringLiteral("Add a music folder first."));
    }
  }
}

TEST_F(Library, AddingFolders) {
  const QString music = tmp.path() + QStringLiteral("/Music");
  QDir().mkpath(music + QStringLiteral("/Karaoke"));
  // Returns the reason a folder cannot be used, or an empty text if it can. The comparison with
  // "/usr/" includes the slash so that a name merely beginning with "/usr" is not refused.
  fake.onFolderProblem = [](const std::string& path) -> std::string {
    if (path == "/") return "That's the whole startup disk. Choose the folders your music is in instead.";
    if (path == "/usr" || path.rfind("/usr/", 0) == 0) return "That's a system folder, not music.";
    return "";
  };

  // The DJ cancels: nothing is stored.
  model->addFolders();
  // The picker is recorded even though no folder was chosen.
  ASSERT_EQ(alerts.pickers.size(), 1);
  EXPECT_EQ(alerts.pickers[0].title, QStringLiteral("Add a music folder"));
  EXPECT_EQ(alerts.pickers[0].confirm, QStringLiteral("Add"));
  EXPECT_FALSE(fake.called("set_setting"));

  // The start-up disk and a usable folder: the second is added, the first
  // listed with its reason.
  alerts.folders = {QStringLiteral("/"), music};
  model->addFolders();
  EXPECT_EQ(model->folders(), QStringList{music});
  EXPECT_EQ(fake.settingValue("folders"), music.toStdString());
  // The parent of the first folder chosen is remembered, even if that folder was refused; for "/"
  // it is "/" itself.
  EXPECT_EQ(fake.settingValue("browse_folder"), "/");
  ASSERT_EQ(alerts.messages.size(), 1);
  EXPECT_EQ(alerts.messages[0].message, QStringLiteral("Not added"));
  EXPECT_EQ(alerts.messages[0].informative,
            QStringLiteral("/\nThat's the whole startup disk. Choose the folders your music is in instead."));

  // Two refusals are set apart by a blank line; a folder listed already is
  // skipped without a word; the next picker starts where this one chose.
  alerts.folders = {music + QStringLiteral("/Karaoke"), QStringLiteral("/usr"), music, QStringLiteral("/usr/share")};
  model->addFolders();
  EXPECT_EQ(alerts.pickers.last().startDir, QStringLiteral("/"));
  EXPECT_EQ(model->folders(), (QStringList{music, music + QStringLiteral("/Karaoke")}));
  // The first choice was Music/Karaoke, so its parent, Music, is where the next picker opens.
  EXPECT_EQ(fake.settingValue("browse_folder"), music.toStdString());
  ASSERT_EQ(alerts.messages.size(), 2);
  EXPECT_EQ(alerts.messages[1].informative, QStringLiteral("/usr\nThat's a system folder, not music.\n\n"
                                                           "/usr/share\nThat's a system folder, not music."));

  alerts.folders = {music};
  fake.clearCalls();
  model->addFolders();
  EXPECT_EQ(alerts.pickers.last().startDir, music);
  EXPECT_EQ(model->folders().size(), 2);
  EXPECT_TRUE(fake.called("set_setting(\"folders\""));  // stored also when nothing was added
  EXPECT_EQ(alerts.messages.size(), 2);
  EXPECT_FALSE(fake.called("index_start"));  // scanned when the settings window closes

  // A start folder that went away is not offered.
  fake.setSettingValue("browse_folder", (tmp.path() + QStringLiteral("/gone")).toStdString());
  model->addFolders();
  EXPECT_NE(alerts.pickers.last().startDir, tmp.path() + QStringLiteral("/gone"));
}

// Folders that differ only in letter case are two folders here.
TEST_F(Library, LetterCaseMakesADifferentFolder) {
  const QString lower = tmp.path() + QStringLiteral("/music");
  const QString upper = tmp.path() + QStringLiteral("/Music");
  QDir().mkpath(lower);
  QDir().mkpath(upper);
  alerts.folders = {lower};
  model->addFolders();
  alerts.folders = {upper};
  model->addFolders();
  EXPECT_EQ(model->folders(), (QStringList{lower, upper}));
  EXPECT_EQ(fake.settingValue("folders"), (lower + QLatin1Char('\n') + upper).toStdString());

  // A third spelling matches neither entry, so removing it must leave the list alone.
  model->removeFolder(tmp.path() + QStringLiteral("/MUSIC"));
  EXPECT_EQ(model->folders(), (QStringList{lower, upper}));
  model->removeFolder(upper);
  EXPECT_EQ(model->folders(), QStringList{lower});
  EXPECT_EQ(fake.settingValue("folders"), lower.toStdString());
  model->removeFolder(lower);
  EXPECT_TRUE(model->folders().isEmpty());
  // Removing the last folder stores an empty text; the setting itself does not disappear.
  EXPECT_TRUE(fake.hasSetting("folders"));
  EXPECT_EQ(fake.settingValue("folders"), "");
}

TEST_F(Library, FileTypes) {
  fake.formatsJson =
      R"([{"key":"mp3","label":"MP3","group":"Music","on":true},{"key":"cdg","label":"MP3+G","group":"Karaoke","on":false},)"
      R"({"key":"mp4","label":"MP4","group":"Video","on":true}])";
  QList<FormatItem> items = model->loadFormats();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[1].label, QStringLiteral("MP3+G"));
  model->setFormats(items);
  // The keys of the types switched on are stored in the order of the list, joined by commas. With
  // none switched on the stored text is empty.
  EXPECT_EQ(fake.settingValue("formats"), "mp3,mp4");
  items[0].on = false;
  items[1].on = true;
  model->setFormats(items);
  EXPECT_EQ(fake.settingValue("formats"), "cdg,mp4");
  for (auto& item : items) item.on = false;
  model->setFormats(items);
  EXPECT_EQ(fake.settingValue("formats"), "");

  // The entry lacks "on", so it does not decode, and the result is an empty list instead of a type
  // with a guessed state.
  fake.formatsJson = R"([{"key":"mp3","label":"MP3","group":"Music"}])";
  EXPECT_TRUE(model->loadFormats().isEmpty());
}

TEST_F(Library, OnlyLocalFilesOfADrop) {
  // A missing mime object is allowed and gives no files.
  EXPECT_TRUE(CoreModel::fileURLs(nullptr).isEmpty());
  QMimeData text;
  // Plain text that looks like a path is not a dropped file; only the URL list counts.
  text.setText(QStringLiteral("/m/a.mp3"));
  EXPECT_TRUE(CoreModel::fileURLs(&text).isEmpty());
  QMimeData drop;
  // The web address between the two files is left out, and the files keep their order. The space
  // in the first name must come back unencoded.
  drop.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a b.mp3")), QUrl(QStringLiteral("https://example.com/x.mp3")),
                QUrl::fromLocalFile(QStringLiteral("/m/c.cdg"))});
  const QList<QUrl> files = CoreModel::fileURLs(&drop);
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].toLocalFile(), QStringLiteral("/m/a b.mp3"));
  EXPECT_EQ(files[1].toLocalFile(), QStringLiteral("/m/c.cdg"));
}

}  // namespace
