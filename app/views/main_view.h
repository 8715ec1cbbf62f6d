// MainView: what the DJ works in once signed in. From the top: the header,
// the problem and update banners, either the getting-started view or the tab
// bar over the selected tab, and the status line. The page that shows is
// made with the view; the others once the event loop next runs, so the
// first window need not wait for them.
#pragma once

#include <QWidget>
#include <array>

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
  enum Page { getStarted, requests, queue, search, pageCount };
  void showBody();
  // Makes the page in place of its stand-in, if it has not been made.
  void makePage(Page page);
  void makePages();
  void replacePage(QStackedWidget* stack, int index, QWidget* view);

  CoreModel& model_;
  bool inMenuBar_;
  Header* header_;
  ProblemBanner* problem_;
  QStackedWidget* body_;
  QWidget* tabsPage_;
  TabBar* tabBar_;
  QStackedWidget* tabViews_;
  StatusArea* status_;
  // The empty stand-ins of the pages not made yet.
  std::array<QWidget*, pageCount> standIns_{};
};
