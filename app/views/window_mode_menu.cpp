/*
 * Fills a menu with one checkable item per window mode and paints the tray's icon and tooltip from
 * the model. The menu items stay tied to the model: choosing one sets the mode, and both a mode
 * change and the menu's opening bring the checks and the visible items up to date. The icon and
 * tooltip are built afresh from the model on each call and kept nowhere here, so a caller has to
 * ask again after the requests, the connection or the pulse change.
 */
#include "views/window_mode_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFontDatabase>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <memory>

#include "views/icons.h"
#include "views/view_style.h"

namespace WindowModeMenu {

using Mode = CoreModel::WindowMode;

// Mode::normal leaves the switch and shares the last return, so a value outside the enum also
// reads "Window".
QString title(Mode mode) {
  switch (mode) {
    case Mode::top: return QStringLiteral("Float on Top");
    case Mode::menubar: return QStringLiteral("Menu Bar");
    case Mode::mini: return QStringLiteral("Mini Badge");
    case Mode::normal: break;
  }
  return QStringLiteral("Window");
}

QString symbol(Mode mode) {
  switch (mode) {
    case Mode::top: return QStringLiteral("macwindow.on.rectangle");
    case Mode::menubar: return QStringLiteral("menubar.rectangle");
    case Mode::mini: return QStringLiteral("capsule");
    case Mode::normal: break;
  }
  return QStringLiteral("macwindow");
}

// Makes items for all four modes, offered or not, and lets refresh hide the rest. A mode that is
// offered later therefore appears without the menu being rebuilt.
QList<QAction*> addTo(QMenu& menu, CoreModel& model, QAction* before) {
  auto* group = new QActionGroup(&menu);
  group->setExclusive(true);
  const QColor ink = menu.palette().color(QPalette::WindowText);
  QList<QAction*> items;
  for (Mode mode : {Mode::normal, Mode::top, Mode::menubar, Mode::mini}) {
    auto* a = new QAction(Icons::tintedIcon(symbol(mode), ink, 16), title(mode), &menu);
    a->setCheckable(true);
    // The mode travels with the action as an int, which is how refresh learns which mode an item
    // stands for.
    a->setData(int(mode));
    group->addAction(a);
    menu.insertAction(before, a);
    items.append(a);
    QPointer<CoreModel> m(&model);
    QObject::connect(a, &QAction::triggered, &model, [m, mode] {
      // The item already in force stays as it is.
      if (!m || m->windowMode() == mode) return;
      m->setWindowMode(mode);
    });
  }
  // The group is a child of the menu and the context of both connections below, so refresh stops
  // with the menu even when the model lives on.
  const auto refresh = [group, m = QPointer<CoreModel>(&model)] {
    if (!m) return;
    const QList<Mode> offered = m->offeredWindowModes();
    for (QAction* a : group->actions()) {
      const Mode mode = Mode(a->data().toInt());
      a->setVisible(offered.contains(mode));
      // setChecked emits toggled but not triggered, so moving the check here does not set the mode
      // again.
      a->setChecked(m->windowMode() == mode);
    }
  };
  // Needed even though aboutToShow is connected next: addWhenShown calls addTo from inside that
  // signal, and a connection made during an emission is not reached by it.
  refresh();
  QObject::connect(&menu, &QMenu::aboutToShow, group, refresh);
  QObject::connect(&model, &CoreModel::windowModeChanged, group, refresh);
  return items;
}

void addWhenShown(QMenu& menu, CoreModel& model, QAction* before) {
  // The handler has to know its own connection, which exists only once connect returns; the shared
  // pointer lets it read the handle later. The menu, the model and a non-null `before` must still
  // exist at the first opening.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, &model, before, once] {
    // Without this each opening would add another four items.
    QObject::disconnect(*once);
    addTo(menu, model, before);
  });
}

}  // namespace WindowModeMenu

