// Guests' pictures.
#include "engine/app.h"

namespace ovc {

void App::avatar_loop() {
  std::unique_lock<std::mutex> g(avatar_mutex);
  avatar_cv.wait(g, [this] { return stop_requested.load(); });
}

void App::avatar_request(const std::string&, const std::string&, bool) {}

void App::avatar_refresh_all() {}

std::string App::avatar_json(const std::string&) { return "\"\""; }

}  // namespace ovc
