// Text styles, colours and small drawing pieces shared by the main window's
// views. Sizes are in device-independent pixels; the text styles are scaled
// from the application font so they follow the desktop's choice.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <QWidget>

namespace ViewStyle {

QFont caption(const QFont& body);
QFont callout(const QFont& body);
QFont title3(const QFont& body);
QFont semibold(QFont f);

bool isDark(const QPalette& p);
QColor withAlpha(QColor c, qreal alpha);
// The text colour, the dimmed text colour and the selection accent.
QColor primary(const QPalette& p);
QColor secondary(const QPalette& p);
QColor accent(const QPalette& p);
// The desktop's signal colours, a little lighter on a dark palette.
QColor green(const QPalette& p);
QColor orange(const QPalette& p);
QColor red(const QPalette& p);
QColor yellow(const QPalette& p);
QColor blue(const QPalette& p);

// text without the given characters at either end.
QString trimChars(const QString& text, QStringView chars);
// Spaces and tabs.
QString trimBlanks(const QString& text);

}  // namespace ViewStyle

// A one-pixel line across the window.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {1, 1}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};
