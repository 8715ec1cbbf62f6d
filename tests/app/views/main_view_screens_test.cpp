// Screenshots of the main window's states, in a light and a dark palette,
// saved under build/screenshots for a person to look at. The checks here are
// the ones a picture can fail at: nothing cut off, text readable.
#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QApplication>
#include <QPushButton>
#include <QStyle>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/main_view.h"
#include "views/problem_banner.h"
#include "views/status_area.h"
#include "views/tab_bar.h"
#include "views/update_banner.h"
#include "views/guest_picture.h"
#include "views/header.h"
#include "views/reply_bar.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Roles that are not set here keep the values of a default QPalette.
QPalette darkPalette() {
  QPalette p;
  const QColor window(40, 40, 42), base(30, 30, 32), text(235, 235, 235);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(58, 58, 60));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(10, 132, 255));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  // setColor without a group writes the active, inactive and disabled groups alike, so the greys
  // for disabled text have to come after the general calls; set earlier, they would be overwritten
  // by the near-white text.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  return p;
}

struct Screens : ::testing::Test, viewtest::ModelFixture {
  // Grabs the view in the light palette and then in the dark one, as main-NAME.png and
  // main-NAME-dark.png, and ends on the standard palette so that the next step starts from light.
  // A failed write returns from here only; the test that called goes on.
  void save(MainView& view, const QString& name) {
    for (bool dark : {false, true}) {
      view.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
      apptest::spin(30);
      const QString file = viewtest::screenshotsDir() + QLatin1Char('/') + QStringLiteral("main-") + name +
                           (dark ? QStringLiteral("-dark") : QString()) + QStringLiteral(".png");
      ASSERT_TRUE(view.grab().save(file)) << file.toStdString();
    }
    view.setPalette(QApplication::style()->standardPalette());
  }

  // Shows an ordinary window (false: not the menu bar one) on whatever the model holds by then, so
  // a test that wants a state in its first picture sets the model before it calls this.
  std::unique_ptr<MainView> open(int width = 460, int height = 420) {
    auto view = std::make_unique<MainView>(*model, false);
    view->setAutoFillBackground(true);
    view->resize(width, height);
    view->show();
    apptest::spin(30);
    return view;
  }

  // Replaces the requests with n bare ones, ids 1 to n. The queue gets two waiting singers
  // whatever n is, and nobody on stage.
  void withRequests(int n) {
    QList<RequestItem> list;
    for (int i = 0; i < n; ++i) {
      RequestItem r;
      r.id = i + 1;
      list << r;
    }
    model->setRequests(list);
    QueueState q;
    q.waiting = {QueueItem{}, QueueItem{}};
    model->setQueue(q);
  }
};

TEST_F(Screens, SignedInWithRequests) {
  signedIn();
  withLibrary(2400);
  withRequests(12);
  model->setUnseen(true);
  model->setPulseOn(true);
  model->setTab(CoreModel::Tab::search);
  model->setStatusText(QStringLiteral("Message sent to Zoe."));
  auto view = open();
  // One fade of the requests tab's fill takes 0.8 s, so this wait outlasts a fade that starts with
  // the window.
  apptest::spin(900);
  save(*view, QStringLiteral("requests"));
  EXPECT_EQ(view->tabBar()->strip(), 0);
  // Narrow: the short strip and the account icon alone.
  view->resize(300, 420);
  apptest::spin(30);
  save(*view, QStringLiteral("requests-narrow"));
  EXPECT_EQ(view->tabBar()->strip(), 1);
  // With a desktop icon theme, where the machine has one.
  if (QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists()) {
    // The theme name is global to the application, so it is kept and put back for the tests that
    // follow. That also happens when a picture cannot be written, because a failure in save does
    // not end this test.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    view->setPalette(darkPalette());  // redraws the icons
    save(*view, QStringLiteral("requests-narrow-themed"));
    QIcon::setThemeName(theme);
  }
}

TEST_F(Screens, OfflineBanner) {
  signedIn(QStringLiteral("dj.nova"), false);
  // setState takes a complete AppState, so the change is made on a copy of the current one; a
  // state built from nothing would lose the sign-in made above.
  AppState s = model->state();
  s.connError = QStringLiteral("Couldn't reach the server.");
  s.offlineSince = 1773522300;
  model->setState(s);
  withLibrary(2400);
  auto view = open();
  save(*view, QStringLiteral("offline"));
  EXPECT_EQ(view->problemBanner()->kind(), ProblemBanner::Kind::connection);
  EXPECT_FALSE(view->statusArea()->connectionLabel()->text().isEmpty());
}

TEST_F(Screens, TakenOverBanner) {
  signedIn();
  AppState s = model->state();
  s.problem = QStringLiteral("taken_over");
  s.problemMessage = QStringLiteral("Your account was signed in on DJ-LAPTOP at 21:40.");
  model->setState(s);
  withLibrary(2400);
  auto view = open();
  save(*view, QStringLiteral("taken-over"));
  // The banner's text wraps instead of being cut.
  auto* banner = view->problemBanner();
  // A widget without height-for-width can answer -1, and any height would then pass the checks
  // below.
  ASSERT_TRUE(banner->hasHeightForWidth());
  EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()));
  view->resize(320, 420);
  apptest::spin(30);
  EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()));
  save(*view, QStringLiteral("taken-over-narrow"));
}

