// Pictures of every main state as the DJ sees them under the desktop's own
// theme: a dark one given by the qt6ct platform theme (its "darker" colour
// scheme) and the plain light one. Each theme runs in a program of its own,
// since a platform theme is chosen when the application starts; the pictures
// go to build/test/screenshots/dark and .../light. The checks are the ones a
// picture fails at: every enabled text and icon stands out from what is
// behind it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include "support/app_testkit.h"
#include "support/tab_testkit.h"
#include "support/view_testkit.h"
#include "views/header.h"
#include "views/help_view.h"
#include "views/main_view.h"
#include "views/mini_badge.h"
#include "views/name_dialog.h"
#include "views/requests_view.h"
#include "views/settings_view.h"
#include "views/sign_in_view.h"
#include "views/status_picker.h"
#include "views/text_style.h"
#include "views/view_style.h"
#include "views/web_link.h"
#include "views/window_mode_menu.h"

namespace {

using tabtest::request;
using tabtest::rotation;
using tabtest::singer;

constexpr char kThemeVariable[] = "OVALIS_THEME_PICTURES";

using TextStyle::contrast;

// The contrast of the strongest ink inside `box` against the colour most of
// the box has, counted in shades so a style's gradient counts as one colour:
// text or a symbol drawn there shows at least one fully inked pixel.
double inkContrast(const QImage& picture, const QRect& box) {
  QHash<int, int> counts;
  QHash<int, QRgb> sample;
  const QRect inside = box.intersected(picture.rect());
  auto shade = [](QRgb c) { return (qRed(c) / 24) << 16 | (qGreen(c) / 24) << 8 | (qBlue(c) / 24); };
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb c = picture.pixel(x, y);
      ++counts[shade(c)];
      sample.insert(shade(c), c);
    }
  int back = 0, most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), back = it.key();
  double best = 1;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = std::max(best, contrast(QColor(sample.value(back)), QColor(picture.pixel(x, y))));
  return best;
}

// Every enabled label with text, button, choice, link and step number inside
// `w` that is shown in its picture; what does not stand out by 3:1 (the
// measure for large text and for controls) is named. Buttons are measured
// inside their frame.
QStringList unreadable(QWidget& w, const QImage& picture) {
  QStringList out;
  const qreal dpr = picture.devicePixelRatio();
  auto check = [&](QWidget* c, const QString& what, int inset) {
    if (!c->isVisibleTo(&w) || !c->isEnabled() || c->width() < 4 || c->height() < 4) return;
    const QRect r = QRect(c->mapTo(&w, QPoint(0, 0)) * dpr, c->size() * dpr).adjusted(inset, inset, -inset, -inset);
    if (!QRect(QPoint(0, 0), picture.size()).contains(r.center())) return;
    const double ratio = inkContrast(picture, r);
    if (ratio < 3.0)
      out << QStringLiteral("%1 (%2:1 at %3,%4 %5x%6)")
                 .arg(what)
                 .arg(ratio, 0, 'f', 2)
                 .arg(r.x())
                 .arg(r.y())
                 .arg(r.width())
                 .arg(r.height());
  };
  for (QLabel* l : w.findChildren<QLabel*>()) {
    if (l->text().trimmed().isEmpty()) continue;
    check(l, QStringLiteral("label \"%1\"").arg(l->text().left(40)), 0);
  }
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
    if (b->text().isEmpty() && b->icon().isNull()) continue;
    check(b, QStringLiteral("button \"%1\"").arg(b->text().isEmpty() ? b->objectName() : b->text()), 3);
  }
  for (QComboBox* b : w.findChildren<QComboBox*>()) check(b, QStringLiteral("choice \"%1\"").arg(b->currentText()), 3);
  for (WebLink* l : w.findChildren<WebLink*>()) check(l, QStringLiteral("link \"%1\"").arg(l->accessibleName()), 0);
  for (QWidget* n : w.findChildren<QWidget*>(QStringLiteral("stepBadge")))
    check(n, QStringLiteral("step number %1").arg(n->accessibleName()), 5);
  return out;
}

struct Pictures : viewtest::ModelFixture {
  QString folder;
  QStringList saved;

