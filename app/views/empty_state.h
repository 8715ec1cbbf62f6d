// The panel a tab shows in place of an empty list: a symbol, a title and a
// line of description, centred in all the room there is. The whole area can
// take drops of given types.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QMimeData;

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& symbol, const QString& title, const QString& description, QWidget* parent = nullptr);

  void setTexts(const QString& title, const QString& description);
  QString title() const;
  QString description() const;

  // Drops carrying one of `types` (file addresses count only when at least
  // one is a local file) are handed to `drop` and always taken.
  void acceptDrops(const QStringList& types, std::function<void(const QMimeData*)> drop);
  bool accepts(const QMimeData* data) const;

 protected:
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void restyle();

  QString symbol_;
  QLabel* picture_;
  QLabel* title_;
  QLabel* description_;
  QStringList types_;
  std::function<void(const QMimeData*)> drop_;
  bool hovered_ = false;
};
