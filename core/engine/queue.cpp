// The karaoke queue.
#include "engine/app.h"

namespace ovc {

std::string App::queue_json() { return "{}"; }

bool App::queue_add_request(std::int64_t request_id, int pos) { return false; }

bool App::queue_add_song(const std::string& singer, const std::string& file, int pos) {
  return false;
}

bool App::queue_move(std::int64_t id, int pos) { return false; }

bool App::queue_rename(std::int64_t id, const std::string& name) { return false; }

bool App::queue_remove(std::int64_t id) { return false; }

bool App::queue_next() { return false; }

bool App::queue_start(std::int64_t id) { return false; }

bool App::queue_clear_now() { return false; }

bool App::queue_restore(std::int64_t id, int pos, bool as_now) { return false; }

}  // namespace ovc
