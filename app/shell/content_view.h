// ContentView: the root view of the main window and of the menu-bar
// drop-down. Shows the main view while the DJ is signed in and the service
// takes this program version, else the sign-in view, built afresh each time
// the choice changes. In the main window it also asks for the help window on
// every change of the model's openHelp counter after it first appeared.
#pragma once

#include <QWidget>

class CoreModel;
class QVBoxLayout;

class ContentView : public QWidget {
  Q_OBJECT
 public:
  ContentView(CoreModel& model, bool inMenuBar, QWidget* parent = nullptr);

  bool showsMainView() const { return showsMain_; }
  QWidget* content() const { return content_; }

 signals:
  void helpRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void choose();
  CoreModel& model_;
  bool inMenuBar_;
  bool showsMain_ = false;
  bool appeared_ = false;
  QWidget* content_ = nullptr;
  QVBoxLayout* layout_;
};
