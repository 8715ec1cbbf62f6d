// WindowAccessor: an invisible widget placed in the main window's content
// that tells the model which window the content sits in, each time the
// content is placed in a window, so the window mode reaches that window.
#pragma once

#include <QPointer>
#include <QWidget>

class CoreModel;

// The part that notices the content's window: a change of the widget's
// parent chain.
class MainWindowProbe : public QObject {
  Q_OBJECT
 public:
  MainWindowProbe(QWidget* watched, CoreModel& model);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void check();
  QPointer<QWidget> watched_;
  QPointer<CoreModel> model_;
  QPointer<QWidget> window_;
};

class WindowAccessor : public QWidget {
  Q_OBJECT
 public:
  WindowAccessor(CoreModel& model, QWidget* content);

 private:
  MainWindowProbe* probe_;
};
