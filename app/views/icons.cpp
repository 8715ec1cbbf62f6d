/*
 * Turns a symbol name into a coloured pixmap or icon. A table maps the name to a desktop theme
 * name, render() draws the theme's icon or else the bundled SVG, and tinted() keeps only that
 * drawing's shape and fills it with the wanted colour. tintedIcon() wraps this in a
 * DeferredEngine, so drawing waits until the icon is needed. The folder set by setShareDir() is
 * shared state read at each lookup, so a deferred icon uses the folder in force when it is drawn.
 */
#include "views/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace Icons {

namespace {

// An empty value means no override, so setting an empty folder restores the default.
QString& shareOverride() {
  static QString dir;
  return dir;
}

struct Symbol {
  const char16_t* symbol;
  const char16_t* theme;
};

// The theme names are freedesktop's where it has one, the common desktop
// themes' otherwise.
constexpr Symbol kSymbols[] = {
    {u"macwindow", u"window-new"},
    {u"macwindow.on.rectangle", u"go-top"},
    {u"menubar.rectangle", u"open-menu"},
    {u"capsule", u"media-record"},
    {u"person.crop.circle", u"avatar-default"},
    {u"exclamationmark.triangle.fill", u"dialog-warning"},
    {u"wifi.exclamationmark", u"network-offline"},
    {u"paperplane.fill", u"mail-send"},
    {u"circle.fill", u"media-record"},
    {u"pause.circle", u"media-playback-pause"},
    {u"nosign", u"action-unavailable"},
    {u"arrow.down.circle.fill", u"software-update-available"},
    {u"music.note.house", u"folder-music"},
    {u"music.note.list", u"view-media-playlist"},
    {u"bell", u"preferences-system-notifications"},
    {u"arrow.down.circle", u"system-software-update"},
    {u"stethoscope", u"applications-system"},
    {u"folder", u"folder"},
    {u"plus", u"list-add"},
    {u"minus", u"list-remove"},
};

// Exact, case-sensitive match. The pointer leads into the static table and is null for an unknown
// symbol.
const Symbol* find(const QString& symbol) {
  for (const Symbol& s : kSymbols) {
    if (symbol == QStringView(s.symbol)) return &s;
  }
  return nullptr;
}

// Gives a null image when nothing can be drawn. For "bell" it tries
// "preferences-system-notifications-symbolic", then the name without the suffix, then
// icons/bell.svg.
QImage render(const QString& symbol, int side) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, and stray alpha would show up as coloured specks after
  // tinting.
  img.fill(Qt::transparent);
  const Symbol* s = find(symbol);
  if (!s) return {};
  // The one-colour form first: it is drawn in the view's colour anyway.
  const QString name = QString::fromUtf16(s->theme);
  QIcon themed = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
  if (themed.isNull()) themed = QIcon::fromTheme(name);
  if (!themed.isNull()) {
    QPainter p(&img);
    themed.paint(&p, QRect(0, 0, side, side));
    return img;
  }
  QSvgRenderer svg(fallbackFile(symbol));
  if (!svg.isValid()) return {};
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p, QRectF(0, 0, side, side));
  return img;
}

// Stands in for an icon until something needs the real one, then passes requests on to it.
class DeferredEngine : public QIconEngine {
 public:
  DeferredEngine(std::function<QIcon()> make, bool present, QSize natural)
      : make_(std::move(make)), present_(present), natural_(natural) {}

