// Song search: the texts a DJ types, made into match expressions for the
// song store.
#pragma once

#include <string>

#include "library/songdb_search.h"

namespace ovc {

// The FTS5 match expression for a search text; empty when nothing is left to
// search for.
std::string search_match_expression(const std::string& text);

}  // namespace ovc
