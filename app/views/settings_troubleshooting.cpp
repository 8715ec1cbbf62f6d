/*
 * Shows where to send a problem report and saves a support archive to go with it. The constructor
 * builds the mail link and the button; a click runs save(), which gathers the sources, has
 * SupportArchive write the file and puts the outcome in the note. On success the file is also
 * shown through the replaceable reveal function, by default the file manager call below.
 */
#include "views/settings_troubleshooting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "model/updater.h"
#include "views/note.h"
#include "views/text_style.h"

#ifndef OVALIS_SUPPORT_EMAIL
// Applies when the build sets no address of its own. A replacement must be a quoted string
// literal, because QStringLiteral needs one.
#define OVALIS_SUPPORT_EMAIL "support@ovalis.invalid"
#endif

namespace {

// Selects the file in the file manager, or opens its folder when no file
// manager answers on the session bus.
void showInFileManager(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs, so the local path is turned into a file URL first.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // Blocks the calling thread until the reply, for at most 3 seconds. A timeout or a missing
  // service comes back as an error message, which leads to the fallback of opening the folder.
  const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (answer.type() != QDBusMessage::ReplyMessage)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path()));
}

}  // namespace

QString TroubleshootingSettings::supportAddress() { return QStringLiteral(OVALIS_SUPPORT_EMAIL); }

QString TroubleshootingSettings::mailLink(const QString& versionText) {
  // Encoding keeps blanks and characters such as & from breaking the link: "Ovalis 2.0 for Linux"
  // becomes Ovalis%202.0%20for%20Linux. The encoded result is plain ASCII, so fromLatin1 loses
  // nothing.
  const QString subject = QStringLiteral("Ovalis ") + versionText + QStringLiteral(" for Linux");
  return QStringLiteral("mailto:") + supportAddress() + QStringLiteral("?subject=") +
         QString::fromLatin1(QUrl::toPercentEncoding(subject));
}

TroubleshootingSettings::TroubleshootingSettings(CoreModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // These public members are read when save() runs, so a caller can replace them after
  // construction.
  downloadsDir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  reveal = showInFileManager;
  auto* outer = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* layout = new QVBoxLayout(box);
  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* lead = new QLabel(
      QStringLiteral("If you're having compatibility issues, crashes, or any other bugs, please send a report to"),
      box);
  lead->setWordWrap(true);
  column->addWidget(lead);
  mail_ = new QLabel(box);
  // The text below is HTML, hence the escaping of link and address. The three values go into one
  // arg() call, which fills the markers in a single pass and doesn't take the link's percent codes
  // for markers.
  mail_->setTextFormat(Qt::RichText);
  // The link's colour in the text itself: a label's rich text takes no
  // colour from its palette.
  mail_->setText(QStringLiteral("<a href=\"%1\" style=\"color:%3\">%2</a>")
                     .arg(mailLink(Updater::versionText()).toHtmlEscaped(), supportAddress().toHtmlEscaped(),
                          TextStyle::link(box).name()));
  mail_->setOpenExternalLinks(true);
  column->addWidget(mail_);
  auto* tail = new QLabel(
      QStringLiteral("Include the log in your email, along with a detailed description of what's happening."), box);
  tail->setWordWrap(true);
  column->addWidget(tail);
  layout->addLayout(column);
  auto* row = new QHBoxLayout;
  save_ = new QPushButton(QStringLiteral("Save the Log to Downloads"), box);
  row->addWidget(save_);
  row->addStretch();
  layout->addLayout(row);
  note_ = new Note(saved_, box);
  layout->addWidget(note_);
  outer->addWidget(box);
  outer->addStretch();
  connect(save_, &QPushButton::clicked, this, &TroubleshootingSettings::save);
}

void TroubleshootingSettings::save() {
  SupportArchive::Sources s;
  s.dataDir = model_.dataDir();
  s.downloadsDir = downloadsDir;
  s.versionText = Updater::versionText();
  s.systemName = SupportArchive::systemName();
  s.screens = int(QGuiApplication::screens().size());
  s.crashReports = crashReports;
  const QString path = SupportArchive::save(s);
  // An empty path is how a failed save is reported; nothing is revealed then.
  if (path.isEmpty()) {
    saved_ = QStringLiteral("The log couldn't be saved.");
  } else {
    saved_ = QStringLiteral("Saved to ") + path + QStringLiteral(". Attach it to your email.");
    // reveal may be set to an empty function to show nothing; calling an empty std::function would
    // throw.
    if (reveal) reveal(path);
  }
  note_->setText(saved_);
}
