/*
 * Shows two resource files as one read-only text. The constructor and each show event call
 * reload(), which reads both files through fullText() and replaces the shown text only if it
 * differs. A file that cannot be used is replaced by a sentence, so the other one still appears.
 */
#include "views/license_view.h"

#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

LicenseView::LicenseView(const QString& shareDir, QWidget* parent) : QWidget(parent), shareDir_(shareDir) {
  setMinimumSize(700, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  textView_ = new QPlainTextEdit(this);
  textView_->setObjectName(QStringLiteral("licenseText"));
  textView_->setReadOnly(true);
  textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  textView_->setFrameShape(QFrame::NoFrame);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  textView_->setFont(mono);
  textView_->document()->setDocumentMargin(20);
  layout->addWidget(textView_);
  reload();
}

// A failed open, a read error and invalid UTF-8 all give the same sentence; partly read or partly
// decoded text is not returned.
QString LicenseView::text(const QString& shareDir, const QString& name) {
  const QString missing = QStringLiteral("(") + name + QStringLiteral(" is missing from this copy.)");
  QFile file(shareDir + QLatin1Char('/') + name);
  if (!file.open(QIODevice::ReadOnly)) return missing;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return missing;
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The QString type matters: decoding happens on conversion to it, so with auto the hasError()
  // test would run before any byte was decoded.
  const QString content = decode(bytes);
  if (decode.hasError()) return missing;
  return content.trimmed();
}

QString LicenseView::fullText(const QString& shareDir) {
  return text(shareDir, QStringLiteral("License")) + QStringLiteral("\n\n\n") +
         text(shareDir, QStringLiteral("THIRD-PARTY-NOTICES"));
}

QString LicenseView::shownText() const { return textView_->toPlainText(); }

void LicenseView::showEvent(QShowEvent* event) {
  // Reloads before the base class handles the event, picking up files changed while the view was
  // hidden.
  reload();
  QWidget::showEvent(event);
}

void LicenseView::reload() {
  const QString now = fullText(shareDir_);
  // Setting the same megabyte of text again would only lose the scroll place.
  if (now != textView_->toPlainText()) textView_->setPlainText(now);
}
