// HelpView: the short guide, a sidebar of section titles and the chosen
// section's lines beside it. Read-only; each new view starts at the first
// section.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QListWidget;
class QScrollArea;
class QVBoxLayout;

class HelpView : public QWidget {
  Q_OBJECT
 public:
  struct Section {
    QString title;
    // Each line is stored with a leading "• "; the view draws its own bullet.
    QStringList lines;
  };

  explicit HelpView(QWidget* parent = nullptr);

  static const QList<Section>& sections();
  // A line as shown: without its stored bullet, the **bold** parts as
  // rich text and everything else escaped.
  static QString lineHtml(const QString& stored);

  const std::optional<QString>& section() const { return section_; }
  void setSection(const std::optional<QString>& title);

 private:
  void showSection();

  std::optional<QString> section_;
  QListWidget* sidebar_ = nullptr;
  QScrollArea* detail_ = nullptr;
};
