// Song search.
#include "engine/app.h"

namespace ovc {

std::string App::search(const std::string& text, int type, int limit) { return "[]"; }

}  // namespace ovc
