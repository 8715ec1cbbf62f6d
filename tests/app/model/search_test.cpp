/*
 * Tests the model's song search on a FakeCore whose answers can be held back, so that they arrive
 * in another order than they were asked for. The usual answer has as many songs as the text has
 * bytes, which lets the size of the result list tell whose answer is shown. Searches run while the
 * test goes on, so a test waits for slowCallsInFlight to fall before it judges the outcome.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"

namespace {

// Songs are numbered from 1: songs(2, "ab") holds "ab 1" and "ab 2", and songs(0) is "[]". The
// title goes in unescaped.
std::string songs(int n, const std::string& title = "Song") {
  std::string out = "[";
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += ",";
    out += "{\"id\":" + std::to_string(i) + R"(,"artist":"Artist","title":")" + title + " " + std::to_string(i) +
           R"(","discid":"","path":"/m/)" + std::to_string(i) + R"(.mp3","file":")" + std::to_string(i) +
           R"(.mp3","ftype":2,"len":180})";
  }
  return out + "]";
}

// Answers each search text when the test lets it go, so the order of the
// answers is the test's.
struct Gates {
  // Guards both maps, since hold and release run in the test while pass runs inside a search call.
  std::mutex mutex;
  std::map<std::string, std::promise<void>> open;
  std::map<std::string, std::shared_future<void>> wait;
  // Must come before the search it is to stop. Hold a text once and release it once: a second of
  // either throws std::future_error. A released gate stays open for later searches.
  void hold(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    wait[text] = open[text].get_future().share();
  }
  void release(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    open[text].set_value();
  }
  void pass(const std::string& text) {
    std::shared_future<void> gate;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = wait.find(text);
      if (it == wait.end()) return;
      gate = it->second;
    }
    // Waits outside the lock; with the mutex held, release() could never get in to open the gate.
    gate.wait();
  }
};

struct Search : ::testing::Test {
  QTemporaryDir tmp;
  FakeCore fake;
  Gates gates;
  std::optional<CoreModel> model;

  void SetUp() override {
    model.emplace(FakeCore::api(),
                  QStringList{QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/data")},
                  tmp.path());
    ASSERT_EQ(model->start(), 1);
    fake.onSearch = [this](const std::string& text, int, int) {
      gates.pass(text);
      return songs(static_cast<int>(text.size()), text);
    };
    fake.clearCalls();
  }
  void TearDown() override {
    // A gate left closed shows up here, because its call never ends. The outstanding count means
    // something only after the calls are done.
    EXPECT_TRUE(idle());
    EXPECT_EQ(fake.outstanding(), 0);
  }
  bool idle() {
    return apptest::waitFor([&] { return model->slowCallsInFlight() == 0; });
  }
  void search(const QString& text, int type = 0) {
    model->setSearchText(text);
    model->setSearchType(type);
    model->runSearch();
  }
  QString firstTitle() const {
    return model->searchResults().isEmpty() ? QString() : model->searchResults().first().title;
  }
};

TEST_F(Search, BeforeAnySearch) {
  EXPECT_EQ(model->searchCount(), QStringLiteral("Drag a song into your DJ software."));
}

TEST_F(Search, AnOlderAnswerArrivingLateIsDropped) {
  gates.hold("a");
  search(QStringLiteral("a"));
  search(QStringLiteral("ab"));
  ASSERT_TRUE(apptest::waitFor([&] { return model->searchResults().size() == 2; }));
  EXPECT_EQ(firstTitle(), QStringLiteral("ab 1"));
  gates.release("a");
  ASSERT_TRUE(idle());
  // No call is in flight now, but its answer may still be queued; this gives it the chance to do
  // harm before the check.
  apptest::spin(20);
  EXPECT_EQ(model->searchResults().size(), 2);
  EXPECT_EQ(firstTitle(), QStringLiteral("ab 1"));
  EXPECT_EQ(model->searchCount(), QStringLiteral("2 songs. Drag one into your DJ software."));
}

TEST_F(Search, ANewerAnswerStillWinsWhenItComesLast) {
  gates.hold("a");
  gates.hold("ab");
  search(QStringLiteral("a"));
  search(QStringLiteral("ab"));
  // Both calls have to be at their gates, so that the fall to 1 below can only be the end of "a".
  // That answer is dropped although nothing newer has arrived: the latest question decides, not
  // the latest answer.
  ASSERT_TRUE(apptest::waitFor([&] { return fake.countCalls("search(") == 2; }));
  gates.release("a");  // the answer for "a" arrives first and is not the newest
  ASSERT_TRUE(apptest::waitFor([&] { return model->slowCallsInFlight() == 1; }));
  apptest::spin(20);
  EXPECT_TRUE(model->searchResults().isEmpty());
  gates.release("ab");
  ASSERT_TRUE(apptest::waitFor([&] { return model->searchResults().size() == 2; }));
}

TEST_F(Search, ClearingTheFieldWhileASearchRuns) {
  gates.hold("abc");
  search(QStringLiteral("abc"));
  ASSERT_TRUE(apptest::waitFor([&] { return fake.countCalls("search(") == 1; }));
  // Blank text clears the results at once and asks the core nothing, yet it still outdates the
  // running search.
  search(QStringLiteral(" \t "));
  EXPECT_TRUE(model->searchResults().isEmpty());
  EXPECT_EQ(model->searchCount(), QStringLiteral("Drag a song into your DJ software."));
  gates.release("abc");
  ASSERT_TRUE(idle());
  apptest::spin(20);
  EXPECT_TRUE(model->searchResults().isEmpty());
  EXPECT_EQ(model->searchCount(), QStringLiteral("Drag a song into your DJ software."));
  EXPECT_EQ(fake.countCalls("search("), 1);
}

// Trimming only decides whether there is anything to search for. No-break, ideographic and thin
// spaces count as blanks; line feed, carriage return and U+2028 do not, so a lone line feed is
// searched.
TEST_F(Search, BlanksAreTrimmedButLineBreaksAreText) {
  struct Case {
    const char* name;
    QString text;
    bool asksCore;
  };
  const std::vector<Case> table = {
      {"empty", QString(), false},
      {"spaces", QStringLiteral("   "), false},
      {"tabs", QStringLiteral("\t\t"), false},
      {"no-break and ideographic spaces", QStringLiteral(u"\u00A0 \u3000\u2009"), false},
      {"a line feed", QStringLiteral("\n"), true},
      {"a carriage return among blanks", QStringLiteral(" \r\t"), true},
      {"a line separator", QStringLiteral(u"\u2028"), true},
      {"a word between blanks", QStringLiteral(u"\u00A0 love \t"), true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    // One entry to start with, so that an empty list proves it was cleared.
    model->setSearchResults({SongItem{}});
    search(c.text);
    ASSERT_TRUE(idle());
    if (!c.asksCore) {
      EXPECT_FALSE(fake.called("search("));
      EXPECT_TRUE(model->searchResults().isEmpty());
      EXPECT_EQ(model->searchCount(), QStringLiteral("Drag a song into your DJ software."));
    } else {
      // The text goes to the core as typed; the core forms its own words.
      EXPECT_EQ(fake.calls(), std::vector<std::string>{"search(\"" + c.text.toStdString() + "\",0,500)"});
    }
  }
  EXPECT_EQ(CoreModel::trimBlanks(QStringLiteral(u"\t\u00A0 a b \u202F")), QStringLiteral("a b"));
  EXPECT_EQ(CoreModel::trimBlanks(QStringLiteral(" \nx\n ")), QStringLiteral("\nx\n"));
}

TEST_F(Search, CountTexts) {
  struct Case {
    std::string answer;
    const char* count;
    int results;
  };
  // 500 is also the limit sent with each search, so a full answer may have been cut short and
  // reads "500+", while 499 is exact. Empty text, broken JSON and an object in place of an array
  // all count as nothing found.
  const std::vector<Case> table = {
      {songs(0), "Nothing found.", 0},
      {songs(1), "1 songs. Drag one into your DJ software.", 1},
      {songs(499), "499 songs. Drag one into your DJ software.", 499},
      {songs(500), "500+ songs. Keep typing to narrow it down.", 500},
      {"", "Nothing found.", 0},
      {"not json", "Nothing found.", 0},
      {R"({"id":1})", "Nothing found.", 0},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.count);
    // Refers to c, so the call has to end within this pass of the loop; idle() sees to that.
    fake.onSearch = [&c](const std::string&, int, int) { return c.answer; };
    search(QStringLiteral("x"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->searchCount(), QString::fromUtf8(c.count));
    EXPECT_EQ(model->searchResults().size(), c.results);
  }
}

TEST_F(Search, TheTypeGoesToTheCore) {
  for (int type : {0, 1, 2, 3}) {
    search(QStringLiteral("love"), type);
    ASSERT_TRUE(idle());
  }
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"search(\"love\",0,500)", "search(\"love\",1,500)",
                                                    "search(\"love\",2,500)", "search(\"love\",3,500)"}));
  ASSERT_EQ(model->searchResults().size(), 4);
  const SongItem& s = model->searchResults().first();
  EXPECT_EQ(s.path, QStringLiteral("/m/1.mp3"));
  EXPECT_EQ(s.ftype, 2);
  EXPECT_EQ(s.len, 180);
}

}  // namespace
