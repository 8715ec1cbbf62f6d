// The status picker's drop-down list, as the DJ opens it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTemporaryDir>

#include "model/core_model.h"
#include "support/app_testkit.h"
#include "support/fake_core.h"
#include "views/status_picker.h"

// Opens the real list and compares the width each entry asks for with the width the list has to
// draw in; an entry that needs more would be cut short.
TEST(StatusPicker, TheDropDownListShowsEveryEntryWhole) {
  FakeCore fake;
  fake.stateJson = "{\"signed_in\":true,\"user\":\"dj\",\"connected\":true,\"app_status\":2}";
  QTemporaryDir dir;
  CoreModel model(FakeCore::api(), {QStringLiteral("ovalis"), QStringLiteral("--data"), dir.path()}, dir.path());
  ASSERT_EQ(model.start(), 1);
  StatusPicker picker(model);
  picker.show();
  auto* combo = picker.findChild<QComboBox*>();
  ASSERT_TRUE(combo);
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  // The list has its final width only once it is open, so measuring waits for that.
  ASSERT_TRUE(apptest::waitFor([&] { return view->isVisible(); }, 3000));
  for (int row = 0; row < combo->count(); ++row) {
    const QModelIndex index = view->model()->index(row, 0);
    // Equal widths still fit, hence less or equal.
    EXPECT_LE(view->sizeHintForIndex(index).width(), view->viewport()->width())
        << combo->itemText(row).toStdString() << " is cut short";
  }
  combo->hidePopup();
}