  // Saves the picture of w and checks what it shows.
  void save(QWidget& w, const QString& name) {
    apptest::spin(40);
    const QImage picture = w.grab().toImage();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
    saved << path;
    for (const QString& fault : unreadable(w, picture)) ADD_FAILURE() << name.toStdString() << ": " << fault.toStdString();
  }

  std::unique_ptr<MainView> mainView(int width = 460, int height = 720) {
    auto view = std::make_unique<MainView>(*model, false);
    view->setAutoFillBackground(true);
    view->resize(width, height);
    view->show();
    apptest::spin(40);
    return view;
  }
};

QList<RequestItem> guestsRequests() {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  RequestItem ann = request(1, QStringLiteral("song"), QStringLiteral("Ann Lee"), QStringLiteral("Dancing Queen"),
                            QStringLiteral("ABBA"));
  ann.time = now - 30;
  ann.key = 2;
  ann.message = QStringLiteral("For my sister's birthday, she's at the front table!");
  RequestItem yuki = request(2, QStringLiteral("song"), QStringLiteral("Yuki"), QStringLiteral("\u5915\u713c\u3051"),
                             QStringLiteral("\u5c0f\u7530\u548c\u6b63"));
  yuki.time = now - 200;
  RequestItem bo = request(3, QStringLiteral("message"), QStringLiteral("Bo"));
  bo.time = now - 600;
  bo.message = QStringLiteral("Louder please");
  RequestItem min = request(4, QStringLiteral("song"), QStringLiteral("Min-jun"), QStringLiteral("\uc0ac\ub791\ud574\uc694"),
                            QStringLiteral("\u6708\u4eae\u4ee3\u8868\u6211\u7684\u5fc3"));
  min.time = now - 4000;
  RequestItem service = request(5, QStringLiteral("server"), QString());
  service.time = now - 90000;
  service.message = QStringLiteral("Your subscription renews tomorrow.");
  return {ann, yuki, bo, min, service};
}

