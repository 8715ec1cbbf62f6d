/*
 * Drives the help window through its sidebar and compares what the detail pane shows with the
 * stored sections. Selecting a row, or calling setSection, has to replace the title and the line
 * labels before the next statement runs, since the checks follow without waiting. The two helpers
 * find those labels by object name, so renaming them in the view breaks the tests. Stored lines
 * carry a bullet and double asterisks, which lineHtml turns into the markup the labels hold.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QScrollArea>

#include "support/screenshot.h"
#include "views/help_view.h"

namespace {

// Counts on the labels of the previous section being gone: were they still children of the view,
// going from one section of five lines to another would return ten.
QStringList shownLines(const HelpView& view) {
  QStringList out;
  for (const QLabel* l : view.findChildren<QLabel*>(QStringLiteral("helpLine"))) out.append(l->text());
  return out;
}

// A missing label and an empty one both read as an empty string, so this alone does not prove the
// label exists.
QString shownTitle(const HelpView& view) {
  const auto* t = view.findChild<QLabel*>(QStringLiteral("helpTitle"));
  return t ? t->text() : QString();
}

TEST(Help, HasEverySectionInOrderWithItsLines) {
  const QStringList titles = {QStringLiteral("Quick start"),
                              QStringLiteral("Requests"),
                              QStringLiteral("Karaoke Queue"),
                              QStringLiteral("Window modes"),
                              QStringLiteral("Beside your DJ software"),
                              QStringLiteral("Notifications and sound"),
                              QStringLiteral("Your songs"),
                              QStringLiteral("When something's wrong")};
  // Matched to the titles by position, so adding a section or a line means changing the entry at
  // the same index here.
  const QList<int> lineCounts = {5, 5, 5, 5, 2, 3, 3, 4};
  HelpView view;
  auto* sidebar = view.findChild<QListWidget*>();
  ASSERT_NE(sidebar, nullptr);
  // These two size checks stop the test before the loop indexes the sidebar and the sections by
  // the positions of the titles.
  ASSERT_EQ(sidebar->count(), titles.size());
  ASSERT_EQ(HelpView::sections().size(), titles.size());
  for (int i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(sidebar->item(i)->text(), titles[i]);
    const HelpView::Section& sec = HelpView::sections()[i];
    EXPECT_EQ(sec.title, titles[i]);
    EXPECT_EQ(sec.lines.size(), lineCounts[i]) << sec.title.toStdString();
    for (const QString& line : sec.lines) EXPECT_TRUE(line.startsWith(QStringLiteral("• "))) << line.toStdString();
    // Choosing a title in the sidebar shows that section at once.
    sidebar->setCurrentRow(i);
    EXPECT_EQ(view.section(), titles[i]);
    EXPECT_EQ(shownTitle(view), titles[i]);
    EXPECT_EQ(shownLines(view).size(), lineCounts[i]);
  }
  EXPECT_EQ(sidebar->width(), 190);
}

TEST(Help, OpensAtQuickStartAndDeselectingEmptiesTheDetail) {
  HelpView view;
  EXPECT_EQ(view.section(), QStringLiteral("Quick start"));
  EXPECT_EQ(shownTitle(view), QStringLiteral("Quick start"));
  const QStringList lines = shownLines(view);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Guests send requests"))) << lines[0].toStdString();
  auto* sidebar = view.findChild<QListWidget*>();
  EXPECT_EQ(sidebar->selectedItems().size(), 1);

  // clearSelection leaves the current row as it is, so the view has to follow the selection and
  // not the current item to become empty.
  sidebar->clearSelection();
  EXPECT_EQ(view.section(), std::nullopt);
  EXPECT_TRUE(shownTitle(view).isEmpty());
  EXPECT_TRUE(shownLines(view).isEmpty());
}

TEST(Help, DoubleAsterisksShowAsBoldAndTheStoredBulletIsDropped) {
  struct Case {
    QString stored;
    QString html;
  };
  // Each pair of markers closes at the nearest one; matching from the first to the last would make
  // one long bold run of the first case. The text is escaped but the inserted tags are not, so a
  // stored "<text>" stays visible as text. A marker without a partner is left alone.
  const QList<Case> cases = {
      {QStringLiteral("• **Requests On**, **Requests Off** or **App Disabled**: now."),
       QStringLiteral("<b>Requests On</b>, <b>Requests Off</b> or <b>App Disabled</b>: now.")},
      {QStringLiteral("• Plain <text> & more"), QStringLiteral("Plain &lt;text&gt; &amp; more")},
      {QStringLiteral("• An odd ** marker stays"), QStringLiteral("An odd ** marker stays")},
      {QStringLiteral("No bullet **here**"), QStringLiteral("No bullet <b>here</b>")},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpView::lineHtml(c.stored), c.html) << c.stored.toStdString();

  HelpView view;
  view.setSection(QStringLiteral("Requests"));
  const QStringList lines = shownLines(view);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_FALSE(lines[4].contains(QStringLiteral("**")));
  EXPECT_TRUE(lines[4].contains(QStringLiteral("<b>Requests On</b>")));
  EXPECT_FALSE(lines[4].startsWith(QStringLiteral("•")));
  apptest::screenshot(view, QStringLiteral("help-requests"), QSize(760, 520));
  view.setSection(QStringLiteral("Quick start"));
  apptest::screenshot(view, QStringLiteral("help-quick-start"), QSize(760, 520));
  view.setSection(QStringLiteral("When something's wrong"));
  apptest::screenshot(view, QStringLiteral("help-something-wrong"), QSize(680, 440));
}

TEST(Help, TheLastLineNamesTheSupportAddress) {
  const QString last = HelpView::sections().last().lines.last();
  // The address is a string macro joined to its neighbours at compile time, so the expected
  // sentence follows the build's setting.
  EXPECT_TRUE(last.contains(QStringLiteral("email that file to " OVALIS_SUPPORT_EMAIL ", with what happened")))
      << last.toStdString();
}

}  // namespace
