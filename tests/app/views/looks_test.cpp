// How the views look, measured: scroll bars only where there is something to
// scroll, row symbols readable on the selection, nothing drawn under the
// status line, both texts of the connection row readable side by side, and
// texts that fit when the desktop's font is larger.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QHelpEvent>
#include <QToolTip>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/app_testkit.h"
#include "support/tab_testkit.h"
#include "support/view_testkit.h"
#include "views/get_started_view.h"
#include "views/help_view.h"
#include "views/main_view.h"
#include "views/queue_row.h"
#include "views/request_row.h"
#include "views/settings_view.h"
#include "views/sign_in_view.h"
#include "views/song_row.h"
#include "views/status_area.h"
#include "views/text_style.h"
#include "views/window_mode_menu.h"

namespace {

// Joins gtest with ModelFixture, so each test here reaches `model`, signedIn() and withLibrary()
// as its own members. The tests build real views on that model, let the event loop run through
// apptest::spin() and only then read sizes and positions, because layouts settle while events are
// handled.
struct Looks : ::testing::Test, viewtest::ModelFixture {};

TEST_F(Looks, ScrollBarsShowOnlyWithSomethingToScroll) {
  signedIn();
  // `make` hides the different constructors: one view needs the model, the other nothing.
  // `scrollArea` is the object name used to find the area, so renaming that object in the view
  // breaks the lookup.
  struct Case {
    const char* what;
    std::function<QWidget*()> make;
    const char* scrollArea;
    QSize roomy, cramped;
  } cases[] = {
      {"getting started", [&] { return new GetStartedView(*model); }, "getStartedScroll", {460, 720}, {460, 300}},
      {"help", [] { return new HelpView; }, "helpDetail", {760, 520}, {680, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> view(c.make());
    // resize() can't go below a widget's minimum size, so an explicit minimum taller than the
    // cramped height would keep the page from ever running past the bottom.
    view->setMinimumSize(0, 0);
    view->resize(c.roomy);
    view->show();
    apptest::spin(30);
    auto* area = view->findChild<QScrollArea*>(QString::fromLatin1(c.scrollArea));
    ASSERT_NE(area, nullptr);
    // isVisible() is also false for every child of a hidden window, so this check means something
    // only because the view was shown first. The cramped check below proves that the same bar can
    // appear.
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "a bar with nothing to scroll";
    view->resize(c.cramped);
    apptest::spin(30);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "the page runs past the bottom";
  }
}

// The strongest pixel inside `box` against the row's highlight.
QColor inkOn(const QImage& img, const QRect& box, const QColor& back) {
  // Distance is the sum of the three channel differences. Smoothed edges are blends of ink and
  // background, so the farthest pixel is the one nearest to the pure ink: from 12608a, f9f9f9 is
  // 231 + 153 + 111 = 495 away, a half blend only about half that. An empty box gives `back`
  // itself.
  QColor best = back;
  int distance = -1;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const int d = std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue());
      if (d > distance) distance = d, best = c;
    }
  return best;
}

// Paints each row off screen, already selected, and compares the strongest colour inside the
// symbol's box with the palette's HighlightedText. No model is needed, since the row painters take
// their item and style option directly.
TEST(RowSymbols, OnASelectedRowTheyTakeTheHighlightedTextColour) {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Highlight, QColor(0x12, 0x60, 0x8a));
  dark.setColor(QPalette::HighlightedText, QColor(0xf9, 0xf9, 0xf9));
  // The highlight pair is set in both palettes, so the expected colours don't depend on the
  // desktop the test runs on.
  QPalette light = QApplication::palette();
  light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
  light.setColor(QPalette::HighlightedText, Qt::white);

  RequestItem song = tabtest::request(1, QStringLiteral("song"), QStringLiteral("Ann"), QStringLiteral("Waterloo"),
                                      QStringLiteral("ABBA"));
  QueueItem singer = tabtest::singer(2, QStringLiteral("Bo"), 3, QStringLiteral("Africa"), QStringLiteral("Toto"));
  SongItem result;
  result.id = 4;
  result.artist = QStringLiteral("Artist");
  result.title = QStringLiteral("Song");
  result.ftype = 1;
  // Taken once, so that a request's layout and its painting work from the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();

