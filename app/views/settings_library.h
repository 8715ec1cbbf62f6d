// LibrarySettings: the Library tab of the settings window. The music
// folders (add, remove, drop), the file types by group, scanning and
// uploading by hand, a one-sentence summary of the library and of the last
// upload, and the two automatic switches.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "model/records.h"

class CoreModel;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class LibrarySettings : public QWidget {
  Q_OBJECT
 public:
  explicit LibrarySettings(CoreModel& model, QWidget* parent = nullptr);

  // The summary sentence for these counts; lastUpload is the stored
  // "last_upload" text.
  static QString libraryText(const LibraryInfo& library, bool haveFolders, const QString& lastUpload);

  const std::optional<QString>& selected() const { return selected_; }
  const QList<FormatItem>& formats() const { return formats_; }
  QListWidget* folderList() const { return folders_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* removeButton() const { return remove_; }
  QPushButton* scanButton() const { return scan_; }
  QPushButton* uploadButton() const { return upload_; }
  QLabel* statusLabel() const { return status_; }
  // The file-type checkbox of a format key; null when it is not shown.
  QCheckBox* formatBox(const QString& key) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void showFolders();
  void showFormats();
  void formatSwitched(int index, bool on);
  void refresh();
  void select(const std::optional<QString>& path);

  CoreModel& model_;
  std::optional<QString> selected_;
  QList<FormatItem> formats_;

  QListWidget* folders_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* remove_ = nullptr;
  QHBoxLayout* columns_ = nullptr;
  QList<QCheckBox*> formatBoxes_;
  QList<QVBoxLayout*> columnLayouts_;
  QPushButton* scan_ = nullptr;
  QPushButton* upload_ = nullptr;
  QLabel* status_ = nullptr;
};
