// Guests' requests.
#include "engine/app.h"
#include "engine/json.h"

namespace ovc {

std::string App::requests_json() { return "[]"; }

std::int64_t App::request_add_song(const std::string& name, const std::string& file, int pos) {
  return 0;
}

bool App::request_rename(std::int64_t id, const std::string& name) { return false; }

bool App::request_move(std::int64_t id, int pos) { return false; }

bool App::request_done(std::int64_t id) { return false; }

bool App::request_restore(std::int64_t id) { return false; }

std::string App::set_status(int status) { return ok_result(false, ""); }

std::string App::reply(const std::string& guest_id, const std::string& text) {
  return ok_result(false, "");
}

}  // namespace ovc
