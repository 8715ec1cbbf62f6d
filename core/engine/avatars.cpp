// Guests' pictures.
#include "engine/app.h"

namespace ovc {

void App::avatar_loop() {
  std::unique_lock<std::mutex> g(avatar_mutex);
  avatar_cv.wait(g, [this] { return stop_requested.load(); });
}

}  // namespace ovc
