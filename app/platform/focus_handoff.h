// Focus hand-off for the windows that show the main content over the DJ
// software (the tray's drop-down and the badge's pop-over): while one is
// open this program is the active one so that typing reaches it; when it
// closes, the program that was in front before gets the focus back.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QWidget;

// What the desktop says about its active window. The X11 form is in
// focus_handoff_x11; tests give their own.
class ActiveWindows {
 public:
  struct Window {
    quint64 id = 0;
    qint64 pid = 0;  // 0: not known
    bool operator==(const Window&) const = default;
  };
  virtual ~ActiveWindows() = default;
  // The window in front now, if any.
  virtual std::optional<Window> frontmost() = 0;
  // Whether that window still exists (its program still runs).
  virtual bool exists(const Window& w) = 0;
  // Whether this program still holds the focus: one of its windows is in
  // front, or none is (the focus left with the window that folded).
  virtual bool thisProgramActive() = 0;
  // Gives the focus to the window, as a pager would.
  virtual void activate(const Window& w) = 0;
};

class FocusHandoff : public QObject {
  Q_OBJECT
 public:
  static constexpr int kGiveBackMs = 200;

  static FocusHandoff& shared();
  // The desktop's layer: X11's on X11, none elsewhere (then nothing is
  // remembered or given back). Tests put a fake in.
  void setWindows(std::shared_ptr<ActiveWindows> windows);

  // Remembers the window in front unless it is this program's own, then
  // makes `window` (the drop-down or the pop-over) the active one.
  void take(QWidget* window);
  // 0.2 s later: gives the focus back to the remembered window if it still
  // exists, this program still holds the focus and shows no titled window.
  void giveBack();

  const std::optional<ActiveWindows::Window>& previous() const { return previous_; }
  // A visible window of this program with a title bar (main, settings,
  // help, licence), which keeps the focus here.
  static bool titledWindowShown();

 signals:
  // After a hand-back that activated the remembered window.
  void gaveBack();

 private:
  FocusHandoff() = default;
  bool isOwn(const ActiveWindows::Window& w) const;
  std::shared_ptr<ActiveWindows> windows_;
  bool windowsChosen_ = false;
  std::optional<ActiveWindows::Window> previous_;
  ActiveWindows* windows();
};

// Watches a drop-down window: its showing takes the focus, its hiding gives
// it back, each only on a real change.
class DropDownFocus : public QObject {
  Q_OBJECT
 public:
  explicit DropDownFocus(QWidget* window);
  bool shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void check();
  QPointer<QWidget> window_;
  bool shown_ = false;
};