void drawEveryState(Pictures& p) {
  // Sign-in, with the reason for signing in again and a failed attempt.
  p.fake.stateJson = R"({"signed_in":false,"problem":"signin_failed","problem_message":"Expired"})";
  p.fake.onLogin = [](const std::string&, const std::string&, int, int) {
    return std::string(R"({"ok":false,"message":"Wrong user name or password"})");
  };
  ASSERT_EQ(p.model->start(), 1);
  {
    SignInView view(*p.model);
    view.setAutoFillBackground(true);
    view.resize(460, 720);
    view.show();
    apptest::spin(40);
    p.save(view, QStringLiteral("sign-in"));
    view.findChild<QLineEdit*>(QStringLiteral("user"))->setText(QStringLiteral("dj.nova"));
    view.findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("guess"));
    view.signIn();
    ASSERT_TRUE(apptest::waitFor([&] { return !view.busy(); }));
    p.save(view, QStringLiteral("sign-in-failed"));
  }
  ASSERT_TRUE(apptest::waitFor([&] { return p.model->slowCallsInFlight() == 0; }));

  p.signedIn();
  p.withLibrary(0);
  {
    auto view = p.mainView();
    ASSERT_TRUE(view->showsGetStarted());
    p.save(*view, QStringLiteral("get-started"));
    p.model->setFolders({QStringLiteral("/home/dj/Music"), QStringLiteral("/media/dj/Karaoke Drive")});
    p.save(*view, QStringLiteral("get-started-folders"));
  }

  // Requests: a selected row, unseen ones pulsing on the tab, guests' titles
  // in Japanese, Korean and Chinese.
  p.withLibrary(12400);
  p.model->setQueueOn(true);
  p.model->setQueue(rotation(std::nullopt, {singer(7, QStringLiteral("Dee"), 0, QStringLiteral("Toxic"))}));
  p.model->setRequests(guestsRequests());
  p.model->setTab(CoreModel::Tab::requests);
  p.model->setSelectedRequest(2);
  p.model->setStatusText(QStringLiteral("Message sent to Zoe."));
  {
    auto view = p.mainView();
    p.save(*view, QStringLiteral("requests-selected"));
    auto* requests = qobject_cast<RequestsView*>(view->shownTabView());
    ASSERT_NE(requests, nullptr);
    QMenu rowMenu;
    requests->fillMenu(rowMenu, p.model->requests().value(1));
    rowMenu.adjustSize();
    p.save(rowMenu, QStringLiteral("request-menu"));
    p.model->setUnseen(true);
    p.model->setPulseOn(true);
    apptest::spin(900);
    p.save(*view, QStringLiteral("requests-unseen"));
    p.model->setUnseen(false);

    // The offline banner and the connection line.
    AppState s = p.model->state();
    s.connected = false;
    s.connError = QStringLiteral("Couldn't reach the server.");
    s.offlineSince = QDateTime::currentSecsSinceEpoch() - 300;
    p.model->setState(s);
    p.save(*view, QStringLiteral("offline"));
    s.connected = true;
    s.connError.clear();
    s.offlineSince = 0;
    p.model->setState(s);

    // The update banner.
    UpdateState u;
    u.ready = true;
    u.version = 1204;
    u.display = QStringLiteral("1.2.4");
    u.notes = {QStringLiteral("Requests from the same guest are grouped.")};
    u.page = QStringLiteral("https://ovalis.example/news/1.2.4");
    p.model->setUpdate(u);
    p.save(*view, QStringLiteral("update"));
    p.model->setUpdate(UpdateState{});

    // Scanning, with the progress in the status line.
    s.indexing = true;
    p.model->setState(s);
    p.model->setBusy(true);
    p.model->setProgressText(QStringLiteral("Reading songs: 1,204 of 3,010"));
    p.model->setProgress(0.4);
    p.save(*view, QStringLiteral("scanning"));
    s.indexing = false;
    p.model->setState(s);
    p.model->setBusy(false);
    p.model->setProgress(std::nullopt);
    p.model->setProgressText(QString());

    // The rotation: a singer on stage, three waiting, one selected.
    QueueItem ann = singer(1, QStringLiteral("Ann"), 11, QStringLiteral("Believe"), QStringLiteral("Cher"));
    ann.len = 185;
    ann.message = QStringLiteral("It's my birthday");
    QueueItem walkUp = singer(2, QStringLiteral("Walk-Up"), 0, QStringLiteral("Toxic"));
    walkUp.key = -1;
    QueueItem bo = singer(5, QStringLiteral("Bo"), 12, QStringLiteral("Africa"), QStringLiteral("Toto"));
    bo.len = 295;
    QueueItem now = singer(9, QStringLiteral("Dee Dee"), 19, QStringLiteral("Walking on Sunshine"),
                           QStringLiteral("Katrina and the Waves"));
    p.model->setQueue(rotation(now, {ann, walkUp, bo}));
    p.model->setTab(CoreModel::Tab::queue);
    p.model->setSelectedSinger(2);
    p.save(*view, QStringLiteral("queue"));

    // Search results, one selected.
    p.model->setTab(CoreModel::Tab::search);
    QList<SongItem> results;
    const qint64 kinds[] = {1, 3, 5, 4, 2};
    for (int i = 0; i < 5; ++i) {
      SongItem song;
      song.id = i + 1;
      song.artist = QStringLiteral("Artist");
      song.title = QStringLiteral("Song %1").arg(i + 1);
      song.ftype = kinds[i];
      song.len = 60 * i + 5;
      if (kinds[i] == 3 || kinds[i] == 4) song.discid = QStringLiteral("SC80%1-0%2").arg(i).arg(i + 2);
      results << song;
    }
    p.model->setSearchText(QStringLiteral("song"));
    p.model->setSearchResults(results);
    p.model->setSearchCount(QStringLiteral("5 songs. Drag one into your DJ software."));
    apptest::spin(40);
    auto* list = view->shownTabView()->findChild<ListTable*>();
    ASSERT_NE(list, nullptr);
    tabtest::clickRow(list, 3);
    p.save(*view, QStringLiteral("search"));

    // The menus that drop down from the header.
    QMenu modes;
    WindowModeMenu::addTo(modes, *p.model);
    modes.adjustSize();
    p.save(modes, QStringLiteral("window-modes"));
    StatusPicker* picker = view->header()->picker();
    picker->combo()->showPopup();
    apptest::spin(40);
    if (QWidget* popup = picker->combo()->view()->window(); popup && popup->isVisible()) {
      p.save(*popup, QStringLiteral("status-picker"));
      picker->combo()->hidePopup();
    }
  }

  // The name asked for a walk-up singer.
  {
    NameDialog ask(QStringLiteral("Who's singing?"), QStringLiteral("The name shows in the Karaoke Queue."),
                   QStringLiteral("Walk-Up"), QStringLiteral("Add to Queue"));
    ask.show();
    p.save(ask, QStringLiteral("name-dialog"));
  }

  // The mini badge and its drop-down.
  {
    BadgeView badge;
    badge.setModel(p.model.get());
    p.model->setUnseen(true);
    badge.resize(badge.sizeHint());
    badge.show();
    apptest::spin(40);
    p.save(badge, QStringLiteral("mini-badge"));
    p.model->setUnseen(false);
    p.model->setTab(CoreModel::Tab::requests);
    BadgePopover popover(*p.model);
    popover.show();
    p.save(popover, QStringLiteral("mini-badge-drop-down"));
    popover.hide();
  }

  // Every settings pane.
  p.fake.formatsJson =
      R"([{"key":"mp3","label":"MP3","group":"Music","on":true},)"
      R"({"key":"flac","label":"FLAC","group":"Music","on":false},)"
      R"({"key":"cdg","label":"MP3+G","group":"Karaoke","on":true},)"
      R"({"key":"mp4","label":"MP4","group":"Video","on":false}])";
  p.fake.libraryJson =
      R"({"total":12400,"readable":12345,"unreadable":12,"pending":43,"music":10000,"karaoke":2300,"video":45})";
  {
    SettingsView settings(*p.model);
    settings.setAutoFillBackground(true);
    settings.show();
    apptest::spin(40);
    static const char* const panes[] = {"library", "requests", "alerts", "updates", "account", "troubleshooting"};
    ASSERT_EQ(settings.tabs()->count(), 6);
    for (int i = 0; i < 6; ++i) {
      settings.tabs()->setCurrentIndex(i);
      p.save(settings, QStringLiteral("settings-") + QLatin1String(panes[i]));
    }
  }

  // Help, on a short section and on a long one.
  {
    HelpView help;
    help.setAutoFillBackground(true);
    help.resize(760, 520);
    help.show();
    p.save(help, QStringLiteral("help"));
    help.setSection(HelpView::sections().last().title);
    p.save(help, QStringLiteral("help-last-section"));
  }
}

