// The song-list upload.
#include "engine/app.h"

namespace ovc {

bool App::upload_start(bool automatic) { return false; }

}  // namespace ovc
