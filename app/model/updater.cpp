#include "model/updater.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <limits>

namespace Updater {

bool installed(const QString& programDir) {
  // The install folder is the parent of bin/.
  const QString folder = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath() + QStringLiteral("/.."));
  const QString withSlash = folder + QLatin1Char('/');
  return withSlash.startsWith(QLatin1String("/opt/")) ||
         withSlash.startsWith(QDir::homePath() + QStringLiteral("/Applications/"));
}

QString versionText() {
#ifdef OVALIS_VERSION_TEXT
  return QStringLiteral(OVALIS_VERSION_TEXT);
#else
  return QStringLiteral("0.0.0");
#endif
}

int versionNumber(const QString& text) {
  QList<qint64> values;
  for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
    qsizetype i = 0;
    bool negative = false;
    if (piece[0] == QLatin1Char('+') || piece[0] == QLatin1Char('-')) {
      negative = piece[0] == QLatin1Char('-');
      i = 1;
    }
    qint64 n = 0;
    bool ok = i < piece.size();
    for (; ok && i < piece.size(); ++i) {
      const QChar c = piece[i];
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) ok = false;
      else n = n * 10 + (c.unicode() - '0');
      if (n > qint64(std::numeric_limits<int>::max()) + 1) ok = false;
    }
    if (negative) n = -n;
    if (!ok || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) n = 0;
    values.append(n);
  }
  while (values.size() < 3) values.append(0);
  const qint64 r = values[0] * 1000 + values[1] * 100 + values[2];
  return int(std::clamp<qint64>(r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace Updater
