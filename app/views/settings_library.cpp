/*
 * Shows the music folders, file types and library summary, and hands the DJ's changes to the
 * model. The folder list is rebuilt whenever the model reports a change, even while the tab is
 * hidden; the file types are loaded anew each time the tab is shown. The buttons and the summary
 * follow the model's signals through refresh, which works only while the tab is visible. selected_
 * holds the chosen folder's path apart from the list rows, so it survives a rebuild.
 */
#include "views/settings_library.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/icons.h"
#include "views/note.h"
#include "views/setting_toggle.h"
#include "views/text_style.h"

namespace {

// The folder list, which also takes folders dropped from the file manager.
class FolderList : public QListWidget {
 public:
  FolderList(CoreModel& model, QWidget* parent) : QListWidget(parent), model_(model) {
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
  }

 protected:
  // One folder among the dragged items is enough to accept the drag; dropEvent then picks out the
  // folders again.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (folders(e->mimeData()).isEmpty()) return e->ignore();
    e->acceptProposedAction();
  }
  // Overridden as well because the base view judges a move by its own item format and would turn
  // file URLs away.
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (folders(e->mimeData()).isEmpty()) return e->ignore();
    e->acceptProposedAction();
  }
  // The base handler isn't called, so the drop itself inserts no rows; showFolders fills the list
  // from the model.
  void dropEvent(QDropEvent* e) override {
    const QStringList dirs = folders(e->mimeData());
    if (dirs.isEmpty()) return e->ignore();
    e->acceptProposedAction();
    model_.addFolderPaths(dirs);
  }

 private:
  // The dropped locations that are folders; dropped files are passed over.
  static QStringList folders(const QMimeData* mime) {
    QStringList dirs;
    for (const QUrl& url : CoreModel::fileURLs(mime)) {
      const QString path = url.toLocalFile();
      // A link to a folder counts too, as isDir follows it. A URL that isn't local gives an empty
      // path and is dropped here.
      if (QFileInfo(path).isDir()) dirs.append(path);
    }
    return dirs;
  }
  CoreModel& model_;
};

// Changes only the heading shown; showFormats still matches formats by the unchanged group name.
QString groupHeading(const QString& group) {
  if (group == QLatin1String("Music")) return QStringLiteral("Audio");
  if (group == QLatin1String("Karaoke")) return QStringLiteral("CDG");
  return group;
}

// The order here is the order of the columns, and an index into this array is also the index into
// columnLayouts_. showFormats loops over exactly three groups, so its bound must change along with
// this list.
const QString kGroups[] = {QStringLiteral("Music"), QStringLiteral("Karaoke"), QStringLiteral("Video")};

QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFixedSize(22, 18);
  b->setIconSize(QSize(12, 12));
  b->setIcon(Icons::tintedIcon(symbol, parent->palette().color(QPalette::ButtonText), 12));
  b->setToolTip(tip);
  return b;
}

// The locale's long date with the month abbreviated and the weekday left
// out, as in "Dec 31, 2026".
QString abbreviatedDate(const QLocale& locale, const QDate& date) {
  QString format = locale.dateFormat(QLocale::LongFormat);
  // Four d's are the full weekday name, taken out with a following comma or period and spaces; the
  // single d of the day stays. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" and then "MMM d, yyyy".
  // The trim below covers formats that end with the weekday.
  static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
  format.remove(weekday);
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return locale.toString(date, format.trimmed());
}

}  // namespace

