/*
 * Shows a fixed table of help sections, one at a time, beside a list of their titles. A click in
 * the list and a call from code both go through setSection(), which records the title, aligns the
 * list's selection and has showSection() build a new page. The title is the only key linking list,
 * stored choice and table, so titles have to be unique. Each line passes through lineHtml() on its
 * way to a label.
 */
#include "views/help_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>

#include "views/text_style.h"

#ifndef OVALIS_SUPPORT_EMAIL
// Used only when the build does not define the macro. A definition has to be a plain string
// literal, since it is wrapped in QStringLiteral below.
#define OVALIS_SUPPORT_EMAIL "support@ovalis.invalid"
#endif

namespace {

// Decodes as UTF-8 because the texts hold characters such as the bullet, which a Latin-1 reading
// would split into several.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The order here is the sidebar's order. Each line starts with a bullet and a space and marks bold
// with pairs of "**", both of which lineHtml() handles; characters such as < and & can be typed as
// they are, since it escapes them. Long lines are adjacent literals joined inside one s() call, so
// a comma inside that call breaks it, and each finished line needs one after it.
QList<HelpView::Section> makeSections() {
  return {
      {s("Quick start"),
       {s("• Guests send requests from your tunedeck page (your QR code or link). They show up under **Requests**."),
        s("• Drag a song from Requests, the Karaoke Queue or Search straight into your DJ software to play it."),
        s("• Karaoke: **»** puts a song request at the end of the **Karaoke Queue**. When it's their turn, drag "
          "#1's song into your DJ software: they move to Now Singing, and the next guest's phone tells them "
          "they're up next."),
        s("• The window button next to Requests On sets how Ovalis sits: a window, floating on top, in the menu "
          "bar, or a mini badge."),
        s("• Your song list keeps itself up to date, and uploads by itself when it changes.")}},
      {s("Requests"),
       {s("• **Requests (n)** pulses while there are requests you haven't looked at. Click it, or a request, and "
          "it stops."),
        s("• **×** takes a request off the list (Ctrl+Z brings it back, or right-click: Bring Back Last Request). "
          "A song dragged into your DJ software comes off too, unless you turned that off in Settings."),
        s("• Drag requests to put them in the order you want. Drop a song from the file manager onto the list to "
          "keep it there (a walk-up, or a song for later): it shows as **Walk-Up**; press **Return** (or "
          "right-click: Rename) to give it the name to call out."),
        s("• Select a guest's request to reply: your message shows on their phone, and as a notification if they "
          "turned those on."),
        s("• **Requests On**, **Requests Off** or **App Disabled**: what guests can do on your page right now.")}},
      {s("Karaoke Queue"),
       {s("• Drag singers to change the order; the list scrolls by itself near its top and bottom. **×** takes "
          "one out (Ctrl+Z brings them back)."),
        s("• Right-click a singer: **Bump to #1** puts them next in line. Right-click a request: **Add to Top of "
          "Queue (#1)**. Either way their phone tells them they're up next."),
        s("• Drag #1's song into your DJ software when they go up. If your DJ software doesn't take the drag, "
          "right-click the singer: **Singing Now**."),
        s("• **Now Singing**: **Done** when they've finished. The **bell** sends them an alert (its words: "
          "Settings > Requests)."),
        s("• A song from Search or the file manager dropped on the queue adds a walk-up singer (someone without "
          "the app). **Return** renames a walk-up.")}},
      {s("Window modes"),
       {s("• **Window**: an ordinary window. To put it beside your DJ software, drag it to a screen edge, or use "
          "your desktop's tiling keys (such as Super+Left): the window manager tiles the two side by side."),
        s("• **Float on Top**: above other windows on every desktop, even over DJ software in full screen."),
        s("• **Menu Bar**: the window steps aside; an icon in your panel's tray shows how many requests are "
          "waiting (in colour while some are new). Click it and everything drops down; click elsewhere and it "
          "folds away. Offered when your desktop has a tray."),
        s("• **Mini Badge**: a small pill with the counts, on top of everything. Click it for everything; drag it "
          "anywhere (it snaps to edges and corners); right-click it for more."),
        s("• Dragging a song out of a drop-down to your DJ software: the drop-down folds away by itself once the "
          "pointer has left it.")}},
      {s("Beside your DJ software"),
       {s("• Ovalis doesn't reserve part of the screen, so DJ software won't make room by itself. Tile the two "
          "(drag Ovalis to a screen edge), or use **Float on Top**, the **Menu Bar** or the **Mini Badge**."),
        s("• DJ software in full screen gets a desktop of its own: Float on Top, the Mini Badge and the tray "
          "icon still show there.")}},
      {s("Notifications and sound"),
       {s("• Settings > Alerts: a notification always, only when Ovalis can't be seen, or never. Whether your "
          "desktop shows them is up to its notification settings, and Do Not Disturb hides them."),
        s("• A short chime on the sound output you pick: headphones or the laptop's speakers, never your PA. If "
          "that output isn't connected, there's no sound."),
        s("• The count on Ovalis's launcher icon always shows how many requests are waiting.")}},
      {s("Your songs"),
       {s("• Settings > Library: the folders with your music, karaoke and videos, and which file types count."),
        s("• Songs you add, remove or rename are picked up by themselves, and your song list uploads when it "
          "changes (Ovalis limits how often, so that can take a few minutes)."),
        s("• **Search** (Ctrl+F) looks through your own songs. Drag a result into your DJ software, onto the "
          "Karaoke Queue, or onto Requests.")}},
      {s("When something's wrong"),
       {s("• The dot in the status line: green connected, orange not connected."),
        s("• A **red** banner: not connected, and why. Requests can't arrive until it's back; it keeps trying by "
          "itself."),
        s("• A **yellow** banner: your account was signed in on another computer. **Take Over** brings it back "
          "here."),
        s("• Settings > Troubleshooting > **Save the Log to Downloads**: email that file to ") +
            QStringLiteral(OVALIS_SUPPORT_EMAIL) + s(", with what happened and when.")}},
  };
}

}  // namespace

