// The program's entry: the application object, the shell that owns the one
// model, and the event loop. The command line is read by the model.
#include <QApplication>

#include "model/core_api.h"
#include "model/updater.h"
#include "shell/deferred_icon_style.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  // Window positions, stay-on-top and the global pointer exist only on X11.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ovalis"));
  QApplication::setApplicationVersion(Updater::versionText());
  QGuiApplication::setDesktopFileName(QStringLiteral("ovalis"));
  DeferredIconStyle::install();

  Shell shell(ovcCoreApi(), QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
  shell.catchTerminationSignals();
  if (const int status = shell.launch()) return status;
  shell.showScenes();
  return app.exec();
}