// Runs this test again in a program of its own, with the desktop theme the
// environment gives; its output shows on failure.
void runThemed(const QString& theme, const QProcessEnvironment& env) {
  QProcess child;
  QProcessEnvironment e = env;
  e.insert(QString::fromLatin1(kThemeVariable), theme);
  child.setProcessEnvironment(e);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
  ASSERT_TRUE(child.waitForFinished(240000)) << "the themed run did not end";
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

// The run inside the themed program: the palette it was given, then every
// state's pictures.
void drawThemed(bool wantDark) {
  Pictures p;
  p.folder = QDir::cleanPath(QStringLiteral(OVALIS_BIN_DIR "/../screenshots/") +
                             (wantDark ? QStringLiteral("dark") : QStringLiteral("light")));
  QDir(p.folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(p.folder));
  ASSERT_EQ(ViewStyle::isDark(QApplication::palette()), wantDark)
      << "the window colour is " << QApplication::palette().color(QPalette::Window).name().toStdString();
  drawEveryState(p);
  EXPECT_GE(p.saved.size(), 20) << "pictures in " << p.folder.toStdString();
}

TEST(ThemeScreens, EveryMainStateInTheDesktopsDarkTheme) {
  if (qEnvironmentVariableIsSet(kThemeVariable)) return drawThemed(true);
  const QString scheme = QStringLiteral("/usr/share/qt6ct/colors/darker.conf");
  ASSERT_TRUE(QFile::exists(scheme)) << "qt6ct is not installed (scripts/install-deps.sh)";
  QTemporaryDir config;
  ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("qt6ct"))));
  QFile conf(config.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  // The scheme as a DJ picks it in qt6ct, with qt6ct's own larger font.
  conf.write("[Appearance]\ncolor_scheme_path=" + scheme.toUtf8() +
             "\ncustom_palette=true\nstyle=Fusion\nstandard_dialogs=default\n");
  conf.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  runThemed(QStringLiteral("dark"), env);
}

TEST(ThemeScreens, EveryMainStateInTheLightTheme) {
  if (qEnvironmentVariableIsSet(kThemeVariable)) return drawThemed(false);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
  runThemed(QStringLiteral("light"), env);
}

}  // namespace