const QList<HelpView::Section>& HelpView::sections() {
  // Built on the first call and kept until the program ends, so references and pointers into the
  // list, like the one in showSection(), stay valid.
  static const QList<Section> all = makeSections();
  return all;
}

// Walks the line from one bold pair to the next. For "• Drag **#1** & go" the bullet goes, leaving
// markers at 5 and 9: "Drag " is added, then "#1" in bold, and the search goes on at 11, where the
// remaining " & go" becomes " &amp; go".
QString HelpView::lineHtml(const QString& stored) {
  // The bullet is a single UTF-16 unit, so mid(2) drops exactly the bullet and its space. A line
  // without them is taken whole.
  const QString line = stored.startsWith(QStringLiteral("• ")) ? stored.mid(2) : stored;
  // Bold only between a pair of "**"; a lone pair marker stays as typed.
  QString html;
  qsizetype at = 0;
  while (at < line.size()) {
    const qsizetype open = line.indexOf(QStringLiteral("**"), at);
    // The search starts after the opening marker, so "***" does not pair with itself.
    const qsizetype close = open < 0 ? -1 : line.indexOf(QStringLiteral("**"), open + 2);
    // With no complete pair left, the rest goes out in one piece, including any lone marker.
    if (open < 0 || close < 0) {
      html += line.mid(at).toHtmlEscaped();
      break;
    }
    html += line.mid(at, open - at).toHtmlEscaped();
    // Each piece is escaped before the tags are added; escaping the finished string would turn the
    // tags into visible text.
    html += QStringLiteral("<b>") + line.mid(open + 2, close - open - 2).toHtmlEscaped() + QStringLiteral("</b>");
    // Moves past the closing marker, so it cannot be taken as the opening of the next pair and the
    // loop always advances.
    at = close + 2;
  }
  return html;
}