TEST_F(Screens, ScanInProgress) {
  signedIn();
  AppState s = model->state();
  // Indexing keeps an empty library from showing the Get Started page, which would take the place
  // of the tabs.
  s.indexing = true;
  model->setState(s);
  withLibrary(0);
  model->setBusy(true);
  model->setProgressText(QStringLiteral("Reading songs: 1,204 of 3,010 (Karaoke Classics Vol. 12 - Disc 3)"));
  // The pause button shows only while a scan has a measured progress, so the check below needs
  // this value.
  model->setProgress(0.4);
  auto view = open();
  save(*view, QStringLiteral("scan"));
  EXPECT_TRUE(view->statusArea()->pauseButton()->isVisible());
  // Without a value the progress bar gives way to the spinner.
  model->setProgress(std::nullopt);
  model->setProgressText(QStringLiteral("Scanning folders…"));
  save(*view, QStringLiteral("scan-spinner"));
}

TEST_F(Screens, MenuBarWindowNamesTheProduct) {
  signedIn(QStringLiteral("dj.nova"));
  withLibrary(2400);
  // Built by hand because open makes the ordinary window, whose header has no product name.
  auto view = std::make_unique<MainView>(*model, true);
  view->setAutoFillBackground(true);
  view->resize(460, 300);
  view->show();
  apptest::spin(30);
  save(*view, QStringLiteral("menubar"));
  ASSERT_NE(view->header()->productName(), nullptr);
  // A width equal to the size hint means the name is neither cut nor stretched.
  EXPECT_EQ(view->header()->productName()->width(), view->header()->productName()->sizeHint().width());
}

// Guest pictures and the reply bar, as the tabs will place them.
TEST_F(Screens, GuestPicturesAndReplyBar) {
  QImage photo(64, 48, QImage::Format_RGB32);
  // The factors keep the gradient within a channel's 0 to 255: the last pixel, x 63 and y 47, has
  // red 229 and green 174.
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixelColor(x, y, QColor(40 + x * 3, 80 + y * 2, 160));
  const QString path = tmp.filePath(QStringLiteral("guest.png"));
  ASSERT_TRUE(photo.save(path));

  QWidget sheet;
  sheet.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&sheet);
  auto* row = new QHBoxLayout;
  for (const char* name : {"Zoe", "Mary Jane Watson", "Walk-Up", "", "\u00e9lodie", "abc", "DJ Nova", "x y"})
    row->addWidget(new GuestPicture(QString(), QString::fromUtf8(name), 36, &sheet));
  // The file on disk has no ?v=3 in its name, so the photo can appear in the picture only if that
  // suffix is dropped before the file is opened.
  row->addWidget(new GuestPicture(path + QStringLiteral("?v=3"), QStringLiteral("Photo Guest"), 36, &sheet));
  row->addWidget(new GuestPicture(QString(), QStringLiteral("Small"), 24, &sheet));
  row->addStretch(1);
  column->addLayout(row);
  // The three reply bars differ in state: no target, a target with an empty field, and a target
  // with typed text.
  auto* idle = new ReplyBar(*model, &sheet);
  column->addWidget(idle);
  auto* ready = new ReplyBar(*model, &sheet);
  RequestItem r;
  r.name = QStringLiteral("Zoe");
  r.guestId = QStringLiteral("p-1");
  r.kind = QStringLiteral("song");
  ready->setTarget(ReplyBar::forRequest(r));
  column->addWidget(ready);
  auto* typed = new ReplyBar(*model, &sheet);
  typed->setTarget(ReplyBar::forRequest(r));
  typed->field()->setText(QStringLiteral("You're up after the next song!"));
  column->addWidget(typed);
  sheet.resize(460, 200);
  sheet.show();
  apptest::spin(30);
  // The same two palettes as in save, which takes a MainView only. A failed write here does end
  // the test.
  for (bool dark : {false, true}) {
    sheet.setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    apptest::spin(30);
    ASSERT_TRUE(sheet.grab().save(viewtest::screenshotsDir() + QStringLiteral("/pieces") +
                                  (dark ? QStringLiteral("-dark") : QString()) + QStringLiteral(".png")));
  }
}

TEST_F(Screens, EmptyLibraryGetsStarted) {
  signedIn();
  // Nothing is indexing and the model is not busy, so zero songs is enough to bring up the page.
  withLibrary(0);
  auto view = open(460, 560);
  save(*view, QStringLiteral("get-started"));
  EXPECT_TRUE(view->showsGetStarted());
}

TEST_F(Screens, UpdateReady) {
  signedIn();
  withLibrary(2400);
  UpdateState u;
  u.ready = true;
  u.version = 1204;
  u.display = QStringLiteral("1.2.4");
  u.notes = {QStringLiteral("Requests from the same guest are grouped."),
             QStringLiteral("The chime plays on the chosen output even when it is not the default one.")};
  u.page = QStringLiteral("https://ovalis.example/news/1.2.4");
  model->setUpdate(u);
  auto view = open();
  save(*view, QStringLiteral("update"));
  auto* banner = view->findChild<UpdateBanner*>();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()));
}

}  // namespace
