/*
 * Shows a widget, runs the event loop for a moment so that pending layout and drawing can happen,
 * and saves what it grabs as a PNG.
 */
#include "support/screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include "support/app_testkit.h"

namespace apptest {

QString screenshot(QWidget& w, const QString& name, QSize size) {
  const QString folder = qEnvironmentVariable("OVALIS_SCREENSHOTS");
  if (folder.isEmpty()) return QString();
  QDir().mkpath(folder);
  if (size.isValid()) w.resize(size);
  w.show();
  spin(30);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  return w.grab().save(path) ? path : QString();
}

}  // namespace apptest