  QIconEngine* clone() const override {
    auto* copy = new DeferredEngine(make_, present_, natural_);
    // A copy takes over an icon already made; one cloned earlier runs make_ for itself.
    copy->icon_ = icon_;
    copy->made_ = made_;
    return copy;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    // As the made icon answers: its natural size, shrunk to fit.
    if (!made_ && present_ && natural_.isValid()) {
      // For a natural size of 18x18, a request for 24x24 answers 18x18 and one for 12x16 answers
      // 12x12.
      return natural_.width() <= size.width() && natural_.height() <= size.height()
                 ? natural_
                 : natural_.scaled(size, Qt::KeepAspectRatio);
    }
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, 1.0, mode, state);
  }
  void virtual_hook(int id, void* data) override {
    if (id != QIconEngine::ScaledPixmapHook) return QIconEngine::virtual_hook(id, data);
    // Asked for device pixels at a ratio: the made icon's own answer.
    auto& arg = *static_cast<QIconEngine::ScaledPixmapArgument*>(data);
    const qreal scale = arg.scale > 0 ? arg.scale : 1.0;
    // The size arrives in device pixels while QIcon::pixmap() expects independent ones: 36x36 at
    // scale 2 is asked for as 18x18 with ratio 2.
    arg.pixmap = icon().pixmap(arg.size / scale, scale, arg.mode, arg.state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  QString iconName() override { return icon().name(); }
  bool isNull() override { return (present_ && !made_) ? false : icon().isNull(); }

 private:
  const QIcon& icon() {
    if (!made_) {
      // Set before the call, so a request arriving while make_ runs gets the empty icon instead of
      // recursing. A null result is kept too and not tried again.
      made_ = true;
      icon_ = make_();
    }
    return icon_;
  }
  std::function<QIcon()> make_;
  bool present_;
  QSize natural_;
  QIcon icon_;
  bool made_ = false;
};

}  // namespace

QString shareDir() {
  if (!shareOverride().isEmpty()) return shareOverride();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ovalis");
}

void setShareDir(const QString& dir) { shareOverride() = dir; }

QString themeName(const QString& symbol) {
  const Symbol* s = find(symbol);
  return s ? QString::fromUtf16(s->theme) : QString();
}

QString fallbackFile(const QString& symbol) {
  if (!find(symbol)) return {};
  QString file = symbol;
  // "paperplane.fill" becomes icons/paperplane-fill.svg; whether the file exists is not checked
  // here.
  file.replace(QLatin1Char('.'), QLatin1Char('-'));
  return shareDir() + QStringLiteral("/icons/") + file + QStringLiteral(".svg");
}

QPixmap tinted(const QString& symbol, const QColor& color, int px, qreal dpr) {
  // 18 pixels at ratio 1.5 give a side of 27; the minimum of 1 avoids an empty image.
  const int side = qMax(1, qRound(px * dpr));
  QImage img = render(symbol, side);
  if (img.isNull()) return {};
  {
    QPainter p(&img);
    // SourceIn keeps the drawing's alpha and replaces its colour, so a multicoloured theme icon
    // also ends up in one colour. The block ends the painter before the image is converted.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), color);
  }
  QPixmap out = QPixmap::fromImage(img);
  out.setDevicePixelRatio(dpr);
  return out;
}

QIcon tintedIcon(const QString& symbol, const QColor& color, int px) {
  // With the bundled drawing there, the symbol is never missing.
  const QString file = fallbackFile(symbol);
  const bool bundled = !file.isEmpty() && QFileInfo::exists(file);
  return deferred(
      [symbol, color, px] {
        // Runs later, hence the captures by value. A ratio that yields no pixmap is left out, and
        // the icon stays null if both do.
        QIcon icon;
        for (qreal dpr : {1.0, 2.0}) {
          const QPixmap pm = tinted(symbol, color, px, dpr);
          if (!pm.isNull()) icon.addPixmap(pm);
        }
        return icon;
      },
      bundled, QSize(px, px));
}

QIcon deferred(std::function<QIcon()> make, bool present, QSize natural) {
  return QIcon(new DeferredEngine(std::move(make), present, natural));
}

QPixmap logo(qreal dpr) { return svgPixmap(QStringLiteral("Logo.svg"), dpr); }

QPixmap svgPixmap(const QString& name, qreal dpr) {
  QSvgRenderer svg(shareDir() + QLatin1Char('/') + name);
  if (!svg.isValid()) return {};
  const QSize natural = svg.defaultSize();
  // The image is sized in device pixels, and the ratio set at the end brings it back to natural
  // size: 120x40 at ratio 2 is drawn as 240x80.
  QImage img(natural * dpr, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p, QRectF(QPointF(0, 0), QSizeF(natural) * dpr));
  p.end();
  QPixmap out = QPixmap::fromImage(img);
  out.setDevicePixelRatio(dpr);
  return out;
}

}  // namespace Icons
