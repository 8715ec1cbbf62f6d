// Automatic rescans and uploads.
#include <chrono>

#include "engine/app.h"

namespace ovc {

void App::auto_loop() {
  while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void App::on_folder_change(const std::string& path) {}

}  // namespace ovc