namespace MenuBarLabel {

QImage render(const CoreModel& model, int px, const QPalette& palette) {
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  // Between pulses the mark falls back to ink, and the warning triangle can then show; during a
  // coloured pulse the note list wins even without a connection.
  const bool colored = model.unseen() && model.pulseOn();
  const QColor ink = palette.color(QPalette::Active, QPalette::WindowText);
  const QColor accent = ViewStyle::accent(palette);
  // A tray sits on a panel of its own colour, light or dark whatever the
  // program's palette: a thin rim in the window colour keeps the mark and
  // the count apart from either.
  const QColor rim = palette.color(QPalette::Active, QPalette::Window);
  QString sym = QStringLiteral("music.note.list");
  if (!colored && !model.state().connected) sym = QStringLiteral("exclamationmark.triangle.fill");
  // The rim takes a sixteenth of the size on each side, at least one pixel: 22 gives a rim of 1
  // and a mark of 20, 64 gives 4 and 56.
  const int r = qMax(1, px / 16);
  const int inner = qMax(1, px - 2 * r);
  const QPixmap mark = Icons::tinted(sym, colored ? accent : ink, inner);
  const QPixmap markRim = Icons::tinted(sym, rim, inner);

  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int dx = -r; dx <= r; ++dx) {
    for (int dy = -r; dy <= r; ++dy) {
      // Stamps the mark in the rim colour at every offset within a rough disc. The added 1 keeps
      // the diagonals at r = 1, where the limit is 2; at r = 2 the limit is 5, so (1,2) counts and
      // (2,2) does not.
      if ((dx || dy) && dx * dx + dy * dy <= r * r + 1) p.drawPixmap(r + dx, r + dy, markRim);
    }
  }
  p.drawPixmap(r, r, mark);
  const qsizetype count = model.requests().size();
  if (count > 0) {
    const QString digits = QString::number(count);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setBold(true);
    // For a 22 pixel icon inner is 20, so the pill is 11 high and the figure starts at 9 pixels.
    const int h = qMax(7, qRound(inner * 0.56));
    f.setPixelSize(qMax(6, qRound(h * 0.8)));
    QFontMetrics fm(f);
    // Many digits shrink the figure so the pill stays inside the icon.
    while (fm.horizontalAdvance(digits) + h / 2 > inner && f.pixelSize() > 5) {
      f.setPixelSize(f.pixelSize() - 1);
      fm = QFontMetrics(f);
    }
    // Never narrower than it is high, so a single narrow digit sits in a circle, and never wider
    // than the mark.
    const int w = qMin(inner, qMax(h, fm.horizontalAdvance(digits) + h / 2));
    const QRectF pill(r + inner - w, r + inner - h, w, h);
    QPainterPath rimPath;
    const QRectF around = pill.adjusted(-r, -r, r, r);
    rimPath.addRoundedRect(around, around.height() / 2.0, around.height() / 2.0);
    p.fillPath(rimPath, rim);
    QPainterPath path;
    path.addRoundedRect(pill, h / 2.0, h / 2.0);
    p.fillPath(path, colored ? accent : ink);
    p.setFont(f);
    p.setPen(colored ? palette.color(QPalette::Active, QPalette::HighlightedText) : rim);
    p.drawText(pill, Qt::AlignCenter, digits);
  }
  return img;
}

QIcon icon(const CoreModel& model, const QPalette& palette) {
  QIcon out;
  // Each size is painted on its own rather than scaled, so rim and figure are worked out for the
  // pixels they get.
  for (int px : {16, 22, 24, 32, 48, 64}) out.addPixmap(QPixmap::fromImage(render(model, px, palette)));
  return out;
}

QString toolTip(const CoreModel& model) {
  const qsizetype count = model.requests().size();
  const QLocale locale;
  QString line = count == 0   ? QStringLiteral("No requests")
                 : count == 1 ? QStringLiteral("1 request")
                              : locale.toString(count) + QStringLiteral(" requests");
  if (model.unseen()) line += QStringLiteral(", new ones unseen");
  const AppState& s = model.state();
  // A taken-over sign-in is named first, whatever the connected flag says.
  const QString state = s.problem == QLatin1String("taken_over") ? QStringLiteral("Signed in on another computer")
                        : s.connected                            ? QStringLiteral("Connected")
                                                                 : QStringLiteral("Not connected");
  return QStringLiteral("Ovalis\n") + line + QLatin1Char('\n') + state;
}

}  // namespace MenuBarLabel
