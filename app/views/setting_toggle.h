// SettingToggle: an on/off switch bound to one text setting of the core. It
// reads the setting each time it comes on screen and stores `on` or `off`
// the moment the DJ switches it.
#pragma once

#include <QCheckBox>
#include <QString>

class CoreModel;

class SettingToggle : public QCheckBox {
  Q_OBJECT
 public:
  SettingToggle(CoreModel& model, const QString& title, const QString& key, const QString& on = QStringLiteral("1"),
                const QString& off = QStringLiteral("0"), bool defaultOn = true, QWidget* parent = nullptr);

  const QString& key() const { return key_; }
  // Shows the stored state: defaultOn when nothing (or an empty text) is
  // stored, else whether the text is exactly `on`.
  void reload();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  CoreModel& model_;
  QString key_;
  QString on_;
  QString off_;
  bool defaultOn_;
};