  // `box` and `paint` must be called with the same option, or the box may not lie over the symbol
  // that was painted. The lambdas hold the items above by reference, so those must outlive this
  // table.
  struct Symbol {
    const char* what;
    std::function<QRect(const QStyleOptionViewItem&)> box;
    std::function<void(QPainter*, const QStyleOptionViewItem&)> paint;
  } symbols[] = {
      {"a request's remove button", [&](const QStyleOptionViewItem& o) { return RequestRow::layout(song, o, true, now).remove; },
       [&](QPainter* p, const QStyleOptionViewItem& o) {
         RequestRow::paint(p, o, song, now, true, RequestRow::Button::none, RequestRow::Button::none);
       }},
      {"a request's add-to-queue button", [&](const QStyleOptionViewItem& o) { return RequestRow::layout(song, o, true, now).add; },
       [&](QPainter* p, const QStyleOptionViewItem& o) {
         RequestRow::paint(p, o, song, now, true, RequestRow::Button::none, RequestRow::Button::none);
       }},
      {"a singer's remove button", [&](const QStyleOptionViewItem& o) { return QueueRow::layout(singer, o).remove; },
       [&](QPainter* p, const QStyleOptionViewItem& o) { QueueRow::paint(p, o, singer, false, false); }},
      {"a result's kind symbol", [&](const QStyleOptionViewItem& o) { return SongRow::layout(result, o).kind; },
       [&](QPainter* p, const QStyleOptionViewItem& o) { SongRow::paint(p, o, result); }},
  };
  for (const QPalette& palette : {light, dark}) {
    for (const Symbol& s : symbols) {
      SCOPED_TRACE(s.what);
      QStyleOptionViewItem o;
      o.rect = QRect(0, 0, 420, 80);
      o.palette = palette;
      o.font = QApplication::font();
      // Selected is the state under test. Enabled and Active go with it because Qt's palettes keep
      // separate colours for disabled and inactive widgets.
      o.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
      QImage img(o.rect.size(), QImage::Format_RGB32);
      // With the highlight laid down first, a pixel the painter leaves alone has distance 0 in
      // inkOn() and can't pass for ink.
      img.fill(palette.color(QPalette::Highlight));
      {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&img);
        s.paint(&p, o);
      }
      const QRect box = s.box(o);
      // For an empty box inkOn() would return the plain highlight, and the failure would look like
      // a wrong colour instead of a missing symbol.
      ASSERT_FALSE(box.isEmpty());
      const QColor ink = inkOn(img, box, palette.color(QPalette::Highlight));
      const QColor want = palette.color(QPalette::HighlightedText);
      // The limit is on the sum of the three channels. Against f9f9f9, which is 249 in each, an
      // ink of 241 in each is 24 away and passes, while 240 in each is 27 away and fails.
      EXPECT_LE(std::abs(ink.red() - want.red()) + std::abs(ink.green() - want.green()) +
                    std::abs(ink.blue() - want.blue()),
                24)
          << "drawn " << ink.name().toStdString() << ", highlighted text is " << want.name().toStdString();
    }
  }
}

TEST_F(Looks, NothingIsDrawnUnderTheStatusLine) {
  signedIn();
  withLibrary(2400);
  MainView view(*model, false);
  view.resize(460, 720);
  view.show();
  apptest::spin(30);
  StatusArea* status = view.statusArea();
  EXPECT_EQ(status->mapTo(&view, QPoint(0, status->height())).y(), view.height());
  EXPECT_EQ(status->width(), view.width());
}