// The order matters: the sidebar is filled before its width is measured, and detail_ has to exist
// before the first setSection(), which puts a page into it.
HelpView::HelpView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(680, 440);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  sidebar_ = new QListWidget(this);
  sidebar_->setObjectName(QStringLiteral("helpSections"));
  sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
  sidebar_->setSpacing(2);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The item's text is the section's key; the selection handler reads it back.
  for (const Section& sec : sections()) sidebar_->addItem(sec.title);
  // 190 wide, or wider where a larger desktop font needs it, so every title
  // shows whole.
  const int widest = sidebar_->sizeHintForColumn(0);
  // With a spacing of 2 and no frame, a widest title of 170 gives 182 and the width stays 190; a
  // title of 200 gives 212.
  sidebar_->setFixedWidth(qMax(190, widest + 2 * sidebar_->spacing() + 2 * sidebar_->frameWidth() + 8));

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);

  detail_ = new QScrollArea(this);
  detail_->setObjectName(QStringLiteral("helpDetail"));
  // The page follows the viewport's width, which makes the labels wrap; the horizontal scroll bar
  // is off, so a wider page would be cut.
  detail_->setWidgetResizable(true);
  detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detail_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(sidebar_);
  layout->addWidget(line);
  layout->addWidget(detail_, 1);

  connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> chosen = sidebar_->selectedItems();
    // An empty selection becomes nullopt, which shows a blank page.
    setSection(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first()->text()));
  });
  // Takes the first section unconditionally, so the table must not be empty.
  setSection(sections().first().title);
}

void HelpView::setSection(const std::optional<QString>& title) {
  // Skips rebuilding the page already shown, which also keeps its scroll position. The widget test
  // lets the very first call through even for nullopt, which equals the initial section_.
  if (title == section_ && detail_->widget()) return;
  section_ = title;
  // Keep the sidebar's selection in step when the section is set from code.
  const QSignalBlocker hold(sidebar_);
  // With the sidebar's signals held, this does not reach the selection handler, which would
  // otherwise call setSection() again with nullopt and blank the page.
  sidebar_->clearSelection();
  // For nullopt the loop does not run. A title that matches no item leaves nothing selected but is
  // still stored in section_.
  for (int i = 0; title && i < sidebar_->count(); ++i) {
    if (sidebar_->item(i)->text() == *title) sidebar_->item(i)->setSelected(true);
  }
  showSection();
}

// Builds the whole page anew for section_. When that is nullopt or matches no title, found stays
// null and the page holds only the stretch.
void HelpView::showSection() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("helpPage"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  const Section* found = nullptr;
  for (const Section& sec : sections()) {
    if (section_ && sec.title == *section_) found = &sec;
  }
  if (found) {
    auto* title = new QLabel(found->title, page);
    title->setObjectName(QStringLiteral("helpTitle"));
    title->setFont(TextStyle::title2());
    column->addWidget(title);
    for (const QString& stored : found->lines) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      auto* bullet = new QLabel(QStringLiteral("•"), page);
      // The bullet has its own label, so wrapped text lines up beside it and not beneath it; the
      // top alignment keeps it at the first line.
      TextStyle::makeSecondary(bullet);
      auto* text = new QLabel(lineHtml(stored), page);
      text->setObjectName(QStringLiteral("helpLine"));
      // Set explicitly because lineHtml() always returns escaped text: with automatic detection, a
      // line without tags could be taken for plain text and show "&amp;" literally.
      text->setTextFormat(Qt::RichText);
      text->setWordWrap(true);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      row->addWidget(bullet, 0, Qt::AlignTop);
      row->addWidget(text, 1, Qt::AlignTop);
      column->addLayout(row);
    }
  }
  // Takes up the spare height, so a short section stays at the top.
  column->addStretch(1);
  // Done last because the scroll area expects a widget whose layout is already in place. It takes
  // ownership of the page, which has no parent until then.
  detail_->setWidget(page);  // the old page is deleted by the scroll area
}
