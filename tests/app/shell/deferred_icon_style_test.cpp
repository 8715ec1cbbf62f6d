// The program's style: the desktop's own, with the menu bar's overflow arrow
// drawn only when it is first painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>

#include "shell/deferred_icon_style.h"

namespace {

// Checks that the installed style yields the same overflow arrow images as the desktop style,
// first straight from standardIcon, then from a cramped menu bar's button. An untouched style of
// the same name, created before install, is the yardstick. The application's style is shared by
// the whole process, so the test ends by setting a fresh desktop style.
TEST(DeferredIconStyle, TheOverflowArrowDrawsAsTheDesktopStyleDrawsItInANarrowMenuBar) {
  const QString name = QApplication::style()->name();
  std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
  DeferredIconStyle::install();
  for (auto arrow : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    const QIcon icon = QApplication::style()->standardIcon(arrow);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16).toImage(), plain->standardIcon(arrow).pixmap(16).toImage()) << int(arrow);
  }
  // Another standard icon is the desktop style's as it is.
  EXPECT_EQ(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage(),
            plain->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());

  QMainWindow w;
  for (const char* title : {"&File", "&Edit", "&Window", "&Help"}) w.menuBar()->addMenu(QString::fromLatin1(title));
  // Four menu titles cannot fit in 90 pixels, which makes the menu bar show its extension button.
  w.resize(90, 200);
  w.show();
  QCoreApplication::processEvents();
  QToolButton* more = nullptr;
  // The menu bar may own tool buttons that are hidden, so only a visible one counts.
  for (QToolButton* b : w.menuBar()->findChildren<QToolButton*>())
    if (b->isVisible()) more = b;
  ASSERT_NE(more, nullptr) << "the menus do not fit: the arrow shows";
  EXPECT_EQ(more->icon().pixmap(16).toImage(),
            plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage());
  QApplication::setStyle(QStyleFactory::create(name));
}

}  // namespace
