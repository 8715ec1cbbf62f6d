// No text the program shows may still speak of the Mac: the texts of every
// window the program opens, in the states that change what they show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "model/core_model.h"
#include "shell/shell.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "support/visible_texts.h"
#include "views/help_view.h"

namespace {

// Whole words, so "machine" or "docked" pass.
const QRegularExpression kMacWords(QStringLiteral(u"⌘|\\b(Mac|Macs|MacBook|macOS|Finder|Dock)\\b"));

// One shell on a fake core, taken through many states by a single test. Texts pile up in `seen`
// across those states and are judged together at the end, so a state counts only if gather() runs
// while it is on screen.
struct VisibleTexts : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  std::unique_ptr<Shell> shell;
  QList<apptest::VisibleText> seen;

  void SetUp() override {
    shell = std::make_unique<Shell>(FakeCore::api(),
                                    QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"),
                                                tmp.path() + QStringLiteral("/data")},
                                    tmp.path() + QStringLiteral("/bin"));
  }
  // The shell goes first, while the fake core and the temporary folder it was given still exist.
  void TearDown() override { shell.reset(); }

  // The licence window shows other parties' own notices, which are theirs to word.
  void gather() {
    // Lets the event loop run, so views have caught up with the last change before their texts are
    // read.
    apptest::spin(30);
    seen += apptest::allVisibleTexts({QStringLiteral("licenseText")});
  }
  // Looks for a part of a text, so a known phrase may sit inside a longer paragraph.
  bool saw(const QString& text) const {
    for (const apptest::VisibleText& t : seen)
      if (t.text.contains(text)) return true;
    return false;
  }
};

TEST_F(VisibleTexts, NoShownTextNamesTheMac) {
  const QString folder = tmp.path() + QStringLiteral("/Music");
  QDir().mkpath(folder);
  // Set before launch, so the folder is already in the settings when the shell starts.
  fake.setSettingValue("folders", folder.toStdString());
  ASSERT_EQ(shell->launch(), 0);
  shell->showScenes();
  shell->openWindow(QStringLiteral("help"));
  shell->openWindow(QStringLiteral("license"));
  shell->openSettings();
  gather();  // signed out: the sign-in view

  fake.raise(CoreModel::eventState, R"({"signed_in":false,"user":"dj","problem":"signin_failed","problem_message":"Gone"})");
  gather();
  fake.raise(CoreModel::eventState, R"({"signed_in":true,"user":"dj","problem":"too_old","problem_message":""})");
  gather();
  fake.raise(CoreModel::eventState, R"({"signed_in":true,"user":"dj","name":"mydj","connected":true})");
  gather();  // an empty library: the getting-started view

  // Songs, requests, singers and the problems the banners explain.
  shell->model().setLibrary(LibraryInfo{12, 10, 2, 0, 8, 3, 1});
  fake.raise(CoreModel::eventRequests,
             R"([{"id":1,"time":1,"guest_id":"g1","name":"Ann","kind":"song","file":"/m/a.mp3","key":0,)"
             R"("message":"Hi","selfie":"","avatar":""}])");
  // Three states on three tabs give nine gatherings; the state is raised before the tabs are
  // walked, so each tab is read under each state.
  for (const char* state :
       {R"({"signed_in":true,"user":"dj","connected":false,"conn_error":"No network","offline_since":1})",
        R"({"signed_in":true,"user":"dj","connected":true,"problem":"taken_over","problem_message":"Elsewhere"})",
        R"({"signed_in":true,"user":"dj","connected":true,"indexing":true})"}) {
    fake.raise(CoreModel::eventState, state);
    for (CoreModel::Tab tab : {CoreModel::Tab::requests, CoreModel::Tab::queue, CoreModel::Tab::search}) {
      shell->model().setTab(tab);
      gather();
    }
  }

  // Every help section, each chosen in turn.
  QList<HelpView*> helps;
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* help = qobject_cast<HelpView*>(w)) helps.append(help);
  }
  // Without a help view the loop below would run zero times and its sections would go unread.
  ASSERT_FALSE(helps.isEmpty());
  for (HelpView* help : helps) {
    for (const HelpView::Section& s : HelpView::sections()) {
      help->setSection(s.title);
      gather();
    }
  }

  // The gathering reached each kind of view.
  for (const QString& known : {QStringLiteral("Keep me signed in on this computer"),
                               QStringLiteral("Let's find your songs"), QStringLiteral("When something's wrong"),
                               QStringLiteral("Ctrl+Z brings it back"), QStringLiteral("License Agreement")}) {
    // A view that never opened has no texts to fail on, so one phrase for each kind of view proves
    // it was reached.
    EXPECT_TRUE(saw(known)) << known.toStdString();
  }
  int checked = 0;
  for (const apptest::VisibleText& t : seen) {
    ++checked;
    const QRegularExpressionMatch m = kMacWords.match(t.text);
    EXPECT_FALSE(m.hasMatch()) << t.where.toStdString() << ": \"" << t.text.toStdString() << "\" says "
                               << m.captured(0).toStdString();
  }
  // Texts gathered in several states count each time; the floor keeps a nearly empty gathering
  // from passing.
  EXPECT_GT(checked, 100);
}

// Tests the pattern by itself. "Macro" and "Finders" pass because a word boundary must follow the
// name, while "MacBook's" is caught because the apostrophe is one. The ⌘ sign stands outside the
// bounded group: it is no word character, so a boundary before it would miss "⌘Z" at the start of
// a text.
TEST(VisibleTextsRule, CatchesTheMacWordsAndOnlyThem) {
  for (const char* bad : {"⌘Z", "this Mac", "MacBook's speakers", "macOS tiles", "from Finder", "Dock icon"})
    EXPECT_TRUE(kMacWords.match(QString::fromUtf8(bad)).hasMatch()) << bad;
  for (const char* fine : {"machine", "Macro", "docked", "Finders keepers", "the launcher count", "Ctrl+Z"})
    EXPECT_FALSE(kMacWords.match(QString::fromUtf8(fine)).hasMatch()) << fine;
}

}  // namespace
