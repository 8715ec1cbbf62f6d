/*
 * Checks the licence window, which joins two files of a share folder into one read-only text: the
 * licence, three line feeds, then the third-party notices. Each file is trimmed and decoded on its
 * own, and one that cannot be read as UTF-8 text is replaced by a sentence naming it, while the
 * other still shows. The fixture tests write small files into a temporary folder. The last test
 * reads the real files from the build's share folder and compares them with their sources.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "support/screenshot.h"
#include "views/license_view.h"

namespace {

// Replaces the content of an existing file. The bytes are on disk when this returns, because the
// QFile closes as it goes out of scope. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be opened and an empty one both give an empty array, so callers have to rule
// that out before they rely on the content.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct LicenseFiles : ::testing::Test {
  QTemporaryDir share;
  QString dir() const { return share.path(); }
};

TEST_F(LicenseFiles, ShowsTheLicenceThreeLineFeedsAndTheNotices) {
  write(dir() + QStringLiteral("/License"), "\n  Terms of use \xc2\xa9 2026\n\n");
  write(dir() + QStringLiteral("/THIRD-PARTY-NOTICES"), "\tNotices: na\xc3\xafve\n");
  LicenseView view(dir());
  // Blank space at both ends of each file is dropped, while the separator is always the same,
  // however many line feeds the licence itself ends with.
  EXPECT_EQ(view.shownText(), QString::fromUtf8("Terms of use \xc2\xa9 2026\n\n\nNotices: na\xc3\xafve"));
  auto* text = view.findChild<QPlainTextEdit*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_GE(view.minimumWidth(), 700);
  EXPECT_GE(view.minimumHeight(), 400);
}

TEST_F(LicenseFiles, AMissingOrUnreadableFileIsNamedInItsPlace) {
  struct Case {
    const char* what;
    std::optional<QByteArray> license;
    std::optional<QByteArray> notices;
    QString expected;
  };
  const QString noLicense = QStringLiteral("(License is missing from this copy.)");
  const QString noNotices = QStringLiteral("(THIRD-PARTY-NOTICES is missing from this copy.)");
  // A missing entry means the file is not written at all. The byte 0xfc cannot occur in UTF-8, and
  // 0xe2 opens a three-byte character of which only two bytes are there. In both cases the whole
  // file counts as missing and no damaged text is shown.
  const QList<Case> cases = {
      {"licence missing", std::nullopt, QByteArray("Notices"), noLicense + QStringLiteral("\n\n\nNotices")},
      {"notices missing", QByteArray("Licence"), std::nullopt, QStringLiteral("Licence\n\n\n") + noNotices},
      {"both missing", std::nullopt, std::nullopt, noLicense + QStringLiteral("\n\n\n") + noNotices},
      // Latin-1 bytes and a cut-off sequence are not UTF-8.
      {"licence in Latin-1", QByteArray("Lizenz f\xfcr alle"), QByteArray("Notices"),
       noLicense + QStringLiteral("\n\n\nNotices")},
      {"notices cut mid-character", QByteArray("Licence"), QByteArray("Notices \xe2\x82"),
       QStringLiteral("Licence\n\n\n") + noNotices},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that files written for an earlier case cannot fill in for a
    // missing one.
    QTemporaryDir folder;
    if (c.license) write(folder.path() + QStringLiteral("/License"), *c.license);
    if (c.notices) write(folder.path() + QStringLiteral("/THIRD-PARTY-NOTICES"), *c.notices);
    LicenseView view(folder.path());
    EXPECT_EQ(view.shownText(), c.expected) << c.what;
    // True for the first case only, so one picture is taken.
    if (!c.license && c.notices) apptest::screenshot(view, QStringLiteral("license-missing"), QSize(760, 600));
  }
}

TEST_F(LicenseFiles, AFolderInPlaceOfTheFileCountsAsMissing) {
  // The path exists but cannot be read as a file, so testing for existence would not be enough.
  ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("License")));
  EXPECT_EQ(LicenseView::text(dir(), QStringLiteral("License")),
            QStringLiteral("(License is missing from this copy.)"));
}

TEST_F(LicenseFiles, ReadsTheFilesAgainWhenShown) {
  write(dir() + QStringLiteral("/License"), "First");
  write(dir() + QStringLiteral("/THIRD-PARTY-NOTICES"), "Notices");
  LicenseView view(dir());
  // Changed after the view was built, so only a second read on showing can bring up "Second".
  write(dir() + QStringLiteral("/License"), "Second");
  view.show();
  EXPECT_TRUE(view.shownText().startsWith(QStringLiteral("Second\n\n\n")));
}

// The files the build puts beside the program.
TEST(LicenseResources, TheBuildWritesTheLicenceAndTheNoticesOfEveryLinkedLibrary) {
  const QString share = QStringLiteral(OVALIS_BIN_DIR "/../share/ovalis");
  const QByteArray license = readAll(share + QStringLiteral("/License"));
  const QByteArray gpl = readAll(QStringLiteral(OVC_TESTS_SOURCE_DIR "/../LICENSE"));
  // Needed for the last licence check below: every byte array ends with an empty one, so an
  // unreadable source would pass there.
  ASSERT_FALSE(gpl.isEmpty());
  EXPECT_TRUE(gpl.contains("GNU GENERAL PUBLIC LICENSE") && gpl.contains("Version 3, 29 June 2007"));
  EXPECT_TRUE(license.contains("either version 3 of the License, or (at your option)\nany later version."));
  // The full licence text must close the file byte for byte, its final line feed included.
  EXPECT_TRUE(license.endsWith(gpl));

  const QString notices = LicenseView::text(share, QStringLiteral("THIRD-PARTY-NOTICES"));
  // Stops here if the notices are missing, since otherwise each package below would be reported as
  // well.
  ASSERT_FALSE(notices.endsWith(QStringLiteral("is missing from this copy.)")));
  // One package of each library the program and the core are built on,
  // linked or loaded by name (curl, the sound module's Qt Multimedia and the
  // sound server's client, libarchive).
  for (const char* pkg : {"libqt6core6", "libqt6widgets6", "libsqlite3-0", "zlib1g", "libcurl4", "libssl3",
                          "libwebp7", "libpng16-16", "libsecret-1-0", "libglib2.0-0", "libc6", "libstdc++6",
                          "libqt6multimedia6", "libpulse0", "libarchive13"}) {
    EXPECT_TRUE(notices.contains(QLatin1String(pkg))) << pkg;
  }
  // Each package's text is the one Debian ships.
  const QByteArray sqlite = readAll(QStringLiteral("/usr/share/doc/libsqlite3-0/copyright")).trimmed();
  // Requires the package's documentation on the machine running the test. An empty text would be
  // found in any notices and prove nothing.
  ASSERT_FALSE(sqlite.isEmpty());
  EXPECT_TRUE(notices.contains(QString::fromUtf8(sqlite)));

  LicenseView view(share);
  apptest::screenshot(view, QStringLiteral("license"), QSize(760, 600));
}

}  // namespace
