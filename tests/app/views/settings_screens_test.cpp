// Pictures of every settings tab, in a light and a dark palette, saved under
// build/screenshots for a person to look at; the checks are the ones a
// picture can fail at: nothing cut off at the bottom of a tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTabWidget>

#include "support/app_testkit.h"
#include "support/view_testkit.h"
#include "views/settings_view.h"

namespace {

// The dark half of the pictures: these colours are handed to the whole application, and the
// widgets take them from there.
QPalette darkPalette() {
  QPalette p;
  const QColor window(40, 40, 42), base(30, 30, 32), text(235, 235, 235);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(58, 58, 60));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(10, 132, 255));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(80, 80, 82));
  p.setColor(QPalette::Midlight, QColor(70, 70, 72));
  p.setColor(QPalette::Mid, QColor(50, 50, 52));
  p.setColor(QPalette::Dark, QColor(20, 20, 22));
  p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  // The two-argument setColor calls above write a role into all colour groups, disabled included.
  // These three must therefore come after them, or the grey would be overwritten with the normal
  // text colour.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  return p;
}

struct SettingsScreens : ::testing::Test, viewtest::ModelFixture {};

TEST_F(SettingsScreens, EveryTabLightAndDark) {
  // Music has formats both on and off, Karaoke has all of them on and Video has none on.
  fake.formatsJson =
      R"([{"key":"mp3","label":"MP3","group":"Music","on":true},)"
      R"({"key":"m4a","label":"AAC / M4A","group":"Music","on":true},)"
      R"({"key":"flac","label":"FLAC","group":"Music","on":false},)"
      R"({"key":"wav","label":"WAV","group":"Music","on":false},)"
      R"({"key":"cdg","label":"MP3+G","group":"Karaoke","on":true},)"
      R"({"key":"zip","label":"Zipped MP3+G","group":"Karaoke","on":true},)"
      R"({"key":"mp4","label":"MP4","group":"Video","on":false},)"
      R"({"key":"mkv","label":"MKV","group":"Video","on":false}])";
  // The counts agree with each other: 12345 readable, 12 unreadable and 43 pending make 12400, and
  // 10000 music, 2300 karaoke and 45 video make the 12345 readable.
  fake.libraryJson =
      R"({"total":12400,"readable":12345,"unreadable":12,"pending":43,"music":10000,"karaoke":2300,"video":45})";
  fake.setSettingValue("last_upload", "1767225600");
  fake.setSettingValue("chime_device", "usb-speaker-gone");
  // The second path runs to about ninety characters, so the Library tab has to cope with a long
  // folder name.
  model->setFolders({QStringLiteral("/home/dj/Music"),
                     QStringLiteral("/media/dj/Karaoke Drive/Karaoke Collection/Sunfly Hits Volumes 1 to 400 and "
                                    "the Party Packs")});
  signedIn();

  for (bool dark : {false, true}) {
    // The palette is set before the view is built, so each round gets a fresh view that has known
    // no other colours.
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    SettingsView view(*model);
    view.setAutoFillBackground(true);
    view.show();
    apptest::spin(30);
    // In the order of the view's tabs: the same index picks the tab and the name that goes into
    // the file and the failure messages.
    static const char* const names[] = {"library", "requests", "alerts", "updates", "account", "troubleshooting"};
    for (int i = 0; i < 6; ++i) {
      view.tabs()->setCurrentIndex(i);
      apptest::spin(30);
      QWidget* page = view.tabs()->currentWidget();
      // Every label ends inside its tab.
      for (QLabel* l : page->findChildren<QLabel*>()) {
        if (!l->isVisible()) continue;
        // A label may sit in nested widgets, so its corner is mapped to the page before the two
        // are compared.
        const QRect r(l->mapTo(page, QPoint(0, 0)), l->size());
        // QRect::bottom() is top plus height minus one: a label at 100 that is 20 high ends at 119
        // and fits a page 120 high.
        EXPECT_LE(r.bottom(), page->height()) << names[i] << ": " << l->text().toStdString();
        // A label can lie inside the page and still cut its own text. With word wrap,
        // heightForWidth gives the height the text needs at this width, so 32 pixels fail where 48
        // are needed. Without it the answer is -1, the bound becomes 0 and the check passes.
        EXPECT_GE(l->height(), l->heightForWidth(l->width()) > 0 ? l->heightForWidth(l->width()) : 0)
            << names[i] << ": " << l->text().toStdString();
      }
      const QString file = viewtest::screenshotsDir() + QStringLiteral("/settings-") + QLatin1String(names[i]) +
                           (dark ? QStringLiteral("-dark") : QString()) + QStringLiteral(".png");
      ASSERT_TRUE(view.grab().save(file)) << file.toStdString();
    }
  }
  // The palette belongs to the application, not to a view, and would otherwise stay dark for the
  // tests that run after this one.
  QApplication::setPalette(QApplication::style()->standardPalette());

  // The alert text greyed out while the queue is off.
  model->turnQueueOn(false);
  // A new view, built once the queue is already off; tab 1 is Requests.
  SettingsView view(*model);
  view.show();
  view.tabs()->setCurrentIndex(1);
  apptest::spin(30);
  ASSERT_TRUE(view.grab().save(viewtest::screenshotsDir() + QStringLiteral("/settings-requests-queue-off.png")));
}

}  // namespace