QString LibrarySettings::libraryText(const LibraryInfo& library, bool haveFolders, const QString& lastUpload) {
  // With no songs at all the text ends here, without a word about uploads.
  if (library.total < 1) return haveFolders ? QStringLiteral("Not scanned yet.") : QStringLiteral("Add a music folder first.");
  const QLocale locale;
  // 12 readable songs, of them 9 music, 2 karaoke and 1 video, give "12 songs: 9 music, 2 karaoke,
  // 1 video." Pending and unreadable songs get their own sentences, and only when there are some.
  QString text = locale.toString(library.readable) + QStringLiteral(" songs: ") + locale.toString(library.music) +
                 QStringLiteral(" music, ") + locale.toString(library.karaoke) + QStringLiteral(" karaoke, ") +
                 locale.toString(library.video) + QStringLiteral(" video.");
  if (library.pending >= 1) text += QLatin1Char(' ') + locale.toString(library.pending) + QStringLiteral(" still being read.");
  if (library.unreadable >= 1)
    text += QLatin1Char(' ') + locale.toString(library.unreadable) + QStringLiteral(" couldn't be read.");
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  bool ok = false;
  // The text must be a whole number of seconds since 1970. An empty or other text gives 0, and a
  // number too large for 64 bits leaves ok false; like zero and negative values, these read as
  // "Not uploaded yet."
  const qint64 at = decimal.match(lastUpload).hasMatch() ? lastUpload.toLongLong(&ok) : 0;
  if (ok && at >= 1) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(at);
    text += QStringLiteral(" Last uploaded ") + abbreviatedDate(locale, when.date()) + QStringLiteral(", ") +
            locale.toString(when.time(), QLocale::ShortFormat) + QLatin1Char('.');
  } else {
    text += QStringLiteral(" Not uploaded yet.");
  }
  return text;
}

