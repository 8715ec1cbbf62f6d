/*
 * Drives a one-line name prompt, first as a plain widget and then through the asker that runs it
 * modally. The first half types text into the field and compares it with what name() hands back.
 * The second half depends on askName() not returning until the dialog closes, so a timer is armed
 * beforehand to find the active modal widget and press a key from inside that wait.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/app_testkit.h"
#include "support/screenshot.h"
#include "views/name_dialog.h"

namespace {

TEST(NameDialog, AOneLineFieldTrimmedOfSpacesAndTabs) {
  const QString walkUp = QStringLiteral("Who's singing \"Abba - SOS\"? (Leave it empty for \"Walk-Up\".)");
  NameDialog dialog(QStringLiteral("Walk-up singer"), walkUp, QString(), QStringLiteral("Add"));
  EXPECT_EQ(dialog.field()->size(), QSize(260, 24));
  EXPECT_EQ(dialog.acceptButton()->text(), QStringLiteral("Add"));
  dialog.show();
  ASSERT_TRUE(apptest::waitFor([&] { return dialog.field()->hasFocus(); }, 2000)) << "the field takes the focus";
  apptest::screenshot(dialog, QStringLiteral("name-dialog-walk-up"));

  // Trimming touches the two ends alone: " Mia  Lee " keeps both inner spaces, and a text of
  // nothing but blanks becomes an empty name.
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("  Mia\t"), QStringLiteral("Mia")},
      {QStringLiteral("\t \t"), QString()},
      {QStringLiteral(" Mia  Lee "), QStringLiteral("Mia  Lee")},
      {QStringLiteral("Mia\n"), QStringLiteral("Mia\n")},  // only spaces and tabs go
  };
  for (const auto& [typed, name] : cases) {
    dialog.field()->setText(typed);
    EXPECT_EQ(dialog.name(), name) << typed.toStdString();
  }
}

TEST(NameDialog, ReturnAcceptsAndCancelAnswersNothing) {
  QWidget parent;
  DialogNameAsker asker([&] { return &parent; });
  QTimer::singleShot(50, [] {
    auto* d = qobject_cast<NameDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->field()->text(), QStringLiteral("Bob"));
    d->field()->setText(QStringLiteral(" Rob "));
    QTest::keyClick(d->field(), Qt::Key_Return);
  });
  EXPECT_EQ(asker.askName(QStringLiteral("Rename walk-up"), QStringLiteral("Name to call out:"), QStringLiteral("Bob"),
                          QStringLiteral("Rename")),
            QStringLiteral("Rob"));
  QTimer::singleShot(50, [] {
    auto* d = qobject_cast<NameDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    apptest::screenshot(*d, QStringLiteral("name-dialog-rename"));
    // Escape yields std::nullopt, which callers can tell apart from a string, even though the
    // field still holds "Bob".
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(asker.askName(QStringLiteral("Rename walk-up"), QStringLiteral("Name to call out:"), QStringLiteral("Bob"),
                          QStringLiteral("Rename")),
            std::nullopt);
}

}  // namespace
