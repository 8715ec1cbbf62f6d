// Model operations the main window calls that the model does not offer yet.
// Each forwards to the core the way the model's own operations do, so the
// views work today; a call moves to CoreModel once the model has it.
#pragma once

#include <QString>
#include <functional>

#include "model/core_model.h"

class QMenu;
class QMimeData;

namespace pending {

using Done = std::function<void(const OkResult&)>;

// The slow calls: the answer is decoded on the main thread and handed to done.
void reply(CoreModel& model, const QString& guestId, const QString& text, Done done);
void takeOver(CoreModel& model, Done done);
void setStatus(CoreModel& model, int status, Done done);

void togglePause(CoreModel& model);
// A drop of dragged items at a place of the rotation.
void dropIntoQueue(CoreModel& model, int row, const QMimeData& data);
void signOut(CoreModel& model);
// One checkable item per window mode.
void fillWindowModeMenu(QMenu& menu, CoreModel& model);

}  // namespace pending
