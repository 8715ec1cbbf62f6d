/*
 * Runs a Python script as a child process and talks to it over HTTP. The constructor spawns it,
 * waits for the line naming its two ports and, unless told otherwise, points the test transport at
 * the first; the second takes commands. Commands and queries all pass through control(), which
 * answers a failure with an empty string, so records() and state() then give empty results, not an
 * error. Answers are lines of a keyword and a rest, with free text in hex so that spaces and line
 * breaks cannot upset the parsing. Closing the child's input pipe ends it.
 */
#include "support/standin.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "foundation/test_hooks.h"
#include "service/http.h"
#include "service/tunedeck_client.h"
#include "support/testkit.h"

extern char** environ;

namespace testkit {

namespace {

bool same_text_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string unhex(std::string_view h) { return ovc::hex_decode(h); }

// "word rest": the first word and the rest after one space.
std::pair<std::string, std::string> split1(const std::string& line) {
  // Only the first space splits, so "header 41 42" gives "header" and "41 42", and the rest can be
  // split again.
  size_t sp = line.find(' ');
  if (sp == std::string::npos) return {line, ""};
  return {line.substr(0, sp), line.substr(sp + 1)};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// libcurl may deliver a body in several pieces, so each is appended. Returning a count other than
// size * n would abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(data, size * n);
  return size * n;
}

}  // namespace

std::string Recorded::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_text_nocase(k, name)) return v;
  return "";
}

// Tells a header that is present but empty from a missing one, which header() cannot.
bool Recorded::has_header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_text_nocase(k, name)) return true;
  return false;
}

std::vector<std::string> Recorded::field_names() const {
  std::vector<std::string> names;
  for (const auto& [k, v] : fields) names.push_back(k);
  return names;
}

// The first of several equal names wins, and case matters here, unlike for headers.
std::string Recorded::field(std::string_view name) const {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return "";
}