// The connection text at the left and the last message at the right share
// the row at the window's smallest and usual widths with the longest texts
// the program shows: neither is squeezed to a few letters, a cut text ends
// with an ellipsis after its own beginning, and its tooltip holds it whole.
TEST_F(Looks, ConnectionRowKeepsBothTextsReadable) {
  signedIn();
  withLibrary(20);
  MainView view(*model, false);
  view.show();
  StatusArea* status = view.statusArea();
  // The casts give access to elided(), naturalWidth() and shownText(). They aren't checked at run
  // time, so both labels must really be ElidedLabels.
  ElidedLabel* connection = static_cast<ElidedLabel*>(status->connectionLabel());
  ElidedLabel* message = static_cast<ElidedLabel*>(status->statusLabel());

  const QString longError = QStringLiteral("Ovalis's server isn't answering properly (HTTP 503)");
  const QString shortMessage = QStringLiteral("Message sent to Zoe.");
  const QString longMessage =
      QStringLiteral("Only walk-ups you added can be renamed: guests' names come from their phones.");
  // The last two fields say which text is expected uncut. At 360 the long error is cut beside a
  // short message but whole when it has the row to itself; `messageWhole` isn't read when the
  // message is empty.
  struct Case {
    int width;
    bool connected;
    QString error, message;
    bool connectionWhole, messageWhole;
  };
  const Case cases[] = {
      // The offline picture of the night: the message was cut to "Message se…".
      {460, false, longError, shortMessage, true, true},
      {360, false, longError, shortMessage, false, true},
      {460, false, QStringLiteral("Couldn't reach the server"), shortMessage, true, true},
      {360, false, QStringLiteral("Couldn't reach the server"), shortMessage, true, true},
      {460, true, QString(), longMessage, true, false},
      {360, true, QString(), longMessage, true, false},
      {460, false, longError, longMessage, false, false},
      {360, false, longError, longMessage, false, false},
      {360, false, longError, QString(), true, true},
  };
  for (const Case& c : cases) {
    // Changes a copy of the current state, which keeps the signed-in fields. The connection flag,
    // the error and the message are set in every case, so none carries over from the case before.
    AppState s = model->state();
    s.connected = c.connected;
    s.dev = true;
    s.connError = c.error;
    model->setState(s);
    model->setStatusText(c.message);
    view.resize(c.width, 720);
    apptest::spin(20);
    const std::string at = std::to_string(c.width) + " " + connection->text().toStdString() + " | " +
                           c.message.toStdString();
    const QWidget* row = connection->parentWidget();
    const int rowWidth = row->width();
    // A row narrower than the window would weaken the share checked below. At 460 it must have at
    // least 432 pixels, at 360 at least 332.
    ASSERT_GE(rowWidth, c.width - 28) << at;

    std::vector<ElidedLabel*> shown{connection};
    if (!c.message.isEmpty()) {
      ASSERT_TRUE(message->isVisible()) << at;
      // The gap check compares geometry(), which is relative to the parent, so both labels must
      // sit in the same row widget. If the connection text ends at column 200, the message may
      // start at 207 at the earliest, leaving six clear columns.
      shown.push_back(message);
      // Side by side, apart, inside the row.
      EXPECT_LT(connection->geometry().right() + 6, message->geometry().left()) << at;
      // right() is the last column inside the label, hence the minus one: in a row of 432 the last
      // column is 431.
      EXPECT_LE(message->geometry().right(), rowWidth - 1) << at;
    }
    EXPECT_LE(connection->geometry().right(), rowWidth - 1) << at;
    EXPECT_EQ(!connection->elided(), c.connectionWhole) << at;
    if (!c.message.isEmpty()) {
      EXPECT_EQ(!message->elided(), c.messageWhole) << at;
    }

    for (ElidedLabel* label : shown) {
      // A label needs its natural width or two fifths of the row, whichever is less. In a row of
      // 432 that share is 172, so a text 120 wide needs 120 and one 300 wide needs 172.
      const std::string which = at + " / " + label->text().toStdString();
      // Never squeezed below its whole text or a fair part of the row.
      EXPECT_GE(label->width(), qMin(label->naturalWidth(), rowWidth * 2 / 5)) << which;
      const QString drawn = label->shownText();
      if (!label->elided()) {
        EXPECT_EQ(drawn, label->text()) << which;
        continue;
      }
      ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << which;
      // The ellipsis is a single character, so dropping one leaves just the kept letters. "Message
      // se…" keeps 10 and would fail the minimum of 12.
      const QString kept = drawn.chopped(1);
      EXPECT_GE(kept.size(), 12) << which;
      EXPECT_TRUE(label->text().startsWith(kept)) << which;
      // Sent straight to the label, the event is handled at once, without a mouse or a hover
      // delay. The tooltip is shared by the whole application, so it is hidden again before the
      // next label is asked.
      QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(label, &help);
      EXPECT_EQ(QToolTip::text(), label->text()) << which;
      QToolTip::hideText();
    }
  }
}