LibrarySettings::LibrarySettings(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);

  // Music folders.
  auto* folderBox = new QGroupBox(QStringLiteral("Music folders"), this);
  auto* folderLayout = new QVBoxLayout(folderBox);
  folders_ = new FolderList(model_, folderBox);
  folders_->setSelectionMode(QAbstractItemView::SingleSelection);
  folders_->setTextElideMode(Qt::ElideMiddle);
  folders_->setWordWrap(false);
  folders_->setUniformItemSizes(true);
  folders_->setIconSize(QSize(16, 16));
  folders_->setFixedHeight(110);
  folders_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  folderLayout->addWidget(folders_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  add_ = symbolButton(QStringLiteral("plus"), QStringLiteral("Add a music folder"), folderBox);
  remove_ = symbolButton(QStringLiteral("minus"), QStringLiteral("Remove the selected folder"), folderBox);
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  folderLayout->addLayout(buttons);
  layout->addWidget(folderBox);

  connect(add_, &QToolButton::clicked, this, [this] { model_.addFolders(); });
  connect(remove_, &QToolButton::clicked, this, [this] {
    if (!selected_) return;
    // The path is copied and the selection cleared before the model is called. If the selection
    // were still set when the list is rebuilt, showFolders would keep the removed path and leave
    // the minus button enabled.
    const QString path = *selected_;
    select(std::nullopt);
    model_.removeFolder(path);
  });
  // Keeps selected_ and the minus button in step with the row the DJ picks. showFolders blocks
  // this signal while it rebuilds.
  connect(folders_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> items = folders_->selectedItems();
    selected_ = items.isEmpty() ? std::nullopt : std::optional<QString>(items.first()->data(Qt::UserRole).toString());
    remove_->setEnabled(selected_.has_value());
  });

  // File types.
  auto* typesBox = new QGroupBox(QStringLiteral("File types"), this);
  auto* typesLayout = new QVBoxLayout(typesBox);
  typesLayout->addWidget(
      new Note(QStringLiteral("Choose the file types your DJ software can play and that you want guests to be able to "
                              "request."),
               typesBox));
  columns_ = new QHBoxLayout;
  columns_->setSpacing(24);
  // Only headings and empty columns are made here; showFormats adds the checkboxes once the
  // formats are loaded.
  for (const QString& group : kGroups) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto* heading = new Note(groupHeading(group), typesBox);
    heading->setWordWrap(false);
    QFont f = TextStyle::callout();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    column->addWidget(heading);
    columns_->addLayout(column, 0);
    columnLayouts_.append(column);
  }
  // Takes up the spare width so the columns stay together at the leading edge.
  columns_->addStretch(1);
  typesLayout->addLayout(columns_);
  layout->addWidget(typesBox);

  // Scanning, uploading and the automatic switches.
  auto* scanBox = new QGroupBox(this);
  auto* scanLayout = new QVBoxLayout(scanBox);
  scanLayout->addWidget(new Note(
      QStringLiteral("Changes to folders or file types are scanned when you close Settings. Reading songs pauses "
                     "while Settings is open."),
      scanBox));
  auto* actions = new QHBoxLayout;
  scan_ = new QPushButton(QStringLiteral("Scan Folders Now"), scanBox);
  upload_ = new QPushButton(QStringLiteral("Upload Song List"), scanBox);
  actions->addWidget(scan_);
  actions->addWidget(upload_);
  actions->addStretch();
  scanLayout->addLayout(actions);
  status_ = new QLabel(scanBox);
  status_->setFont(TextStyle::callout());
  status_->setWordWrap(true);
  scanLayout->addWidget(status_);
  // Both switches load and store their own setting, so neither showEvent nor refresh deals with
  // them.
  scanLayout->addWidget(new SettingToggle(model_, QStringLiteral("Keep my library up to date automatically"),
                                          QStringLiteral("auto_update"), QStringLiteral("1"), QStringLiteral("0"),
                                          true, scanBox));
  scanLayout->addWidget(
      new Note(QStringLiteral("Watches your music folders and picks up songs you add, remove or rename."), scanBox));
  scanLayout->addWidget(new SettingToggle(model_, QStringLiteral("Upload my song list automatically when it changes"),
                                          QStringLiteral("auto_upload"), QStringLiteral("1"), QStringLiteral("0"),
                                          true, scanBox));
  scanLayout->addWidget(new Note(QStringLiteral("Ovalis limits how often a song list can be uploaded (a few minutes; "
                                                "longer for very large lists), so an automatic upload may wait a "
                                                "while."),
                                 scanBox));
  layout->addWidget(scanBox);
  layout->addStretch(1);

  connect(scan_, &QPushButton::clicked, this, [this] { model_.startScan(); });
  connect(upload_, &QPushButton::clicked, this, [this] { model_.uploadNow(); });

  // showFolders runs even while the tab is hidden, because showEvent doesn't rebuild the list.
  connect(&model_, &CoreModel::foldersChanged, this, [this] {
    showFolders();
    refresh();
  });
  connect(&model_, &CoreModel::libraryChanged, this, &LibrarySettings::refresh);
  connect(&model_, &CoreModel::busyChanged, this, &LibrarySettings::refresh);
  connect(&model_, &CoreModel::stateChanged, this, &LibrarySettings::refresh);

  // Fills the list for the first time. The refresh after it returns at once, as the widget isn't
  // visible yet, so the summary stays empty until the first show.
  showFolders();
  refresh();
}

// Looks the key up in the property showFormats sets on each box. A format whose group has no
// column has no box, so callers must expect null.
QCheckBox* LibrarySettings::formatBox(const QString& key) const {
  for (QCheckBox* box : formatBoxes_) {
    if (box->property("formatKey").toString() == key) return box;
  }
  return nullptr;
}

void LibrarySettings::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  // formats_ and the boxes are replaced together, since each box remembers its index in this list.
  formats_ = model_.loadFormats();
  showFormats();
  // The summary shown is the model's; a fresh one follows from a background
  // task, as counting a large library takes the core a while.
  model_.refreshLibraryInBackground();
  refresh();
}

// A spontaneous hide, such as minimizing the window, keeps the selection.
void LibrarySettings::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // The selection lasts only while the tab is shown.
  if (!e->spontaneous()) select(std::nullopt);
}

