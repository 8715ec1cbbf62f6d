// The card at the top of the karaoke queue tab: who is singing now, with the
// buttons that finish them and alert their phone. The whole card drags the
// current song out; its context menu brings back the last singer.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

#include "model/records.h"

class CoreModel;
class ElidedLabel;
class GuestPicture;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;

// A text wrapped over at most a given number of lines, the last one elided.
class WrappedText : public QWidget {
 public:
  WrappedText(int maxLines, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  int maxLines_;
};

class NowSingingCard : public QWidget {
  Q_OBJECT
 public:
  explicit NowSingingCard(CoreModel& model, QWidget* parent = nullptr);

  QPushButton* doneButton() const { return done_; }
  QPushButton* alertButton() const { return bell_; }
  bool alerting() const { return alerting_; }
  // What the card shows: the singer's name, song and key, or the line shown
  // while nobody is on stage (empty while someone is).
  QString singerText() const;
  QString songText() const;
  QString keyText() const;
  QString nobodyText() const;

  static QString alertHelp(const std::optional<QueueItem>& now, const QString& alertText);
  static QString bringBackTitle(const QList<QueueUndoEntry>& undo);
  // Sends the alert text to the singer on stage.
  void alert();
  // The card's context menu: bringing back the last singer.
  void fillMenu(QMenu& menu);
  // What a drag of the card carries: the current song's file when it exists,
  // else nothing. The caller owns it.
  QMimeData* dragData() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void refresh();
  void restyle();

  CoreModel& model_;
  bool alerting_ = false;
  QLabel* heading_;
  QWidget* person_;
  GuestPicture* picture_;
  ElidedLabel* name_;
  WrappedText* song_;
  QLabel* key_;
  QLabel* nobody_;
  QPushButton* done_;
  QPushButton* bell_;
  std::optional<QPoint> pressAt_;
};