// The tray's icon stands out from the panel it sits on, light or dark, in
// the program's light and dark palettes alike: plain, offline, counted and
// pulsing.
TEST_F(Looks, TheTrayIconStandsOutOnLightAndDarkPanels) {
  // Four states, two palettes, two sizes and four panels give 64 checks. Palette and panel vary
  // separately because a light palette can meet a dark panel and the other way round.
  signedIn();
  QPalette light;
  light.setColor(QPalette::WindowText, Qt::black);
  light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
  light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
  light.setColor(QPalette::HighlightedText, Qt::white);
  QPalette dark = light;
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2a));
  const QColor panels[] = {QColor(0x33, 0x33, 0x33), Qt::black, QColor(0xef, 0xef, 0xef), Qt::white};

  QList<RequestItem> seven;
  for (qint64 id = 1; id <= 7; ++id) {
    RequestItem r;
    r.id = id;
    seven.append(r);
  }
  struct State {
    const char* name;
    bool connected;
    bool requests;
    bool pulsing;
  };
  // For looking at: each state in both palettes on each panel, 32 pixels.
  QImage strip(4 * 2 * 40, 4 * 40, QImage::Format_RGB32);
  // Eight cells across, four panels for each of two palettes, and one row for each state, in cells
  // of 40 pixels. `column` moves on only for the 32 pixel icons, so it stays within the eight.
  strip.fill(Qt::gray);
  int row = 0;
  const State states[] = {{"plain", true, false, false},
                          {"offline", false, false, false},
                          {"counted", true, true, false},
                          {"pulsing", true, true, true}};
  for (const State& st : states) {
    AppState s = model->state();
    s.connected = st.connected;
    model->setState(s);
    // The list, the unseen mark and the pulse are set for every state, also when off, so nothing
    // stays on from the state before.
    model->showRequests(st.requests ? seven : QList<RequestItem>{});
    model->setUnseen(st.pulsing);
    model->setPulseOn(st.pulsing);
    int column = 0;
    for (const QPalette& pal : {light, dark}) {
      for (int px : {22, 32}) {
        const QImage icon = MenuBarLabel::render(*model, px, pal);
        for (const QColor& panel : panels) {
          QImage shown(px, px, QImage::Format_RGB32);
          shown.fill(panel);
          // The temporary painter ends with its statement, so `shown` is finished before it is
          // copied or read. Where the icon is transparent, the panel shows through.
          QPainter(&shown).drawImage(0, 0, icon);
          if (px == 32) {
            QPainter(&strip).fillRect(column * 40, row * 40, 40, 40, panel);
            QPainter(&strip).drawImage(column * 40 + 4, row * 40 + 4, shown);
            ++column;
          }
          // Each comparison adds 0 or 1, so this counts the pixels that differ clearly from the
          // panel. At least an eighth must: 60 of 484 at 22 pixels, 128 of 1024 at 32.
          int standing = 0;
          for (int y = 0; y < px; ++y) {
            for (int x = 0; x < px; ++x) standing += TextStyle::contrast(shown.pixelColor(x, y), panel) >= 3.0;
          }
          // The mark's strokes, not a few stray pixels at its edge.
          EXPECT_GE(standing, px * px / 8)
              << st.name << " " << px << "px, ink " << pal.color(QPalette::WindowText).name().toStdString()
              << " on " << panel.name().toStdString();
        }
      }
    }
    ++row;
  }
  // The picture is only for looking at, so a failed save doesn't fail the test.
  strip.scaled(strip.size() * 2).save(viewtest::screenshotsDir() + QStringLiteral("/tray-icons.png"));
}

// With a desktop font a third larger than usual, the settings' tab titles and
// the sign-in's check boxes still show whole.
TEST_F(Looks, TextsFitWithALargerDesktopFont) {
  const QFont usual = QApplication::font();
  QFont larger = usual;
  // Multiplying first keeps the sum in floating point: 9 points become 12. With 4 / 3 in brackets,
  // integer division would give 1 and the font wouldn't grow.
  larger.setPointSizeF(usual.pointSizeF() * 4 / 3);
  QApplication::setFont(larger);
  {
    SettingsView settings(*model);
    settings.show();
    apptest::spin(30);
    // The size hint is the width the bar asks for with no title squeezed. The loop then checks
    // where each tab really ends, so a failure names its title.
    QTabBar* bar = settings.tabs()->tabBar();
    // The titles at their natural width, none squeezed or cut at the edge.
    EXPECT_LE(bar->sizeHint().width(), settings.tabs()->width());
    for (int i = 0; i < bar->count(); ++i)
      EXPECT_LE(bar->tabRect(i).right(), settings.tabs()->width()) << bar->tabText(i).toStdString();

    SignInView signIn(*model);
    signIn.resize(460, 720);
    signIn.show();
    apptest::spin(30);
    for (QCheckBox* box : signIn.findChildren<QCheckBox*>()) {
      // Hidden boxes are passed over, since a layout gives them no room and their width says
      // nothing.
      if (!box->isVisible()) continue;
      EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    }

    HelpView help;
    help.show();
    apptest::spin(30);
    auto* sidebar = help.findChild<QListWidget*>();
    ASSERT_NE(sidebar, nullptr);
    // The hint for column 0 is that of the widest entry. The viewport excludes the frame and any
    // scroll bar, so this is the room the text really has.
    EXPECT_LE(sidebar->sizeHintForColumn(0), sidebar->viewport()->width());
  }
  // The font belongs to the whole application, so it is set back after the block has destroyed the
  // views measured with the larger one.
  QApplication::setFont(usual);
}

}  // namespace
