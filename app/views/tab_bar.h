// The strip of tab buttons under the banners: Requests, Karaoke Queue (while
// the queue is in use) and Search, with counts, the pulse of unseen requests,
// and tabs that open when a drag rests on them.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "model/core_model.h"

class QTimer;
class QVariantAnimation;
class QHBoxLayout;

class TabButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kHoverMs = 500;

  TabButton(CoreModel& model, CoreModel::Tab tab, QWidget* parent = nullptr);

  CoreModel::Tab tab() const { return tab_; }
  bool selected() const { return model_.tab() == tab_; }
  bool pulses() const { return tab_ == CoreModel::Tab::requests && model_.unseen(); }
  // The fill the capsule settles on, and the one drawn now.
  QColor targetFill() const;
  QColor fill() const { return fill_; }
  bool targeted() const { return hoverTimer_ != nullptr; }
  // The title in the font it is drawn in.
  QFont titleFont() const;
  static QStringList acceptedTypes();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void clicked_();
  void restyle(bool animate);
  void dropTimer();

  CoreModel& model_;
  CoreModel::Tab tab_;
  QTimer* hoverTimer_ = nullptr;
  QColor fill_;
  QVariantAnimation* fade_;
};

class TabBar : public QWidget {
  Q_OBJECT
 public:
  explicit TabBar(CoreModel& model, QWidget* parent = nullptr);

  // The pairs of titles tried in turn; the first strip that fits is shown.
  static const QList<QStringList>& titlePairs();
  TabButton* button(CoreModel::Tab tab) const;
  // Index into titlePairs of the strip shown.
  int strip() const { return strip_; }
  // The width the strip with the given titles needs, padding included.
  int stripWidth(int pair) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void retitle();
  QStringList titlesFor(int pair) const;
  int chooseStrip() const;

  CoreModel& model_;
  QWidget* capsule_;
  QHBoxLayout* row_;
  TabButton* requests_;
  TabButton* queue_;
  TabButton* search_;
  int strip_ = 0;
};
