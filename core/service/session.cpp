// The sign-in session.
#include "engine/app.h"
#include "engine/json.h"

namespace ovc {

std::string App::login(const std::string& user, const std::string& password, bool dev,
                       bool remember) {
  return ok_result(false, "");
}

void App::logout() {}

std::string App::take_over() { return ok_result(false, ""); }

void App::load_session() {}

void App::save_session_nolock() {}

}  // namespace ovc
