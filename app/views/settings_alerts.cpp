/*
 * Lets the DJ choose when notifications appear and which output plays the chime, storing each pick
 * as soon as it is made. Showing the tab loads both settings and the device list into members, and
 * showSounds then rebuilds the sound picker from those members alone. While the tab is shown, a
 * timer and the device watcher both lead to followDevices, which rebuilds the picker only when the
 * device list differs.
 */
#include "views/settings_alerts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "model/core_model.h"
#include "views/note.h"

namespace {
const QString kNotify = QStringLiteral("notify");
const QString kChimeDevice = QStringLiteral("chime_device");
}  // namespace

AlertSettings::AlertSettings(CoreModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  auto* layout = new QVBoxLayout(box);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

  notifyPicker_ = new QComboBox(box);
  notifyPicker_->addItem(QStringLiteral("Always"), QStringLiteral("always"));
  notifyPicker_->addItem(QStringLiteral("When not visible"), QStringLiteral("hidden"));
  notifyPicker_->addItem(QStringLiteral("Never"), QStringLiteral("never"));
  form->addRow(QStringLiteral("Show notification"), notifyPicker_);
  // activated comes only from the DJ's own choice, so setting the index in showEvent doesn't store
  // anything.
  connect(notifyPicker_, &QComboBox::activated, this, [this](int index) {
    notify_ = notifyPicker_->itemData(index).toString();
    model_.setSetting(kNotify, notify_);
  });

  auto* soundRow = new QHBoxLayout;
  soundPicker_ = new QComboBox(box);
  soundPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  soundPicker_->setMinimumContentsLength(16);
  soundPicker_->setMaximumWidth(300);
  test_ = new QPushButton(QStringLiteral("Test"), box);
  soundRow->addWidget(soundPicker_);
  soundRow->addWidget(test_);
  soundRow->addStretch();
  form->addRow(QStringLiteral("Play sound on"), soundRow);
  connect(soundPicker_, &QComboBox::activated, this, [this](int index) {
    chime_ = soundPicker_->itemData(index).toString();
    // "Off" carries an empty text, which leaves nothing to test.
    test_->setEnabled(!chime_.isEmpty());
    model_.setSetting(kChimeDevice, chime_);
  });
  connect(test_, &QPushButton::clicked, this, [this] {
    if (!chime_.isEmpty()) model_.chimePlayer()->play(chime_);
  });
  layout->addLayout(form);

  layout->addWidget(new Note(
      QStringLiteral("The launcher icon always shows how many requests are waiting. The desktop doesn't show "
                     "notifications while Do Not Disturb is on; whether they show at all is up to the desktop's "
                     "notification settings for Ovalis. Pick a sound device only if you want a short chime; never "
                     "your PA."),
      box));
  outer->addWidget(box);
  outer->addStretch(1);

  // Plugging a device in or out shows while the tab is open. Qt 6.4 does not
  // report every change of the sound server's outputs, so the list is also
  // looked at once a second while the tab is on screen.
  Chime::watchDevices(this, [this] { followDevices(); });
  // Only created here; showEvent starts it and hideEvent stops it.
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &AlertSettings::followDevices);
  showSounds();
}

void AlertSettings::followDevices() {
  // The device watcher can also call while the tab is hidden; showEvent reads the list afresh
  // anyway.
  if (!isVisible()) return;
  const QList<Chime::Device> now = Chime::devices();
  if (now == devices_) return;
  devices_ = now;
  showSounds();
}

void AlertSettings::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // A spontaneous hide, such as minimizing, leaves the timer running, because showEvent returns
  // early on the matching show and wouldn't restart it.
  if (!e->spontaneous()) poll_->stop();
}

void AlertSettings::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  notify_ = model_.setting(kNotify);
  if (notify_.isEmpty()) notify_ = QStringLiteral("hidden");
  devices_ = Chime::devices();
  chime_ = model_.setting(kChimeDevice);
  // Another stored mode is shown as the mode it acts as.
  const int mode = notifyPicker_->findData(notify_);
  // An unknown mode gives -1 from findData. Only the picker falls back to "hidden"; notify_ and
  // the stored text stay as they are.
  notifyPicker_->setCurrentIndex(mode >= 0 ? mode : notifyPicker_->findData(QStringLiteral("hidden")));
  showSounds();
  poll_->start();
}

void AlertSettings::showSounds() {
  soundPicker_->clear();
  soundPicker_->addItem(QStringLiteral("Off (no sound)"), QString());
  // An empty choice is the "Off" row, so it never needs a "(not connected)" entry.
  bool found = chime_.isEmpty();
  for (const Chime::Device& d : devices_) {
    soundPicker_->addItem(d.name, d.uid);
    if (d.uid == chime_) found = true;
  }
  // A chosen device that is not attached now stays chosen and visible.
  if (!found) soundPicker_->addItem(notConnectedText(), chime_);
  // With two devices attached and a third one chosen, the rows are Off, the two devices and "(not
  // connected)", so index 3 is picked.
  soundPicker_->setCurrentIndex(qMax(0, soundPicker_->findData(chime_)));
  test_->setEnabled(!chime_.isEmpty());
}
