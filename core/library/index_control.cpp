// Index passes: starting, pausing, resuming.
#include "engine/app.h"

namespace ovc {

bool App::index_start(bool retry_unreadable, bool automatic) { return false; }

void App::index_pause(bool paused) {}

void App::resume_reading() {}

void App::reread_for_reader_version() {}

}  // namespace ovc
