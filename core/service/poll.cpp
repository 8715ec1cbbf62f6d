// The poll loop.
#include <chrono>

#include "engine/app.h"

namespace ovc {

void App::poll_loop() {
  while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string App::singers_param() { return ""; }

}  // namespace ovc
