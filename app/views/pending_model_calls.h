// Model operations the main window calls that the model does not offer yet:
// the update banner's two actions.
#pragma once

class CoreModel;

namespace pending {

// Hides the banner for the ready update's version, also after a restart.
void dismissUpdate(CoreModel& model);
// Marks the update for installing now and quits through the ordinary path,
// which hands the update to the updater.
void updateNow(CoreModel& model);

}  // namespace pending
