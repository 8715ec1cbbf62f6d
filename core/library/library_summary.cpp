// The library summary.
#include "engine/app.h"

namespace ovc {

std::string App::library_json() { return "{}"; }

}  // namespace ovc
