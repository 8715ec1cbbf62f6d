// The library's model half over the real core and the stand-in service:
// signing in, adding folders of generated media, the scan and read pass, a
// search and an upload, with the progress line as the DJ sees it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "model/core_model.h"
#include "support/answering_alerts.h"
#include "support/app_testkit.h"
#include "support/standin_process.h"

namespace {

// Stops at the first file that cannot be copied and leaves the earlier copies in place.
// QFile::copy does not overwrite, so a name that is already in the target folder counts as a
// failure.
bool copyFixtures(const QString& group, const QStringList& names, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  for (const QString& name : names) {
    if (!QFile::copy(apptest::StandinProcess::fixture(group, name), to + QLatin1Char('/') + name)) return false;
  }
  return true;
}

TEST(LibraryOverTheCore, ScanReadSearchAndUpload) {
  // The steps build on one another over a single model: the search needs the finished read pass
  // and the upload needs the sign-in. The waits are therefore assertions that end the test, as
  // later checks would mean nothing without them.
  QTemporaryDir tmp;
  const QString upper = tmp.path() + QStringLiteral("/Songs");
  // The folder's name plays no part in the counts: its two files are added to the four in the
  // other folder, and all six are expected as music.
  const QString lower = tmp.path() + QStringLiteral("/Karaoke Night");
  ASSERT_TRUE(copyFixtures(QStringLiteral("audio"),
                           {QStringLiteral("cbr_info.mp3"), QStringLiteral("vbr_xing.mp3"),
                            QStringLiteral("lame_tags.mp3"), QStringLiteral("id3v2_latin1.mp3")},
                           upper));
  ASSERT_TRUE(copyFixtures(QStringLiteral("audio"), {QStringLiteral("eyed3_v24.mp3"), QStringLiteral("mpeg2.mp3")},
                           lower));

  apptest::StandinProcess standin;
  ASSERT_TRUE(standin.running());
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.pointCore(20);

  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
                  tmp.path());
  AnsweringAlerts alerts;
  model.setAlerts(&alerts);
  ASSERT_EQ(model.start(), 1);
  // Only the passes and uploads this test starts.
  model.setSetting(QStringLiteral("auto_update"), QStringLiteral("0"));
  model.setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));

  // Stays empty until the answer arrives, which keeps "no answer yet" apart from "refused".
  std::optional<OkResult> signedIn;
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false, nullptr,
              [&](const OkResult& r) { signedIn = r; });
  // The login call returns before its answer is delivered, so the model must already show that it
  // is signing in.
  EXPECT_TRUE(model.signingIn());
  ASSERT_TRUE(apptest::waitFor([&] { return signedIn.has_value(); }, 15000));
  ASSERT_TRUE(signedIn->ok) << signedIn->message.toStdString();
  EXPECT_FALSE(model.signingIn());
  // The sign-in answer alone is not enough to go on: the state must also report the connection,
  // and that can follow later.
  ASSERT_TRUE(apptest::waitFor([&] { return model.state().signedIn && model.state().connected; }, 10000));

  QStringList lines;
  // Connected only after signing in, so the list starts empty for the scan. The pattern below is
  // anchored at both ends and would fail on any line it does not expect.
  QObject::connect(&model, &CoreModel::progressTextChanged, [&] { lines.append(model.progressText()); });

  // Folders chosen while the settings window is open are scanned when it
  // closes.
  model.settingsOpened();
  // The third folder is there to be refused: two folders are kept, and one message names the third
  // with its reason.
  alerts.folders = {upper, lower, QStringLiteral("/usr/share")};
  model.addFolders();
  EXPECT_EQ(model.folders(), (QStringList{upper, lower}));
  ASSERT_EQ(alerts.messages.size(), 1);
  EXPECT_EQ(alerts.messages[0].informative, QStringLiteral("/usr/share\nThat's a system folder, not music."));
  model.settingsClosed();
  // Busy at once, before an event from the core has been waited for.
  EXPECT_TRUE(model.busy());

  ASSERT_TRUE(apptest::waitFor([&] { return model.progressText() == QLatin1String("Your library is up to date."); },
                               30000))
      << lines.join(QLatin1String(" | ")).toStdString();
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.progress());
  const QString all = lines.join(QLatin1Char('\n'));
  // How many counting lines appear depends on timing, so those groups may repeat or be absent. The
  // opening line, the found line and the closing line must each appear once, in this order. A line
  // such as "Reading songs: 4 to go, about 2 s (you can keep working)" fits the reading group.
  static const QRegularExpression order(QStringLiteral(u"^Looking for songs…\n"
                                                       u"(Looking for songs… [0-9]+ so far\n)*"
                                                       u"Found 6 songs\\.\n"
                                                       u"(Reading songs: [0-9]+ to go(, about [0-9a-z ]+)? "
                                                       u"\\(you can keep working\\)\n)*"
                                                       u"Your library is up to date\\.$"));
  EXPECT_TRUE(order.match(all).hasMatch()) << all.toStdString();
  EXPECT_EQ(model.library().total, 6);
  EXPECT_EQ(model.library().music, 6);
  EXPECT_EQ(model.library().pending, 0);
  EXPECT_EQ(model.openHelp(), 1);  // the first library with songs

  // A search finds the tagged song.
  model.setSearchText(QStringLiteral("lame title"));
  model.runSearch();
  // The search is answered later; no slow call left in flight means that its results are in.
  ASSERT_TRUE(apptest::waitFor([&] { return model.slowCallsInFlight() == 0; }, 10000));
  ASSERT_EQ(model.searchResults().size(), 1);
  EXPECT_EQ(model.searchResults()[0].path, upper + QStringLiteral("/lame_tags.mp3"));
  EXPECT_EQ(model.searchCount(), QStringLiteral("1 songs. Drag one into your DJ software."));

  // An upload reaches the stand-in, and its result is the last line.
  lines.clear();
  standin.clearRecords();
  model.uploadNow();
  // Without this check a refused upload would pass the wait below at once, since the model would
  // never have been busy.
  ASSERT_TRUE(model.busy());
  ASSERT_TRUE(apptest::waitFor([&] { return !model.busy(); }, 30000)) << lines.join(QLatin1String(" | ")).toStdString();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), QStringLiteral(u"Checking with the server…"));
  // Only the start is compared, because the rest of the line is the service's own answer.
  EXPECT_TRUE(lines.last().startsWith(QLatin1String("6 songs uploaded. "))) << lines.last().toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral(u"Uploading your song list…"))) << lines.join(QLatin1String(" | ")).toStdString();
  model.shutdown();

  bool uploaded = false;
  for (const apptest::StandinRecord& r : standin.records()) {
    // Other requests may be on record as well, so it is enough that one matches. The path is
    // compared by its start, which leaves room for a query after it, and an empty body does not
    // count as an upload.
    if (r.method == QLatin1String("POST") && r.path.startsWith(QLatin1String("/dj/ruz9upload.php")) &&
        !r.body.isEmpty()) {
      uploaded = true;
    }
  }
  EXPECT_TRUE(uploaded);
}

