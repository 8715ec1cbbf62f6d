// The Search tab: the DJ's own songs by words and by kind, with kind, title,
// disc ID and length; results drag into the DJ software, show in the file
// manager and copy their path. Typing searches once the DJ pauses; a new
// kind searches at once.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "model/records.h"

class CoreModel;
class EmptyState;
class FileManagerDBus;
class ListTable;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;

class SearchView : public QWidget {
  Q_OBJECT
 public:
  // The pause after the last keystroke before a search runs.
  static constexpr int kDelayMs = 180;

  explicit SearchView(CoreModel& model, QWidget* parent = nullptr);
  ~SearchView() override;

  QLineEdit* field() const { return field_; }
  QToolButton* clearButton() const { return clear_; }
  QComboBox* kindChoice() const { return kind_; }
  ListTable* list() const { return list_; }
  EmptyState* emptyState() const { return empty_; }
  QLabel* countLine() const { return count_; }
  bool showsList() const;
  const std::optional<qint64>& selected() const { return selected_; }
  // Whether a delayed search is waiting to run.
  bool searchPending() const;

  // The context menu of a result: "Show in Files" (only while the file is
  // there) and "Copy File Path".
  void fillMenu(QMenu& menu, const SongItem& song);
  // What "Show in Files" goes through: the session bus's file manager unless
  // one is given (the view takes it).
  void setFileManager(FileManagerDBus* files);
  FileManagerDBus* fileManager();

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void edited(const QString& text);
  void kindChosen(int index);
  void refresh();
  void applyList();
  void restyle();

  CoreModel& model_;
  QWidget* group_;
  QLabel* magnifier_;
  QLineEdit* field_;
  QToolButton* clear_;
  QComboBox* kind_;
  QStackedWidget* body_;
  ListTable* list_;
  EmptyState* empty_;
  QLabel* count_;
  std::optional<qint64> selected_;
  // The delayed search lives with the model, so it still runs when the view
  // goes first.
  QPointer<QTimer> debounce_;
  FileManagerDBus* files_ = nullptr;
};
