// GetStartedView: what the main window shows while the library has no songs
// and nothing is being scanned: two steps, choose the music folders and scan
// them, with the controls for both.
#pragma once

#include <QLabel>
#include <QWidget>

class CoreModel;
class QPushButton;
class QVBoxLayout;

// One line of text that, when too long, keeps its beginning and end with an
// ellipsis in the middle; the whole text is its tooltip.
class MiddleElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit MiddleElidedLabel(const QString& text, QWidget* parent = nullptr);
  const QString& fullText() const { return full_; }
  // The text as drawn at the current width.
  QString shownText() const;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString full_;
};

class GetStartedView : public QWidget {
  Q_OBJECT
 public:
  explicit GetStartedView(CoreModel& model, QWidget* parent = nullptr);

  // The number badge of a step, filled in the accent colour when done.
  class Badge : public QWidget {
   public:
    Badge(int number, bool done, QWidget* parent);
    bool done() const { return done_; }
    void setDone(bool done);
    QColor fill() const;
    QSize sizeHint() const override { return {26, 26}; }

   protected:
    void paintEvent(QPaintEvent*) override;

   private:
    int number_;
    bool done_;
  };

 private:
  void rebuildFolders();
  QWidget* step(int number, const QString& title, const QString& detail, bool done, QWidget* content);

  CoreModel& model_;
  QWidget* folderList_ = nullptr;
  QVBoxLayout* folderRows_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  Badge* scanBadge_ = nullptr;
};
