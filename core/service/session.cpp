// The sign-in session: signing in and out, taking the account back, signing
// in again after a refused token, and the protected session.dat that carries
// the session over restarts.
#include <fcntl.h>
#include <sys/stat.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "engine/app.h"
#include "foundation/clock.h"
#include "foundation/file.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/machine_id.h"
#include "foundation/secure_store.h"
#include "service/tunedeck_client.h"

namespace ovc {

namespace {

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Plain texts of the session are wiped before their memory goes back.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

std::string refusal(const std::string& message) { return ok_result(false, message); }

}  // namespace

const char* problem_code(Problem p) {
  switch (p) {
    case Problem::signin_failed: return "signin_failed";
    case Problem::too_old: return "too_old";
    case Problem::taken_over: return "taken_over";
    case Problem::none: break;
  }
  return "";
}

std::string App::session_path() const { return data_dir + "/session.dat"; }

bool App::service_usable_nolock() const { return !session.token.empty() && problem != Problem::too_old; }

bool App::service_usable() {
  std::lock_guard<std::mutex> g(state_mutex);
  return service_usable_nolock();
}

TunedeckClient App::sign_in_client(bool dev) {
  TunedeckClient client(dev);
  client.http.stop = &stop_requested;
  return client;
}

TunedeckClient App::service_client_nolock() {
  TunedeckClient client = sign_in_client(session.dev);
  client.use_session(session);
  return client;
}

TunedeckClient App::service_client() {
  std::lock_guard<std::mutex> g(state_mutex);
  return service_client_nolock();
}

std::string App::login(const std::string& user, const std::string& password, bool dev, bool remember) {
  TunedeckClient client = sign_in_client(dev);
  const LoginResult r = client.login(user, password, machine_id());
  log_line("signin", user + (dev ? " (dev)" : "") + ": " +
                         (r.code == kApiOk ? std::string("ok")
                                      : "refused, " + (r.message.empty() ? std::string("no answer") : r.message)));
  if (r.code != kApiOk) return refusal(r.message.empty() ? "Couldn't reach the server" : r.message);

  {
    std::lock_guard<std::mutex> g(state_mutex);
    session.user = user;
    // A password with a line break could not be read back from session.dat:
    // such a password is used for this sign-in but not remembered.
    session.remembered_password = remember && !has_line_break(password) ? password : std::string();
    session.token = r.token;
    session.base = r.base;
    session.name = r.name;
    session.dev = dev;
    session.last_ok = unix_seconds();
    problem = Problem::none;
    problem_message.clear();
    conn_error.clear();
    offline_since = 0;
    connected = true;
    app_status = 0;
    ++session_generation;
    save_session_nolock();
  }
  resume_reading();
  emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
  return ok_result(true, "");
}

void App::logout() {
  log_line("signin", "signed out");
  {
    std::lock_guard<std::mutex> g(state_mutex);
    wipe(session.remembered_password);
    session = Session{};
    app_status = 0;
    connected = false;
    problem = Problem::none;
    problem_message.clear();
    conn_error.clear();
    offline_since = 0;
    ++session_generation;
    if (!data_dir.empty()) ::unlink(session_path().c_str());
  }
  if (!stop_requested) index_control = kIndexPause;
  emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
}

std::string App::take_over() {
  Session copy;
  {
    std::lock_guard<std::mutex> g(state_mutex);
    copy = session;
  }
  if (copy.user.empty() || copy.remembered_password.empty())
    return refusal("Sign in again to use your account on this computer.");
  return login(copy.user, copy.remembered_password, copy.dev, true);
}

int App::relogin(const std::string& token_used) {
  std::lock_guard<std::mutex> serial(relogin_mutex);
  Session copy;
  std::int64_t generation;
  {
    std::lock_guard<std::mutex> g(state_mutex);
    copy = session;
    generation = session_generation;
  }
  if (copy.token.empty()) return 1;
  if (copy.token != token_used) return 0;
  if (copy.remembered_password.empty()) {
    set_problem(Problem::signin_failed, "");
    return 1;
  }

  TunedeckClient client = sign_in_client(copy.dev);
  const LoginResult r = client.login(copy.user, copy.remembered_password, machine_id());
  wipe(copy.remembered_password);
  log_line("signin", "again after a 401: " +
                         (r.code == kApiOk ? std::string("ok")
                                      : "failed, HTTP " + std::to_string(r.http_status) + " " + r.message));

  // The outcome belongs to the session the call started from: a sign-out or
  // another sign-in during the call wins.
  auto same_session = [&]() { return session_generation == generation; };

  if (r.code == kApiOk) {
    std::lock_guard<std::mutex> g(state_mutex);
    if (!same_session()) return session.token.empty() ? 1 : 0;
    session.token = r.token;
    session.base = r.base;
    session.name = r.name;
    ++session_generation;
    save_session_nolock();
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(state_mutex);
    if (!same_session()) return session.token.empty() ? 1 : 0;
  }
  if (r.code == kApiNoAnswer || r.code == kApiUnreadable || r.http_status == 429 || r.http_status >= 500) {
    server_trouble(trouble_text(r));
    return 2;
  }
  set_problem(r.code == kApiTooOld ? Problem::too_old : Problem::signin_failed, r.message);
  return 1;
}

void App::use_current_session(TunedeckClient& client) {
  std::lock_guard<std::mutex> g(state_mutex);
  client.use_session(session);
}

ApiResult App::call_service(TunedeckClient& client, const std::function<ApiResult()>& call) {
  const std::string token_used = client.session.token;
  ApiResult r = call();
  if (r.code == kApiTokenRefused) {
    if (relogin(token_used) != 0) return r;
    use_current_session(client);
    r = call();
    if (r.code == kApiTokenRefused) set_problem(Problem::signin_failed, r.message);
  }
  if (r.code == kApiTooOld) set_problem(Problem::too_old, r.message);
  else if (r.code == kApiTakenOver) set_problem(Problem::taken_over, r.message);
  if (r.code == kApiNoAnswer || r.code == kApiTokenRefused || r.code == kApiHttpStatus || r.code == kApiRefused ||
      r.code == kApiUnreadable)
    r.message = trouble_text(r);
  return r;
}

void App::server_ok(int status) {
  bool changed;
  {
    std::lock_guard<std::mutex> g(state_mutex);
    changed = !(connected && status == app_status && problem == Problem::none && conn_error.empty());
    const std::int64_t now = unix_seconds();
    const bool stale = now - session.last_ok > 600;
    connected = true;
    problem = Problem::none;
    problem_message.clear();
    conn_error.clear();
    offline_since = 0;
    session.last_ok = now;
    if (status > 0) app_status = status;
    if (stale || changed) save_session_nolock();
  }
  if (changed) emit_built(OVC_EVENT_STATE, [this] { return state_json(); });
}

void App::save_session_nolock() {
  if (data_dir.empty()) return;
  // A line break in any of these would shift the lines after it when the
  // file is read back; such a session is kept in memory only.
  if (has_line_break(session.user) || has_line_break(session.remembered_password) ||
      has_line_break(session.token) || has_line_break(session.base) || has_line_break(session.name))
    return;
  std::string plain = "v1\n" + session.user + "\n" + session.remembered_password + "\n" + session.token + "\n" +
                      session.base + "\n" + session.name + "\n" + (session.dev ? "dev" : "live") + "\n" +
                      std::to_string(session.last_ok) + "\n";
  std::string sealed;
  const bool ok = secure_protect(plain, sealed);
  wipe(plain);
  if (!ok) return;

  // Written beside the file and renamed over it, so a crash or a full disk
  // never leaves half a session behind.
  const std::string path = session_path();
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  size_t done = 0;
  bool written = true;
  while (done < sealed.size()) {
    const ssize_t n = ::write(fd, sealed.data() + done, sealed.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written && ::fsync(fd) != 0) written = false;
  if (::close(fd) != 0) written = false;
  if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

void App::forget_session() {
  std::lock_guard<std::mutex> g(state_mutex);
  wipe(session.remembered_password);
  session = Session{};
  ++session_generation;
}

void App::load_session() {
  // Whatever an earlier start of this engine held is gone; only the file counts.
  forget_session();
  std::string sealed;
  if (!read_file(session_path(), sealed)) return;
  std::string plain;
  if (!secure_unprotect(sealed, plain)) return;
  Session loaded;
  const bool ok = parse_session_text(plain, loaded);
  wipe(plain);
  if (!ok) return;
  {
    std::lock_guard<std::mutex> g(state_mutex);
    session = loaded;  // a copy, so the password left in `loaded` can be wiped
    ++session_generation;
  }
  wipe(loaded.remembered_password);
}

bool parse_session_text(const std::string& plain, Session& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl = plain.find('\n'); nl != std::string::npos; nl = plain.find('\n', start)) {
    lines.push_back(plain.substr(start, nl - start));
    start = nl + 1;
  }
  const bool ok = lines.size() >= 8 && lines[0] == "v1";
  if (ok) {
    out.user = lines[1];
    out.remembered_password = lines[2];
    out.token = lines[3];
    out.base = lines[4];
    out.name = lines[5];
    out.dev = lines[6] == "dev";
    out.last_ok = std::atoll(lines[7].c_str());
  }
  for (auto& l : lines) wipe(l);
  return ok;
}

}  // namespace ovc
