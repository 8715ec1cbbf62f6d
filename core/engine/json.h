// The JSON writing rules shared by every JSON text of the core.
#pragma once

#include <string>
#include <string_view>

namespace ovc {

// The JSON string literal of text, quotes included. Control characters are
// escaped; valid UTF-8 passes through; every byte that does not start a valid
// UTF-8 sequence becomes U+FFFD, so one bad file name or guest's text never
// makes a whole answer undecodable.
std::string jstr(std::string_view text);
void jstr_append(std::string& out, std::string_view text);

// {"ok":true|false,"message":...}
std::string ok_result(bool ok, std::string_view message);

}  // namespace ovc