Standin::Standin(const std::string& cert, bool point) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps our pipe ends out of the child. Had it inherited the write end of its own
  // input, it would not see end of file when the destructor closes ours. The copies made on
  // descriptors 0 and 1 for the child do not carry the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }
  std::string script = tests_source_dir() + "/standin/standin.py";
  std::string cert_file = fixture("tls", cert + ".pem");
  std::string key_file = fixture("tls", cert + ".key");
  std::vector<std::string> args = {"/usr/bin/python3", script, "--cert", cert_file, "--key", key_file,
                                   "--login-host", OVC_PRODUCTION_HOST, "--login-host", OVC_TEST_HOST,
                                   "--page-domain", OVC_PRODUCTION_HOST};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child has its own copies by now. If the write end of the output stayed open here, the wait
  // below could not notice a child that died early.
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return;
  }
  // Stored before the wait, so that the destructor also reaps a child that never reports its
  // ports.
  pid_ = pid;
  stdin_fd_ = in_pipe[1];

  // Wait for "READY <port> <control port>".
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The line may arrive in pieces, so they are gathered up to a newline. Polling in steps of 200
  // ms lets the 15 second limit apply even when the child stays silent.
  while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{out_pipe[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  int a = 0, b = 0;
  // "READY 41001 41002" sets port_ to 41001 and control_port_ to 41002. Anything else leaves both
  // at 0, and running() is then false.
  if (std::sscanf(got.c_str(), "READY %d %d", &a, &b) == 2) {
    port_ = a;
    control_port_ = b;
  }
  if (running() && point) {
    point_transport();
  }
}

Standin::~Standin() {
#ifdef OVC_TEST_HOOKS
  if (pointed_) ovc::test_hooks::clear_transport();
#endif
  if (stdin_fd_ >= 0) close(stdin_fd_);  // the stand-in ends when its input closes
  if (pid_ > 0) {
    // A hundred checks 20 ms apart give the child about two seconds to end by itself. After that
    // it is killed, and the blocking wait collects it so that no zombie is left.
    for (int i = 0; i < 100; ++i) {
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
}

bool Standin::transport_hook() {
#ifdef OVC_TEST_HOOKS
  return true;
#else
  return false;
#endif
}

void Standin::point_transport(int64_t second_ms) const {
#ifdef OVC_TEST_HOOKS
  ovc::test_hooks::Transport t;
  t.ca_file = fixture("tls", "test-ca.pem");
  t.connect_to = {"::127.0.0.1:" + std::to_string(port_)};
  t.second_ms = second_ms;
  ovc::test_hooks::set_transport(t);
  const_cast<Standin*>(this)->pointed_ = true;
#endif
}

std::string Standin::command(const std::string& name, const FormFields& fields) {
  std::string body;
  for (const auto& [k, v] : fields) {
    if (!body.empty()) body += '&';
    body += ovc::form_escape(k) + "=" + ovc::form_escape(v);
  }
  // The body is passed even when it is empty, which makes a command without fields a POST too.
  return control("/" + name, &body);
}

std::string Standin::control(const std::string& path, const std::string* form) {
  CURL* c = curl_easy_init();
  if (!c) return "";
  std::string url = "http://127.0.0.1:" + std::to_string(control_port_) + path;
  std::string out;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (form) {
    // libcurl keeps only the pointer, so the form has to outlive the transfer.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form->size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  // Keeps a proxy set in the environment from taking these loopback requests.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  long status = 0;
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  // A failed transfer leaves the status at 0, and any partial body is dropped. Callers cannot tell
  // a failure from an empty 200 answer.
  return status == 200 ? out : "";
}

void Standin::add_account(const std::string& user, const std::string& password,
                          const std::string& name) {
  command("add_account", {{"user", user}, {"password", password}, {"name", name}});
}

int64_t Standin::add_request(const std::string& user, const FormFields& fields) {
  FormFields f = fields;
  f.emplace_back("user", user);
  // A failed command gives an empty answer, which reads as id 0.
  return std::atoll(command("add_request", f).c_str());
}

void Standin::fault(const std::string& match, const FormFields& fields, int times) {
  FormFields f = fields;
  f.emplace_back("match", match);
  f.emplace_back("times", std::to_string(times));
  command("fault", f);
}

void Standin::serve(const std::string& path, const std::string& bytes, const FormFields& extra) {
  static const char* hex = "0123456789abcdef";
  std::string h;
  // The unsigned type keeps the index within the table for bytes above 127: 0xE9 gives 14 and 9,
  // so "e9".
  for (unsigned char c : bytes) {
    h += hex[c >> 4];
    h += hex[c & 15];
  }
  FormFields f = extra;
  f.emplace_back("path", path);
  f.emplace_back("data", h);
  command("serve", f);
}

void Standin::serve_file(const std::string& path, const std::string& local_file,
                         const FormFields& extra) {
  FormFields f = extra;
  // Only the file's name is sent, not its bytes.
  f.emplace_back("path", path);
  f.emplace_back("file", local_file);
  command("serve", f);
}

void Standin::refuse_token(const std::string& times) { command("refuse_token", {{"times", times}}); }

std::vector<Recorded> Standin::records() {
  std::vector<Recorded> out;
  Recorded cur;
  for (const std::string& line : lines(control("/records"))) {
    auto [key, rest] = split1(line);
    // A record is built up from "request" on and stored only at "end", so one that is cut short is
    // dropped. Unknown keywords are skipped.
    if (key == "request") {
      cur = Recorded{};
    } else if (key == "method") {
      cur.method = rest;
    } else if (key == "host") {
      cur.host = rest;
    } else if (key == "path") {
      cur.path = unhex(rest);
    } else if (key == "header" || key == "field") {
      auto [k, v] = split1(rest);
      (key == "header" ? cur.headers : cur.fields).emplace_back(unhex(k), unhex(v));
    } else if (key == "body") {
      cur.body = unhex(rest);
    } else if (key == "check") {
      cur.check = unhex(rest);
    } else if (key == "faulted") {
      cur.faulted = true;
    } else if (key == "end") {
      out.push_back(cur);
    }
  }
  return out;
}

void Standin::clear_records() { command("clear_records"); }

AccountState Standin::state(const std::string& user) {
  AccountState s;
  for (const std::string& line : lines(control("/state?user=" + ovc::form_escape(user)))) {
    auto [key, rest] = split1(line);
    if (key == "flag") s.flag = rest == "1";
    else if (key == "status") s.status = std::atoi(rest.c_str());
    else if (key == "resets") s.resets = std::atoi(rest.c_str());
    else if (key == "token") s.token = rest;
    else if (key == "songlist_id") s.songlist_id = unhex(rest);
    else if (key == "request") s.open_requests.push_back(rest);
    else if (key == "reply") {
      auto [u, m] = split1(rest);
      s.replies.emplace_back(unhex(u), unhex(m));
    } else if (key == "singers") s.singer_texts.push_back(unhex(rest));
    else if (key == "singer") {
      std::array<std::string, 4> item;
      std::string r = rest;
      // Peels one hex word off the front per turn: "41 42 43 44" fills the four places with A, B,
      // C and D. With fewer words, the places left over are decoded from an empty string.
      for (int i = 0; i < 4; ++i) {
        auto [w, more] = split1(r);
        item[static_cast<size_t>(i)] = unhex(w);
        r = more;
      }
      s.singers.push_back(item);
    } else if (key == "upload") s.uploads.push_back(unhex(rest));
  }
  return s;
}

std::string Standin::base_of(const std::string& name) {
  return "https://" + name + "." + OVC_PRODUCTION_HOST;
}

}  // namespace testkit
