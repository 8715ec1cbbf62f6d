// The sign-in session that the engine holds, the problems that stop the DJ's
// use of the service, and the text of session.dat.
#pragma once

#include <cstdint>
#include <string>

namespace ovc {

// The session of the signed-in DJ. The engine holds the one copy that counts
// (App::session); a protocol client is given the token and addresses of it
// for its calls.
// The first three are what a client needs, so {token, base, name} makes one.
struct Session {
  std::string token;  // empty: signed out; 64 characters when valid
  std::string base;   // the DJ's own service address, "https://..."
  std::string name;   // the DJ's page name: first label of base's host
  std::string user{};
  std::string remembered_password{};
  bool dev = true;    // a test-server session
  std::int64_t last_ok = 0;
};

// The account problem recorded in the state.
enum class Problem {
  none,
  signin_failed,  // the service took neither the token nor the remembered password
  too_old,        // the service refuses this program version
  taken_over,     // the account was taken over by another computer
};

// The state's text of a problem: "", "signin_failed", "too_old", "taken_over".
const char* problem_code(Problem p);

// The session held by the plain text of session.dat: eight or more lines
// ended by a line feed, the first "v1". False, with `out` untouched, otherwise.
bool parse_session_text(const std::string& plain, Session& out);

}  // namespace ovc
