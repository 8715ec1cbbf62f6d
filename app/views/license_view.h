// LicenseView: the program's licence agreement followed by the notices for
// software by other parties, as one selectable plain text. Both are read from
// the resource folder each time the view is shown.
#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

class LicenseView : public QWidget {
  Q_OBJECT
 public:
  explicit LicenseView(const QString& shareDir, QWidget* parent = nullptr);

  // The text of the resource file `name` in shareDir, trimmed at both ends;
  // a sentence naming the file when it is missing or not UTF-8.
  static QString text(const QString& shareDir, const QString& name);
  // What the view shows: the licence, three line feeds, the notices.
  static QString fullText(const QString& shareDir);

  QString shownText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void reload();

  QString shareDir_;
  QPlainTextEdit* textView_ = nullptr;
};
