// The smallest Qt Widgets program that shows one window: the peer of the
// program's start in app_start_bench.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("Hello"));
  window.resize(420, 640);
  window.show();
  return app.exec();
}
