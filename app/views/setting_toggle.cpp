#include "views/setting_toggle.h"

#include <QShowEvent>

#include "model/core_model.h"

SettingToggle::SettingToggle(CoreModel& model, const QString& title, const QString& key, const QString& on,
                             const QString& off, bool defaultOn, QWidget* parent)
    : QCheckBox(title, parent), model_(model), key_(key), on_(on), off_(off), defaultOn_(defaultOn) {
  // clicked, not toggled: only the DJ's switching stores, never a reload.
  connect(this, &QCheckBox::clicked, this,
          [this](bool checked) { model_.setSetting(key_, checked ? on_ : off_); });
}

void SettingToggle::reload() {
  const QString stored = model_.setting(key_);
  setChecked(stored.isEmpty() ? defaultOn_ : stored == on_);
}

void SettingToggle::showEvent(QShowEvent* e) {
  QCheckBox::showEvent(e);
  // Spontaneous show events come from the window system (a window restored
  // from the taskbar); the tab showing again is what reloads.
  if (!e->spontaneous()) reload();
}
