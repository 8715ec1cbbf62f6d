// Search: the core answers on a background task, and only the answer of the
// newest search is shown.
#include <QLocale>
#include <memory>

#include "model/core_model.h"

namespace {

// Tabs and the space separators count as blanks; a line break does not.
bool blank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

QString CoreModel::trimBlanks(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

void CoreModel::runSearch() {
  const int serial = ++searchSerial_;
  const QString text = searchText_;
  const int type = searchType_;
  if (trimBlanks(text).isEmpty()) {
    // Raising the serial above also drops an answer still on its way.
    setSearchResults({});
    setSearchCount(QStringLiteral("Drag a song into your DJ software."));
    return;
  }
  // The core forms its own search words, so the text goes as typed. The
  // answer is decoded on the background task as well: the main thread only
  // shows it.
  auto songs = std::make_shared<QList<SongItem>>();
  runSlow(
      [this, utf8 = text.toUtf8(), type, songs] {
        QByteArray answer = take(api_.search(utf8.constData(), type, kSearchLimit));
        *songs = parseList<SongItem>(answer).value_or(QList<SongItem>{});
        return answer;
      },
      [this, serial, songs](const QByteArray&) {
        if (serial != searchSerial_) return;
        setSearchResults(*songs);
        if (songs->isEmpty()) {
          setSearchCount(QStringLiteral("Nothing found."));
        } else if (songs->size() >= kSearchLimit) {
          setSearchCount(QStringLiteral("500+ songs. Keep typing to narrow it down."));
        } else {
          setSearchCount(QLocale().toString(songs->size()) + QStringLiteral(" songs. Drag one into your DJ software."));
        }
      });
}
