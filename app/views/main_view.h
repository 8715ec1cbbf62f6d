// MainView: what the DJ works in once signed in. From the top: the header,
// the problem and update banners, either the getting-started view or the tab
// bar over the selected tab, and the status line.
#pragma once

#include <QWidget>

#include "model/core_model.h"

class Header;
class ProblemBanner;
class QStackedWidget;
class StatusArea;
class TabBar;

class MainView : public QWidget {
  Q_OBJECT
 public:
  explicit MainView(CoreModel& model, bool inMenuBar, QWidget* parent = nullptr);

  // The view of a tab, in place of its empty page until then. The main view
  // takes ownership.
  void setTabView(CoreModel::Tab tab, QWidget* view);

  Header* header() const { return header_; }
  ProblemBanner* problemBanner() const { return problem_; }
  TabBar* tabBar() const { return tabBar_; }
  StatusArea* statusArea() const { return status_; }
  // The page shown under the tab bar, and whether the getting-started view
  // is shown instead of the tabs.
  QWidget* shownTabView() const;
  bool showsGetStarted() const;
  bool inMenuBar() const { return inMenuBar_; }

 private:
  void showBody();
  static void replacePage(QStackedWidget* stack, int index, QWidget* view);

  CoreModel& model_;
  bool inMenuBar_;
  Header* header_;
  ProblemBanner* problem_;
  QStackedWidget* body_;
  QWidget* tabsPage_;
  TabBar* tabBar_;
  QStackedWidget* tabViews_;
  StatusArea* status_;
};
