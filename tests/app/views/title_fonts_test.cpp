// Guests write song titles in any script: every letter of a title is drawn
// from a font that has it (no empty boxes), and Latin text stays in the
// application's own font whatever other fonts the machine has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

#include "views/view_style.h"

namespace {

struct Drawn {
  QStringList families;  // the font of each run of glyphs, from the left
  QString missing;       // the characters no font used has
};

// How `text` comes out in `font`: the fonts Qt picked for its runs and any
// character drawn as a box.
Drawn draw(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<QGlyphRun> runs = layout.glyphRuns();
  std::sort(runs.begin(), runs.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
    return a.positions().value(0).x() < b.positions().value(0).x();
  });
  Drawn out;
  for (const QGlyphRun& run : runs) out.families << run.rawFont().familyName();
  for (const QChar c : text) {
    if (c.isSpace() || c.isPunct()) continue;
    bool found = false;
    for (const QGlyphRun& run : runs) found = found || run.rawFont().supportsCharacter(c);
    if (!found) out.missing += c;
  }
  return out;
}

TEST(TitleFonts, GuestsTitlesInEveryScriptAreDrawnWithTheirLetters) {
  const QFont body = QApplication::font();
  struct Case {
    const char* what;
    QString text;
  } cases[] = {
      {"Japanese kana and kanji", QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30bf\u30a4\u30c8\u30eb")},
      {"simplified Chinese", QStringLiteral("\u6708\u4eae\u4ee3\u8868\u6211\u7684\u5fc3")},
      {"traditional Chinese", QStringLiteral("\u7da0\u5cf6\u5c0f\u591c\u66f2")},
      {"Korean hangul", QStringLiteral("\uc0ac\ub791\ud574\uc694")},
      {"a Latin artist with a Japanese title", QStringLiteral("Bj\u00f6rk - \u5915\u713c\u3051")},
      {"accented Latin", QStringLiteral("Zo\u00eb \u2013 Caf\u00e9 Noir")},
  };
  for (const QFont& font : {body, ViewStyle::semibold(body), ViewStyle::caption(body)}) {
    for (const Case& c : cases) {
      const Drawn d = draw(c.text, font);
      EXPECT_TRUE(d.missing.isEmpty()) << c.what << " in " << font.toString().toStdString() << ": no letter for \""
                                       << d.missing.toStdString() << "\" (fonts " << d.families.join(u',').toStdString()
                                       << ")";
    }
  }
}

TEST(TitleFonts, LatinTextKeepsTheApplicationsFont) {
  const QFont body = QApplication::font();
  const QString family = QFontInfo(body).family();
  for (const QString& text : {QStringLiteral("Requests (10)"), QStringLiteral("ABBA - Dancing Queen"),
                              QStringLiteral("Zo\u00eb \u2013 Caf\u00e9 Noir")}) {
    const Drawn d = draw(text, body);
    EXPECT_EQ(d.families, QStringList{family}) << text.toStdString() << ": " << d.families.join(u',').toStdString();
  }
  // Beside a Japanese title the artist's name is still drawn in it.
  const Drawn mixed = draw(QStringLiteral("Bj\u00f6rk - \u5915\u713c\u3051"), body);
  ASSERT_FALSE(mixed.families.isEmpty());
  EXPECT_EQ(mixed.families.first(), family) << mixed.families.join(u',').toStdString();
}

}  // namespace