// Folders whose names differ only in letter case are two folders on this
// system, and the model keeps both. The core's song list still folds letter
// case in its paths, so the second folder's pass takes the first's songs
// away: held back until the core keeps them apart.
TEST(LibraryOverTheCore, DISABLED_FoldersDifferingInLetterCaseKeepTheirSongs) {
  // GoogleTest builds a test with the DISABLED_ prefix but skips it unless disabled tests are
  // asked for, so this code must still compile.
  QTemporaryDir tmp;
  const QString upper = tmp.path() + QStringLiteral("/Songs");
  const QString lower = tmp.path() + QStringLiteral("/songs");
  ASSERT_TRUE(copyFixtures(QStringLiteral("audio"), {QStringLiteral("cbr_info.mp3"), QStringLiteral("vbr_xing.mp3")},
                           upper));
  ASSERT_TRUE(copyFixtures(QStringLiteral("audio"), {QStringLiteral("mpeg2.mp3")}, lower));
  apptest::StandinProcess standin;
  ASSERT_TRUE(standin.running());
  standin.addAccount(QStringLiteral("dj"), QStringLiteral("pw"), QStringLiteral("mydj"));
  standin.pointCore(20);
  CoreModel model(ovcCoreApi(), {QStringLiteral("ovalis"), QStringLiteral("--data"), tmp.path() + QStringLiteral("/d")},
                  tmp.path());
  AnsweringAlerts alerts;
  model.setAlerts(&alerts);
  ASSERT_EQ(model.start(), 1);
  model.setSetting(QStringLiteral("auto_update"), QStringLiteral("0"));
  model.setSetting(QStringLiteral("auto_upload"), QStringLiteral("0"));
  std::optional<OkResult> signedIn;
  model.login(QStringLiteral("dj"), QStringLiteral("pw"), false, false, nullptr,
              [&](const OkResult& r) { signedIn = r; });
  ASSERT_TRUE(apptest::waitFor([&] { return signedIn.has_value() && model.state().connected; }, 15000));
  alerts.folders = {upper, lower};
  model.addFolders();
  ASSERT_EQ(model.folders().size(), 2);
  // Started directly, without the settings window that the test above goes through.
  ASSERT_TRUE(model.startScan());
  ASSERT_TRUE(apptest::waitFor([&] { return model.progressText() == QLatin1String("Your library is up to date."); },
                               30000));
  // Two songs from the first folder and one from the second; folding the paths together would give
  // a smaller total.
  EXPECT_EQ(model.library().total, 3);
  model.shutdown();
}

}  // namespace
