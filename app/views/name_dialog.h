// The modal dialog that asks for the name of a walk-up singer or of one of
// the DJ's own requests: a message, a line of explanation, a one-line field
// and two buttons.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// What the model asks names with, so tests can answer in its place.
class NameAsker {
 public:
  virtual ~NameAsker() = default;
  // The text typed, trimmed of spaces and tabs, or nothing when the DJ cancelled.
  virtual std::optional<QString> askName(const QString& message, const QString& informative,
                                         const QString& initial, const QString& acceptLabel) = 0;
};

// Spaces and tabs off both ends; other white space stays.
QString trimSpacesAndTabs(const QString& text);

class NameDialog : public QDialog {
  Q_OBJECT
 public:
  NameDialog(const QString& message, const QString& informative, const QString& initial,
             const QString& acceptLabel, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  QPushButton* acceptButton() const { return accept_; }
  // The field's text, trimmed.
  QString name() const;

 private:
  QLineEdit* field_;
  QPushButton* accept_;
};

// The program's own asker: a NameDialog over the given window.
class DialogNameAsker : public NameAsker {
 public:
  explicit DialogNameAsker(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}
  std::optional<QString> askName(const QString& message, const QString& informative, const QString& initial,
                                 const QString& acceptLabel) override;

 private:
  std::function<QWidget*()> parent_;
};
