/*
 * Checks how a guest is shown: a colour picked by hashing the name, initials cut from the name,
 * and a picture file that takes their place when it can be loaded. The hash tests rebuild the
 * expected value by hand, so a change in how names are mixed shows even where the colour stays the
 * same. The fixture tests build the widget on a path in a temporary folder and read pixels back
 * from a grab of it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "views/guest_picture.h"

namespace {

// 32-bit FNV-1a over single bytes: exclusive-or first, then multiply, wrapping modulo 2^32. It
// does not fold case, so callers must pass lower-case text.
std::uint32_t byteWiseFnv(const QByteArray& bytes) {
  std::uint32_t h = 2166136261u;
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xC3 would widen to 0xFFFFFFC3 and flip the upper 24
    // bits as well.
    h ^= std::uint8_t(c);
    h *= 16777619u;
  }
  return h;
}

TEST(GuestPictureColour, IndexOfKnownNames) {
  struct Case {
    QString name;
    int index;
  };
  const Case cases[] = {
      {QStringLiteral("abc"), 3},
      {QStringLiteral("ABC"), 3},
      {QStringLiteral("aBc"), 3},
      {QStringLiteral("Walk-Up"), 2},
      {QString(), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(GuestPicture::colorIndex(c.name), c.index) << c.name.toStdString();
  EXPECT_EQ(GuestPicture::colorFor(QStringLiteral("abc")), QColor(176, 90, 60));
  EXPECT_EQ(GuestPicture::colorFor(QString()), QColor(168, 69, 110));
  EXPECT_EQ(GuestPicture::colorFor(QStringLiteral("Walk-Up")), QColor(138, 79, 168));
}

TEST(GuestPictureColour, AsciiMatchesByteWiseHashAndOtherLettersUseCodeUnits) {
  for (const char* ascii : {"zoe", "dj nova", "walk-up", "x"})
    EXPECT_EQ(GuestPicture::nameHash(QLatin1String(ascii)), byteWiseFnv(QByteArray(ascii)));

  // "josé": é is one UTF-16 unit but two UTF-8 bytes.
  const QString jose = QStringLiteral("Jos\u00E9");
  std::uint32_t h = 2166136261u;
  for (char16_t u : {u'j', u'o', u's', u'\u00E9'}) {
    h ^= u;
    h *= 16777619u;
  }
  EXPECT_EQ(GuestPicture::nameHash(jose), h);
  // Four rounds against five: é goes in once as 0x00E9, but in UTF-8 as 0xC3 and then 0xA9.
  // Lower-casing first leaves the encoding as the only difference.
  EXPECT_NE(GuestPicture::nameHash(jose), byteWiseFnv(jose.toLower().toUtf8()));
  EXPECT_EQ(GuestPicture::nameHash(QStringLiteral("JOS\u00C9")), h);
  // A letter outside the basic plane counts as its two surrogate units.
  const QString clef = QString::fromUcs4(U"\U0001D11E");
  std::uint32_t hc = 2166136261u;
  for (QChar u : clef) {
    hc ^= u.unicode();
    hc *= 16777619u;
  }
  EXPECT_EQ(GuestPicture::nameHash(clef), hc);
}

TEST(GuestPictureInitials, FromTheFirstAndLastWord) {
  struct Case {
    QString name;
    QString initials;
  };
  // Middle words are skipped, a run of spaces separates like one space, and a hyphen does not
  // split a word. A name without any word gives a question mark.
  const Case cases[] = {
      {QStringLiteral("Mary Jane Watson"), QStringLiteral("MW")},
      {QStringLiteral("zoe"), QStringLiteral("Z")},
      {QStringLiteral("Walk-Up"), QStringLiteral("W")},
      {QStringLiteral("  anna   bell  "), QStringLiteral("AB")},
      {QString(), QStringLiteral("?")},
      {QStringLiteral("    "), QStringLiteral("?")},
      {QStringLiteral("\u00E9lodie"), QStringLiteral("\u00C9")},
      // One character may upper-case to two, and a letter with a combining
      // accent is one character.
      {QStringLiteral("\u00DFtra x"), QStringLiteral("SSX")},
      {QStringLiteral("e\u0301mile"), QStringLiteral("E\u0301")},
  };
  for (const Case& c : cases) EXPECT_EQ(GuestPicture::initialsFor(c.name), c.initials) << c.name.toStdString();
}

struct GuestPictureFile : ::testing::Test {
  QTemporaryDir dir;
  QString png() {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(QColor(0, 200, 0));
    const QString path = dir.filePath(QStringLiteral("guest.png"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return
    // a path.
    EXPECT_TRUE(img.save(path));
    return path;
  }
  static QColor centre(GuestPicture& view) {
    const QImage shot = view.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  }
};

TEST_F(GuestPictureFile, LoadsThePathBeforeTheQuestionMark) {
  const QString path = png();
  GuestPicture view(path + QStringLiteral("?v=17"), QStringLiteral("Zoe"), 36);
  ASSERT_TRUE(view.image().has_value());
  EXPECT_EQ(view.image()->size(), QSize(40, 20));
  EXPECT_EQ(centre(view), QColor(0, 200, 0));
  EXPECT_EQ(view.size(), QSize(36, 36));
}

TEST_F(GuestPictureFile, MissingOrBrokenPictureFallsBackToInitials) {
  const QString broken = dir.filePath(QStringLiteral("broken.png"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture at all");
  f.close();
  // Four ways to have no picture: no path, nothing left before the question mark, a file that does
  // not exist, and one that exists but cannot be decoded.
  for (const QString& avatar : {QString(), QStringLiteral("?v=2"), dir.filePath(QStringLiteral("gone.png")), broken}) {
    GuestPicture view(avatar, QStringLiteral("abc"), 36);
    EXPECT_FALSE(view.image().has_value()) << avatar.toStdString();
    // The circle's colour shows around the initials.
    const QImage shot = view.grab().toImage();
    // In a 36-pixel circle (18, 4) lies 14 pixels above the centre, inside the edge and clear of
    // the letters.
    EXPECT_EQ(shot.pixelColor(18, 4), QColor(176, 90, 60)) << avatar.toStdString();
    // Outside the circle nothing is drawn.
    EXPECT_NE(shot.pixelColor(0, 0), QColor(176, 90, 60));
  }
}

}  // namespace
