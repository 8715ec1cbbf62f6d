// Update checks and downloads.
#include "engine/app.h"

namespace ovc {

void App::update_config(int version) {}

void App::update_check_now() {}

std::string App::update_json() { return "{}"; }

void App::update_loop() {
  std::unique_lock<std::mutex> g(update_mutex);
  update_cv.wait(g, [this] { return stop_requested.load(); });
}

}  // namespace ovc
