/*
 * Drives the folder picker the way a user would: opens it on a temporary folder, selects two of
 * the three folders in it and presses the accept button. The paths it then reports must be exactly
 * those two.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "model/alerts.h"
#include "support/app_testkit.h"

namespace {

// The picker must hand back several folders at once, as the DJ chose them.
TEST(FolderPicker, TakesSeveralFolders) {
  QTemporaryDir tmp;
  for (const char* name : {"House", "Karaoke", "Rock"}) QDir(tmp.path()).mkdir(QString::fromLatin1(name));
  std::unique_ptr<QFileDialog> picker(newFolderPicker(QStringLiteral("Add a music folder"), QStringLiteral("Add"),
                                                      tmp.path()));
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Add a music folder"));
  EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
  EXPECT_EQ(QDir(picker->directory()).absolutePath(), QDir(tmp.path()).absolutePath());
  picker->show();

  // This is the object name that Qt's own file dialog gives its list, so the test depends on that
  // dialog being used rather than a native one.
  auto* list = picker->findChild<QAbstractItemView*>(QStringLiteral("listView"));
  ASSERT_NE(list, nullptr);
  auto* files = qobject_cast<QFileSystemModel*>(list->model());
  ASSERT_NE(files, nullptr);
  const QModelIndex root = list->rootIndex();
  // QFileSystemModel reads folders in the background, so the rows turn up some time after the
  // dialog is shown.
  ASSERT_TRUE(apptest::waitFor([&] { return files->rowCount(root) == 3; }));
  QModelIndex house, rock;
  for (int row = 0; row < 3; ++row) {
    const QModelIndex i = files->index(row, 0, root);
    if (files->fileName(i) == QLatin1String("House")) house = i;
    if (files->fileName(i) == QLatin1String("Rock")) rock = i;
  }
  ASSERT_TRUE(house.isValid() && rock.isValid());
  // Select without Clear adds to what is selected. The selection model doesn't enforce the view's
  // mode, so the mode is checked on its own below; without it a user could not pick two folders.
  list->selectionModel()->select(house, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list->selectionModel()->select(rock, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);

  auto* buttons = picker->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QPushButton* add = nullptr;
  for (QAbstractButton* b : buttons->buttons()) {
    if (b->text() == QLatin1String("Add")) add = qobject_cast<QPushButton*>(b);
  }
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isEnabled());
  QSignalSpy chosen(picker.get(), &QFileDialog::filesSelected);
  add->click();
  ASSERT_EQ(chosen.count(), 1);
  QStringList paths = chosen.first().first().toStringList();
  // Sorted so that the order in which the dialog lists the paths doesn't matter.
  paths.sort();
  EXPECT_EQ(paths, (QStringList{tmp.path() + QStringLiteral("/House"), tmp.path() + QStringLiteral("/Rock")}));
  EXPECT_EQ(picker->result(), QDialog::Accepted);
}

}  // namespace
