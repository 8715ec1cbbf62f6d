// A guest's round picture: the profile picture when there is one, otherwise
// a coloured circle with the guest's initials.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QPainter;

class GuestPicture : public QWidget {
  Q_OBJECT
 public:
  // avatar: the picture file's path, optionally followed by "?" and a suffix.
  GuestPicture(const QString& avatar, const QString& name, int size, QWidget* parent = nullptr);

  void setGuest(const QString& avatar, const QString& name);
  const std::optional<QImage>& image() const { return image_; }
  QColor color() const { return colorFor(name_); }
  QString initials() const { return initialsFor(name_); }
  int pictureSize() const { return size_; }

  // 32-bit FNV-1a over the UTF-16 code units of the lower-cased name.
  static std::uint32_t nameHash(const QString& name);
  static int colorIndex(const QString& name) { return int(nameHash(name) % 8); }
  static QColor colorFor(const QString& name);
  static QString initialsFor(const QString& name);
  static std::optional<QImage> loadImage(const QString& avatar);
  // Draws a picture into box (a square) with p, as the view does: for list
  // delegates that paint rows instead of holding a view per row.
  static void paint(QPainter& p, const QRectF& box, const QImage* image, const QString& name, const QFont& font);

  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString avatar_;
  QString name_;
  int size_;
  std::optional<QImage> image_;
};
