/*
 * Builds a scrolling page with a header and two numbered steps, one for picking folders and one
 * for scanning them. The buttons only call the model; the view does not edit its own folder list.
 * When the model reports foldersChanged, rebuildFolders makes all the rows anew and sets the add
 * button's look, the scan button's enabled state and the second badge from whether there are
 * folders. The constructor runs the same method once at its end, so the first display and later
 * updates share one path.
 */
#include "views/get_started_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/text_style.h"

namespace {

// An upper limit: in a narrower window the column shrinks with it.
constexpr int kColumnWidth = 520;

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

// The header's symbol: a house with a note in it, in the accent colour.
class HouseNote : public QWidget {
 public:
  explicit HouseNote(QWidget* parent) : QWidget(parent) { setFixedSize(48, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const qreal w = width(), h = height();
    QPen pen(accent, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Points are fractions of the widget's size: the roof's peak lies at (24, 2.64) in 48 by 44.
    // The walls are a second, open-topped line starting at 0.36 of the height, just under the
    // roof, which is at about 0.35 there, so the thick strokes meet.
    QPainterPath house;
    house.moveTo(w * 0.08, h * 0.46);
    house.lineTo(w * 0.5, h * 0.06);
    house.lineTo(w * 0.92, h * 0.46);
    house.moveTo(w * 0.2, h * 0.36);
    house.lineTo(w * 0.2, h * 0.94);
    house.lineTo(w * 0.8, h * 0.94);
    house.lineTo(w * 0.8, h * 0.36);
    p.drawPath(house);
    // The note: a stem with a flag and a filled head.
    p.setPen(QPen(accent, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(w * 0.56, h * 0.78), QPointF(w * 0.56, h * 0.38));
    p.drawLine(QPointF(w * 0.56, h * 0.38), QPointF(w * 0.68, h * 0.48));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    // The head reaches to 0.48 + 0.09 = 0.57 of the width, just past the stem at 0.56, so the two
    // join without a gap.
    p.drawEllipse(QPointF(w * 0.48, h * 0.78), w * 0.09, h * 0.075);
  }
};

// A cross in the given colour, for the remove buttons.
QIcon crossIcon(const QColor& c, qreal dpr) {
  const int side = 14;
  QPixmap pm(QSize(side, side) * dpr);
  // Must be set before the painter opens: the drawing below then works in 14 by 14 logical units
  // whatever the density. At a ratio of 2 the pixmap holds 28 by 28 pixels and the cross stays
  // sharp.
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(side - 3.5, side - 3.5));
  p.drawLine(QPointF(side - 3.5, 3.5), QPointF(3.5, side - 3.5));
  return QIcon(pm);
}

}  // namespace

// QLabel's own text is replaced by the shortened form as the width changes, so full_ keeps the
// original to measure and shorten from.
MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
  setToolTip(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setText(text);
}

QString MiddleElidedLabel::shownText() const { return text(); }

// Lets a layout squeeze the label down to about one letter on each side of the ellipsis. With
// QLabel's own minimum, a long path would hold the row at the width of its text and nothing would
// be shortened.
QSize MiddleElidedLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("a…b")), QLabel::minimumSizeHint().height()}; }

// Measured from full_, not from the text on show: a label that was shortened once would otherwise
// ask only for its short width and not grow back when there is room. The 2 extra pixels leave a
// little slack for the width that elidedText has to fit.
QSize MiddleElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
  // setText makes the layout reconsider the label, which can lead back here; setting it only when
  // it differs lets that settle.
  if (shown != text()) setText(shown);
}

GetStartedView::Badge::Badge(int number, bool done, QWidget* parent)
    : QWidget(parent), number_(number), done_(done) {
  setFixedSize(26, 26);
  setObjectName(QStringLiteral("stepBadge"));
  // The number is painted, not held in a label, so assistive tools get it from this name.
  setAccessibleName(QString::number(number));
}

