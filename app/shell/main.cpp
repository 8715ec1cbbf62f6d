// The program's entry.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "model/core_model.h"

int main(int argc, char** argv) {
  // Window positions, stay-on-top and the global pointer exist only on X11.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ovalis"));
  QGuiApplication::setDesktopFileName(QStringLiteral("ovalis"));

  auto* model = new CoreModel(ovcCoreApi());
  const int started = model->start();
  if (started != 1) {
    const QString first = started == 2
                              ? QStringLiteral("Ovalis is already running (or another program is using its data folder):")
                              : QStringLiteral("Ovalis couldn't open its data folder:");
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ovalis"), QStringLiteral("Ovalis"));
    box.setInformativeText(first + QLatin1Char('\n') + model->dataDir());
    box.exec();
    return 1;
  }
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [model] { model->shutdown(); });

  QLabel window(QStringLiteral("Ovalis"));
  window.setWindowTitle(QStringLiteral("Ovalis"));
  window.resize(460, 720);
  window.show();
  return app.exec();
}
