// The program's entry: the application object, the shell that owns the one
// model, and the event loop. The command line is read by the model.
#include <fontconfig/fontconfig.h>
#include <signal.h>
#include <sys/mman.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <clocale>
#include <thread>

#include "model/core_api.h"
#include "model/core_model.h"
#include "model/updater.h"
#include "shell/deferred_icon_style.h"
#include "shell/shell.h"
#include "views/view_style.h"

namespace {

// The command line of the program's own options only ("--data FOLDER",
// "--dev"), which the application object leaves as they are.
bool onlyOwnOptions(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--data") && i + 1 < args.size()) ++i;
    else if (args[i] != QLatin1String("--dev")) return false;
  }
  return true;
}

// The core gives the thread that starts it an alternate signal stack, on
// which its crash handler still writes a report after a stack overflow. When
// it starts on a thread of its own, the main thread gets one here.
void giveAlternateSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  constexpr size_t kSize = 512 * 1024;
  void* mem = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = kSize;
  if (::sigaltstack(&ss, nullptr) != 0) ::munmap(mem, kSize);
}

}  // namespace

int main(int argc, char** argv) {
  // Window positions, stay-on-top and the global pointer exist only on X11.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  // Starting the core reads the keyring, which takes a while: it runs while
  // the application object is made, on the folder the model will name, in
  // the locale the application object sets. Options of the toolkit's own,
  // which it takes off the command line, leave the start to the model.
  {
    QStringList args;
    for (int i = 0; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
    if (onlyOwnOptions(args)) {
      std::setlocale(LC_ALL, "");
      const QString dataDir = CoreModel::dataDirFor(args);
      CoreModel::makeDataDir(dataDir);
      startCoreEarly(QFile::encodeName(dataDir).constData());
      giveAlternateSignalStack();
    }
  }
  // The desktop's font configuration is many files to read; they are read
  // on a thread of their own while the application object is made.
  std::thread fonts([] { FcInit(); });
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ovalis"));
  QApplication::setApplicationVersion(Updater::versionText());
  QGuiApplication::setDesktopFileName(QStringLiteral("ovalis"));
  DeferredIconStyle::install();

  Shell shell(ovcCoreApi(), QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
  shell.catchTerminationSignals();
  // While the core's start may still run, the fonts the first window is laid
  // out in are found and opened: the body text, its semibold (titles, the
  // selected tab), the smaller sizes and the header's large semibold.
  fonts.join();
  const QFont body = QApplication::font();
  for (const QFont& f : {body, ViewStyle::semibold(body), ViewStyle::caption(body), ViewStyle::callout(body),
                         ViewStyle::semibold(ViewStyle::title3(body))}) {
    (void)QFontMetrics(f).height();
  }
  if (const int status = shell.launch()) return status;
  shell.showScenes();
  return app.exec();
}