void LibrarySettings::select(const std::optional<QString>& path) {
  // Set directly because clearSelection sends no signal when no row is selected, as when selected_
  // names a folder no longer listed. When a row is selected, the signal handler rewrites selected_
  // from the rows.
  selected_ = path;
  folders_->clearSelection();
  if (path) {
    for (int i = 0; i < folders_->count(); ++i) {
      if (folders_->item(i)->data(Qt::UserRole).toString() == *path) folders_->item(i)->setSelected(true);
    }
  }
  remove_->setEnabled(selected_.has_value());
}

void LibrarySettings::showFolders() {
  const std::optional<QString> keep = selected_;
  // Without the block, clearing the list would run the selection handler and empty selected_. As
  // the handler stays silent, the minus button is updated by hand at the end.
  const QSignalBlocker block(folders_);
  folders_->clear();
  const QIcon icon = Icons::tintedIcon(QStringLiteral("folder"), TextStyle::secondary(this), 16);
  for (const QString& path : model_.folders()) {
    auto* item = new QListWidgetItem(icon, path, folders_);
    // The selection is matched by this path, not by row number, so it holds when folders are added
    // or reordered.
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    // A narrow hint makes the row as wide as the list, so a long path is
    // shortened in the middle instead of scrolling.
    item->setSizeHint(QSize(1, qMax(folders_->iconSize().height(), folders_->fontMetrics().height()) + 4));
  }
  // A selection whose folder is gone from the list stays as it is: the minus
  // button passes it on and the model decides.
  selected_ = keep;
  if (keep) {
    for (int i = 0; i < folders_->count(); ++i) {
      if (folders_->item(i)->data(Qt::UserRole).toString() == *keep) folders_->item(i)->setSelected(true);
    }
  }
  remove_->setEnabled(selected_.has_value());
}

void LibrarySettings::showFormats() {
  // Deletes the boxes at once, so this must not run from a box's own click handler; showEvent is
  // the only caller. Deleting a box also takes it out of its column, while the heading stays.
  qDeleteAll(formatBoxes_);
  formatBoxes_.clear();
  for (int i = 0; i < formats_.size(); ++i) {
    const FormatItem& item = formats_[i];
    int column = -1;
    for (int g = 0; g < 3; ++g) {
      if (item.group == kGroups[g]) column = g;
    }
    // A format of another group gets no box but stays in formats_, so it is still passed back to
    // the model with the rest.
    if (column < 0) continue;
    auto* box = new QCheckBox(item.label, columnLayouts_[column]->parentWidget());
    box->setProperty("formatKey", item.key);
    box->setChecked(item.on);
    // i stays valid because formats_ isn't reordered while these boxes exist. clicked ignores
    // changes made by code, so the setChecked in formatSwitched doesn't call back into it.
    connect(box, &QCheckBox::clicked, this, [this, i](bool on) { formatSwitched(i, on); });
    columnLayouts_[column]->addWidget(box);
    formatBoxes_.append(box);
  }
}

void LibrarySettings::formatSwitched(int index, bool on) {
  if (index < 0 || index >= formats_.size()) return;
  formats_[index].on = on;
  bool any = false;
  // Formats without a box count too: if one of them is on, the last visible box can be switched
  // off.
  for (const FormatItem& f : formats_) any = any || f.on;
  // The last file type that is on stays on.
  if (!any) {
    // If only one type is on and the DJ switches it off, its flag and its box are both set back.
    // The model then gets the list as it was before the click.
    formats_[index].on = true;
    if (QCheckBox* box = formatBox(formats_[index].key)) box->setChecked(true);
  }
  model_.setFormats(formats_);
}

void LibrarySettings::refresh() {
  // A hidden tab reads nothing; it is brought up to date when shown.
  if (!isVisible()) return;
  scan_->setEnabled(!model_.folders().isEmpty());
  // busyChanged and stateChanged both lead here, so the button follows the connection and running
  // work. Scanning depends only on there being a folder.
  upload_->setEnabled(model_.state().connected && !model_.busy());
  status_->setText(
      libraryText(model_.library(), !model_.folders().isEmpty(), model_.setting(QStringLiteral("last_upload"))));
}
