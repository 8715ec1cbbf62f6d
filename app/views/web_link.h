// WebLink: a title beside a small "opens outside" symbol that opens its
// address in the default web browser. An address that is not a valid web
// address shows nothing.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;

class WebLink : public QWidget {
  Q_OBJECT
 public:
  WebLink(const QString& title, const QString& url, QWidget* parent = nullptr);

  QString title() const { return title_; }
  QUrl url() const { return url_; }
  // Whether the address forms a valid URL, so the link is shown at all.
  bool valid() const { return valid_; }
  // Points the link elsewhere (the account page follows the test-server box).
  void setUrl(const QString& url);

  // The symbol drawn beside the title, in colour c, side pixels square.
  static QPixmap outsideSymbol(const QColor& c, int side, qreal dpr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // A link without a valid address stays hidden.
  void setVisible(bool visible) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void open();

  QString title_;
  QUrl url_;
  bool valid_ = false;
  bool hover_ = false;
  bool hiddenForAddress_ = false;
};
