// The mini badge of the badge mode: a small pill floating above all windows
// on every workspace, which never takes the focus. It shows the connection
// as a dot and the numbers of requests and waiting singers, glows while
// requests are unseen, can be dragged anywhere (it snaps to the screen
// edges and keeps its place across runs in "mini_x" and "mini_y"), opens the
// main content in a pop-over when clicked, and offers the window modes,
// Settings and Quit on right-click.
//
// Places are Qt's global coordinates (y downwards) of the panel's top-left
// corner.
#pragma once

#include <QAction>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class CoreModel;
class MiniBadge;

// The pill drawn inside the panel.
class BadgeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadH = 12, kPadV = 7, kSpacing = 8, kDot = 7;
  static constexpr int kDragAfter = 3;

  explicit BadgeView(QWidget* parent = nullptr);
  void setModel(CoreModel* model);

  QSize sizeHint() const override;
  // The dot's colour: yellow when signed in elsewhere, else green while
  // connected and orange while not.
  QColor dot() const;
  QString requestsText() const;
  // Empty when the queue is off.
  QString queueText() const;
  // The accent glow behind the content: 0.55 while the pulse shows, 0.18
  // between, 0 when nothing is unseen; `glow` is the value drawn now.
  double glowTarget() const;
  double glow() const { return glow_; }
  QString toolTipText() const;

 signals:
  void clicked();
  void dragMoved();
  void dragEnded();
  void contentChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void refresh();
  void pulse();
  QPointer<CoreModel> model_;
  QList<QMetaObject::Connection> watching_;
  QPixmap logo_;
  double glow_ = 0;
  QVariantAnimation glowAnimation_;
  std::optional<QPoint> pressedAt_;
  bool dragging_ = false;
};

// The panel the pill lives in.
class BadgePanel : public QWidget {
  Q_OBJECT
 public:
  BadgePanel();
  BadgeView* view() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  BadgeView* view_;
};

// The pop-over with the main content, below the badge. Its class name tells
// the lists' fold timer to close it rather than hide it.
class BadgePopover : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{460, 640};
  explicit BadgePopover(CoreModel& model);

 signals:
  void closed();

 protected:
  bool event(QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  bool reported_ = false;
};

class MiniBadge : public QObject {
  Q_OBJECT
 public:
  static constexpr QSize kInitialSize{200, 34};
  static constexpr int kSnap = 20;
  static constexpr int kInset = 20;
  static constexpr int kProbe = 10;

  // A screen as placing sees it: its whole area and its free area.
  struct Screen {
    QRect geometry;
    QRect available;
  };

  static MiniBadge& shared();
  static void modelGone(CoreModel* model);

  void show(CoreModel& model);
  void hide();
  // Fits the panel to the pill, growing leftwards when it sits against the
  // right edge of its screen.
  void fit();
  // Snaps the panel to nearby edges, keeps it on one screen and stores the
  // place.
  void settle();
  // Opens the pop-over, or closes it when it is open.
  void toggle();
  // Settings… in the context menu opens the settings window through this.
  void setSettingsAction(QAction* a) { settings_ = a; }
  QAction* settingsAction() const { return settings_.data(); }

  BadgePanel* panel() const { return panel_; }
  BadgePopover* popover() const { return popover_; }
  CoreModel* model() const { return model_; }

  // The placing rules, over a list of screens (the first one the primary):
  // the origin after snapping and keeping on a screen, none when no screen
  // is there at all;
  static std::optional<QPoint> settled(QRect frame, const QList<Screen>& screens);
  // the origin before settling when first placed: the stored place when the
  // point just inside its lower-left corner is on a screen's free area,
  // else 20 inside the top-left corner of the primary screen's free area;
  static std::optional<QPoint> placed(std::optional<QPoint> stored, QSize size, const QList<Screen>& screens);
  // the frame after fitting to `want`;
  static QRect fitted(QRect frame, QSize want, QRect available);
  // where the pop-over goes: below the badge, above it when there is no
  // room below, on the badge's screen.
  static QRect popoverGeometry(QRect badge, QRect available, QSize size = BadgePopover::kSize);
  // The screens as Qt has them, the primary first.
  static QList<Screen> screens();
  // "mini_x" and "mini_y" as a place, when both are numbers.
  static std::optional<QPoint> storedPlace(const QString& x, const QString& y);

 signals:
  void settledAt(QPoint origin);
  void popoverOpened();
  void popoverClosed();

 private:
  MiniBadge() = default;
  void make();
  void place();
  void dragMove();
  void watchScreens();
  static QRect availableFor(QRect frame);

  QPointer<CoreModel> model_;
  BadgePanel* panel_ = nullptr;
  QPointer<BadgePopover> popover_;
  QPointer<QAction> settings_;
  struct DragStart {
    QPoint mouse;
    QPoint origin;
  };
  std::optional<DragStart> dragStart_;
  bool screensWatched_ = false;
};