void GetStartedView::Badge::setDone(bool done) {
  done_ = done;
  update();
}

// Taken from the palette at each paint, so a theme change shows without stored colours. The step
// not yet done gets the secondary text colour at 35 percent opacity, which lets the window's
// background through.
QColor GetStartedView::Badge::fill() const {
  if (done_) return palette().color(QPalette::Highlight);
  QColor grey = TextStyle::secondary(this);
  grey.setAlphaF(0.35f);
  return grey;
}

void GetStartedView::Badge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill());
  p.drawEllipse(rect());
  // Black on a light window; on a dark one black would sink into the dark
  // grey and the deep accent, so the number takes the text colour there.
  const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
  // The text colour has to go with the fill: the accent circle pairs with HighlightedText, the
  // grey one with WindowText.
  const QPalette::ColorRole ink = done_ ? QPalette::HighlightedText : QPalette::WindowText;
  p.setPen(dark ? palette().color(ink) : QColor(Qt::black));
  p.setFont(TextStyle::headline());
  p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}

GetStartedView::GetStartedView(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("getStartedScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(scroll);

  // Made without a parent; the scroll area takes ownership in setWidget below, once the page's
  // layout is in place.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("getStartedPage"));
  auto* centring = new QHBoxLayout(page);
  centring->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(page);
  column->setMaximumWidth(kColumnWidth);
  centring->addStretch(1);
  // With 1000 against 1 on each side, the column takes nearly all the width until it reaches its
  // maximum, and the stretches then share the rest. In a page 720 wide the column gets 520 and 100
  // is left on either side.
  centring->addWidget(column, 1000, Qt::AlignTop);
  centring->addStretch(1);
  auto* parts = new QVBoxLayout(column);
  parts->setContentsMargins(24, 24, 24, 24);
  parts->setSpacing(22);

  // The header.
  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  header->addWidget(new HouseNote(column), 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Let's find your songs"), column);
  title->setFont(TextStyle::title2());
  title->setAlignment(Qt::AlignHCenter);
  header->addWidget(title);
  auto* intro = wrapped(QStringLiteral("Your tunedeck is empty. Two steps and your guests can search it."), column);
  intro->setAlignment(Qt::AlignHCenter);
  TextStyle::makeSecondary(intro);
  header->addWidget(intro);
  parts->addLayout(header);

  // Step 1: the folders, then the add button.
  auto* folders = new QWidget(column);
  auto* foldersLayout = new QVBoxLayout(folders);
  foldersLayout->setContentsMargins(0, 0, 0, 0);
  foldersLayout->setSpacing(8);
  // The rows have a widget of their own, so rebuildFolders can hide the whole list when it is
  // empty and no gap stays above the add button.
  folderList_ = new QWidget(folders);
  folderList_->setObjectName(QStringLiteral("folderList"));
  folderRows_ = new QVBoxLayout(folderList_);
  folderRows_->setContentsMargins(0, 0, 0, 0);
  folderRows_->setSpacing(4);
  foldersLayout->addWidget(folderList_);
  addButton_ = new QPushButton(folders);
  addButton_->setObjectName(QStringLiteral("addFolder"));
  foldersLayout->addWidget(addButton_, 0, Qt::AlignLeft);
  parts->addWidget(step(1, QStringLiteral("Choose your music folders"),
                        QStringLiteral("Wherever your music, karaoke and videos live. Pick as many as you like."), true,
                        folders));

  // Step 2: scanning.
  auto* scanRow = new QWidget(column);
  auto* scanLine = new QHBoxLayout(scanRow);
  scanLine->setContentsMargins(0, 0, 0, 0);
  scanButton_ = new QPushButton(QStringLiteral("Scan Now"), scanRow);
  scanButton_->setObjectName(QStringLiteral("scanNow"));
  TextStyle::makeProminent(scanButton_);
  scanLine->addWidget(scanButton_);
  scanLine->addStretch(1);
  QWidget* scan = step(2, QStringLiteral("Scan them"),
                       QStringLiteral("Finding the songs takes seconds. Song lengths and tags are read afterwards in "
                                      "the background, so you can keep working."),
                       false, scanRow);
  scanBadge_ = scan->findChild<Badge*>();
  parts->addWidget(scan);

  auto* note = wrapped(QStringLiteral("Folders and file types can be changed any time in Settings."), column);
  note->setFont(TextStyle::callout());
  TextStyle::makeSecondary(note);
  parts->addWidget(note);
  parts->addStretch(1);
  scroll->setWidget(page);

  connect(addButton_, &QPushButton::clicked, this, [this] { model_.addFolders(); });
  connect(scanButton_, &QPushButton::clicked, this, [this] { model_.startScan(); });
  connect(&model_, &CoreModel::foldersChanged, this, &GetStartedView::rebuildFolders);
  // Has to come after everything above: it uses the row layout, both buttons and scanBadge_.
  rebuildFolders();
}

// Lays out one step: the badge at the left, and heading, explanation and controls stacked beside
// it. The content is built by the caller under another parent and moves into the box here, so it
// is then deleted with the step. The box is named after its number, as in "step1".
QWidget* GetStartedView::step(int number, const QString& title, const QString& detail, bool done, QWidget* content) {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("step%1").arg(number));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new Badge(number, done, box), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(8);
  auto* heading = new QLabel(title, box);
  heading->setFont(TextStyle::headline());
  text->addWidget(heading);
  auto* explain = wrapped(detail, box);
  TextStyle::makeSecondary(explain);
  text->addWidget(explain);
  content->setParent(box);
  text->addWidget(content);
  row->addLayout(text, 1);
  return box;
}

void GetStartedView::rebuildFolders() {
  // A row's own remove button may be what changed the folders: the old rows
  // leave the view now and are deleted once that click has finished.
  while (QLayoutItem* item = folderRows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt hands the item over to the caller, and a layout item does not own its widget, so the
    // two are disposed of separately.
    delete item;
  }
  const QStringList& folders = model_.folders();
  const QColor grey = TextStyle::secondary(this);
  for (const QString& path : folders) {
    auto* row = new QWidget(folderList_);
    row->setObjectName(QStringLiteral("folderRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto* name = new MiddleElidedLabel(path, row);
    name->setObjectName(QStringLiteral("folderPath"));
    line->addWidget(name, 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps the remove button at the right edge. When the row gets
    // too narrow for the path, the label gives way instead.
    line->addStretch(1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeFolder"));
    remove->setAutoRaise(true);
    remove->setIcon(crossIcon(grey, devicePixelRatioF()));
    remove->setToolTip(QStringLiteral("Remove this folder"));
    remove->setAccessibleName(QStringLiteral("Remove this folder"));
    // The path is captured by value, because the loop's reference points into the model's list,
    // and that list changes when a folder is removed.
    connect(remove, &QToolButton::clicked, this, [this, path] { model_.removeFolder(path); });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    folderRows_->addWidget(row);
  }
  folderList_->setVisible(!folders.isEmpty());

  const bool any = !folders.isEmpty();
  addButton_->setText(any ? QStringLiteral("Add Another Folder…") : QStringLiteral("Add a Folder…"));
  // The same button is kept across rebuilds, so the look of the other state has to be undone: with
  // folders present it gets back the view's own palette and font. Without folders, adding one is
  // the step to take, so it stands out and scanning is disabled.
  if (any) {
    addButton_->setPalette(palette());
    addButton_->setFont(font());
  } else {
    TextStyle::makeProminent(addButton_);
  }
  addButton_->setProperty("prominent", !any);
  scanButton_->setEnabled(any);
  // The second step's badge follows whether there is anything to scan.
  scanBadge_->setDone(any);
}
