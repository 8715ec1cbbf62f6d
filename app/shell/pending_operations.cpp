// Model operations that the menu commands call, kept here until their areas
// provide them: each does nothing yet.
#include "model/core_model.h"

