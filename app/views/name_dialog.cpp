/*
 * Asks for a name in a modal dialog and hands back the trimmed text. askName() builds a fresh
 * NameDialog for each question, blocks in exec() until a button or key closes it, and reads the
 * field only after acceptance.
 */
#include "views/name_dialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// b stops at the first character kept and e just past the last, so a six-character " \tAnn " gives
// b = 2, e = 5 and "Ann". Text of blanks alone leaves b equal to e and yields an empty string.
QString trimSpacesAndTabs(const QString& text) {
  qsizetype b = 0, e = text.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

NameDialog::NameDialog(const QString& message, const QString& informative, const QString& initial,
                       const QString& acceptLabel, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Ovalis"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(message, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  auto* info = new QLabel(informative, this);
  info->setWordWrap(true);
  layout->addWidget(info);

  field_ = new QLineEdit(initial, this);
  field_->setFixedSize(260, 24);
  layout->addWidget(field_);

  auto* buttons = new QDialogButtonBox(this);
  accept_ = buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  accept_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Holds the dialog at its layout's size hint, so it can't be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  field_->setFocus();
}

QString NameDialog::name() const { return trimSpacesAndTabs(field_->text()); }

std::optional<QString> DialogNameAsker::askName(const QString& message, const QString& informative,
                                                const QString& initial, const QString& acceptLabel) {
  NameDialog dialog(message, informative, initial, acceptLabel, parent_ ? parent_() : nullptr);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Accepting an empty field returns an empty string, which callers can tell from the nullopt of a
  // cancel.
  return dialog.name();
}
