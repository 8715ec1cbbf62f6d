/*
 * Checks that a symbol name becomes a tinted picture, taken from the desktop theme if that has the
 * icon and otherwise from the drawings in the share folder. Theme name, search paths and share
 * folder belong to the whole process, so the fixture puts them back after each test. Deferred
 * icons are compared with pixmaps drawn at once, which must agree in pixels, size and nullness. A
 * factory that counts its calls shows when drawing really happens.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include "support/view_testkit.h"
#include "views/icons.h"

namespace {

const QStringList kSymbols = {
    QStringLiteral("macwindow"),          QStringLiteral("macwindow.on.rectangle"),
    QStringLiteral("menubar.rectangle"),  QStringLiteral("capsule"),
    QStringLiteral("person.crop.circle"), QStringLiteral("exclamationmark.triangle.fill"),
    QStringLiteral("wifi.exclamationmark"), QStringLiteral("paperplane.fill"),
    QStringLiteral("circle.fill"),        QStringLiteral("pause.circle"),
    QStringLiteral("nosign"),             QStringLiteral("arrow.down.circle.fill"),
};

// Counts fully opaque pixels only: the half-transparent ones along smoothed edges may not give
// back the exact tint. If a colour is asked for, it receives that of the last opaque pixel, and is
// left untouched when there is none.
int inked(const QPixmap& pm, QColor* colour = nullptr) {
  const QImage img = pm.toImage();
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() == 255) {
        ++n;
        if (colour) *colour = c;
      }
    }
  }
  return n;
}

struct IconsTest : ::testing::Test {
  QStringList savedPaths = QIcon::themeSearchPaths();
  QString savedTheme = QIcon::themeName();
  // The member initialisers above have already saved the theme settings by the time this body, or
  // a test, changes anything.
  IconsTest() { Icons::setShareDir(viewtest::resourcesDir()); }
  // Runs even when a failed ASSERT leaves the test early, so the next test does not inherit its
  // theme or an emptied share folder.
  ~IconsTest() override {
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
    Icons::setShareDir(viewtest::resourcesDir());
  }
};

TEST_F(IconsTest, EverySymbolHasABundledDrawingInTheAskedColour) {
  // A theme name that does not exist keeps the machine's chosen theme from supplying the icons,
  // which leaves the bundled drawings to be tested.
  QIcon::setThemeName(QStringLiteral("no-such-theme"));
  for (const QString& symbol : kSymbols) {
    EXPECT_TRUE(QFile::exists(Icons::fallbackFile(symbol))) << symbol.toStdString();
    QColor c;
    const QPixmap pm = Icons::tinted(symbol, QColor(200, 30, 30), 24);
    ASSERT_FALSE(pm.isNull()) << symbol.toStdString();
    EXPECT_EQ(pm.size(), QSize(24, 24));
    // More than 20 of the 576 pixels must be solid, which rules out a pixmap of the right size
    // with nothing drawn on it.
    EXPECT_GT(inked(pm, &c), 20) << symbol.toStdString();
    EXPECT_EQ(c.rgb(), QColor(200, 30, 30).rgb()) << symbol.toStdString();
  }
  EXPECT_TRUE(Icons::themeName(QStringLiteral("no.such.symbol")).isEmpty());
  EXPECT_TRUE(Icons::tinted(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());
  EXPECT_EQ(Icons::logo().size(), QSize(30, 30));
  // At ratio 2 the logo still measures 30 by 30 in device-independent units, with 60 by 60 real
  // pixels behind it.
  EXPECT_EQ(Icons::logo(2.0).deviceIndependentSize(), QSizeF(30, 30));
}

TEST_F(IconsTest, TheDesktopThemeComesFirstAndAMissingBundleGivesNothing) {
  // A theme with one icon: a filled square, unlike the bundled plane.
  QTemporaryDir themes;
  const QString dir = themes.filePath(QStringLiteral("testtheme/scalable/actions"));
  ASSERT_TRUE(QDir().mkpath(dir));
  QFile index(themes.filePath(QStringLiteral("testtheme/index.theme")));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  // The index has to list the folder, or the icon in it is not found; the size range of 8 to 512
  // covers the 20 pixels asked for below.
  index.write("[Icon Theme]\nName=testtheme\nDirectories=scalable/actions\n\n"
              "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
  index.close();
  // The theme is searched under this name for "paperplane.fill", so the file name here must match
  // that mapping.
  QFile icon(dir + QStringLiteral("/mail-send-symbolic.svg"));
  ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
  icon.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
             "<rect width=\"16\" height=\"16\" fill=\"#123456\"/></svg>");
  icon.close();
  QIcon::setThemeSearchPaths({themes.path()});
  QIcon::setThemeName(QStringLiteral("testtheme"));
  // 20 x 20 = 400: the square fills every pixel, while a plane would leave some transparent, so
  // the count tells which source was used.
  EXPECT_EQ(inked(Icons::tinted(QStringLiteral("paperplane.fill"), Qt::blue, 20)), 400);

  QTemporaryDir empty;
  Icons::setShareDir(empty.path());
  // With the bundle empty, the plane still comes from the theme. The next two have no drawing in
  // either place and must be null.
  EXPECT_FALSE(Icons::tinted(QStringLiteral("paperplane.fill"), Qt::blue, 20).isNull());
  EXPECT_TRUE(Icons::tinted(QStringLiteral("nosign"), Qt::blue, 20).isNull());
  EXPECT_TRUE(Icons::logo().isNull());
}


// A tinted icon is drawn when it is first painted; it then draws what the
// pixmaps drawn at once draw, at either pixel ratio, and answers its size and
// whether it is null as they would, a missing symbol included.
TEST_F(IconsTest, ATintedIconDrawnLaterDrawsAndMeasuresAsOneDrawnAtOnce) {
  QIcon::setThemeName(QStringLiteral("no-such-theme"));
  int made = 0;
  const QIcon counted = Icons::deferred(
      [&] {
        ++made;
        return QIcon(Icons::tinted(QStringLiteral("nosign"), Qt::red, 16));
      },
      true, QSize(16, 16));
  EXPECT_FALSE(counted.isNull());
  // An icon is never enlarged, so a 32-pixel box still gives 16. A smaller box shrinks it in
  // proportion: 16 by 8 gives 8 by 8.
  EXPECT_EQ(counted.actualSize(QSize(32, 32)), QSize(16, 16));
  EXPECT_EQ(counted.actualSize(QSize(16, 8)), QSize(8, 8));
  EXPECT_EQ(made, 0) << "asking its size draws nothing";
  (void)counted.pixmap(16);
  (void)counted.pixmap(16);
  // The second request must reuse what the first one made.
  EXPECT_EQ(made, 1);

  for (const QString& symbol : {QStringLiteral("paperplane.fill"), QStringLiteral("circle.fill")}) {
    const QIcon icon = Icons::tintedIcon(symbol, QColor(200, 30, 30), 16);
    EXPECT_FALSE(icon.isNull());
    for (qreal dpr : {1.0, 2.0}) {
      const QPixmap drawn = icon.pixmap(QSize(16, 16), dpr);
      EXPECT_EQ(drawn.toImage(), Icons::tinted(symbol, QColor(200, 30, 30), 16, dpr).toImage())
          << symbol.toStdString() << " at " << dpr;
      EXPECT_EQ(drawn.devicePixelRatio(), dpr);
    }
    // The reference is an ordinary QIcon filled with finished pixmaps, so Qt itself supplies the
    // expected sizes for larger, equal, flat and smaller boxes.
    QIcon atOnce;
    for (qreal dpr : {1.0, 2.0}) atOnce.addPixmap(Icons::tinted(symbol, QColor(200, 30, 30), 16, dpr));
    for (const QSize& box : {QSize(32, 32), QSize(16, 16), QSize(16, 8), QSize(12, 12)})
      EXPECT_EQ(Icons::tintedIcon(symbol, Qt::red, 16).actualSize(box), atOnce.actualSize(box)) << box.width();
  }
  EXPECT_TRUE(Icons::tintedIcon(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());
  QTemporaryDir empty;
  Icons::setShareDir(empty.path());
  EXPECT_TRUE(Icons::tintedIcon(QStringLiteral("nosign"), Qt::black, 16).isNull()) << "no theme and no bundle";
}

}  // namespace
