/*
 * Runs https GETs, downloads, form posts and file uploads over one reusable libcurl easy handle
 * and one multi handle per Http object. A request method fills a Request with what to send and a
 * Pending on its own stack for the callbacks, then hands both to Impl::run. That sets up the
 * handle, drives it through perform and follows redirects itself, one hop per turn of its loop.
 * The callbacks run inside multi_perform on the calling thread, so Pending needs no lock; only the
 * stop flag is atomic. Failures come back as error text, while an HTTP error status is an ordinary
 * result.
 */
#include "service/http.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/test_hooks.h"
#include "service/curl_library.h"

namespace ovc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Ovl/0.1";
constexpr int64_t kGetSeconds = 30;
constexpr int64_t kDownloadIdleSeconds = 60;
constexpr int kMaxRedirects = 16;
// Answers kept in memory (everything but a download's body) end here: the
// service's largest answers are a few megabytes, and a server that streams
// without end must not be able to fill the memory before a time-out.
constexpr size_t kMaxBodyBytes = size_t{16} << 20;
constexpr const char* kTooLargeText = "answer too large";

// The length of one time-out second. A test hook may shorten it: with 10, the 30 s limit of a GET
// ends after 300 ms.
int64_t second_ms() {
#ifdef OVC_TEST_HOOKS
  int64_t ms = test_hooks::transport().second_ms;
  return ms > 0 ? ms : 1000;
#else
  return 1000;
#endif
}

// ASCII only and independent of the locale; bytes of UTF-8 sequences pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string s) {
  for (char& c : s) c = ascii_lower(c);
  return s;
}

// Scheme, host and port of an address; false when libcurl cannot read it as one.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// CURLU_DEFAULT_PORT fills in the scheme's own port, so an https address without a port equals the
// same host with :443, while :8443 is another origin. After false, out may be partly filled.
bool parse_origin(const CurlLibrary& c, const std::string& url, Origin& out) {
  CURLU* u = c.url();
  if (!u) return false;
  bool ok = c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  // The first part that fails clears ok, and later calls then skip url_get. The string belongs to
  // the caller and is freed here; p is still null after a skip, which curl_free accepts.
  auto part = [&](CURLUPart which, unsigned flags, std::string& dest) {
    char* p = nullptr;
    if (ok && c.url_get(u, which, &p, flags) == CURLUE_OK && p) {
      dest = p;
    } else {
      ok = false;
    }
    c.free(p);
  };
  part(CURLUPART_SCHEME, 0, out.scheme);
  part(CURLUPART_HOST, 0, out.host);
  part(CURLUPART_PORT, CURLU_DEFAULT_PORT, out.port);
  c.url_cleanup(u);
  out.scheme = lower(out.scheme);
  out.host = lower(out.host);
  return ok && !out.host.empty();
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The transfer in flight; lives on the caller's stack for one transfer.
struct Pending {
  // The pointers are borrowed and must stay valid until run returns. A null sink keeps the answer
  // in body, a null stop means the transfer can't be stopped from outside.
  const CurlLibrary* lib = nullptr;
  const Http::Sink* sink = nullptr;
  const Http::Progress* download_progress = nullptr;
  const Http::Progress* upload_progress = nullptr;
  const std::atomic<bool>* stop = nullptr;
  CURL* curl = nullptr;
  int upload_fd = -1;

  std::string body;
  uint64_t received = 0;
  // These three flags tell run why a callback ended the transfer, since libcurl itself reports
  // just an abort or a write error. stopped also covers a sink that returned false.
  bool stopped = false;
  bool too_large = false;
  bool idle_timed_out = false;
  int64_t idle_ms = 0;
  Clock::time_point last_activity;
  curl_off_t last_dl = 0;
  curl_off_t last_ul = 0;

  // Headers of the latest response (a 100 Continue or a redirect starts over).
  long header_status = 0;
  // Names are in lower case, repeated headers are kept in the order received.
  std::vector<std::pair<std::string, std::string>> headers;
  // The answer being received is a redirect we may follow: its body is not
  // the download's.
  bool holding_redirect = false;

  // Clears what belongs to one response; limits, pointers and the end flags hold for the whole
  // chain of redirects. last_activity has to be set before the transfer starts: left at the
  // clock's epoch, it could make the idle check fire on the first progress call.
  void start_hop() {
    body.clear();
    received = 0;
    last_activity = Clock::now();
    last_dl = 0;
    last_ul = 0;
    header_status = 0;
    headers.clear();
    holding_redirect = false;
  }

  // The name must be given in lower case, as on_header stores it. The first of several equal
  // headers wins, and the pointer holds until headers changes.
  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
};

// libcurl passes one complete header line per call, the status line and the closing blank line
// included. The data has no terminating zero, hence the view with a length.
size_t on_header(char* data, size_t size, size_t count, void* ud) {
  auto* p = static_cast<Pending*>(ud);
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    p->headers.clear();
    p->holding_redirect = false;
    p->header_status = 0;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      // "HTTP/1.1 302 Found" goes 3, 30, 302 and stops at the space. The bound of 1000 keeps a
      // long run of digits from overflowing.
      long st = 0;
      for (size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && st < 1000; ++i)
        st = st * 10 + (line[i] - '0');
      p->header_status = st;
    }
  } else if (line.empty()) {
    // The blank line comes before the first body byte, so on_data already knows whether the body
    // belongs to a redirect.
    p->holding_redirect = is_redirect(p->header_status) && p->header("location") != nullptr;
  } else {
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name = lower(std::string(line.substr(0, colon)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      p->headers.emplace_back(std::move(name), std::string(value));
    }
  }
  return n;
}

// The sink gets the body of an answer whatever its status, a 404 page included, except that of a
// redirect with a Location, which goes to memory even during a download.
size_t on_data(char* data, size_t size, size_t count, void* ud) {
  auto* p = static_cast<Pending*>(ud);
  size_t n = size * count;
  if (p->stopped) return 0;
  if (p->sink && !p->holding_redirect) {
    if (!(*p->sink)(data, n)) {
      p->stopped = true;
      return 0;  // anything but n makes libcurl end the transfer
    }
  } else {
    // Written as a subtraction so that nothing can wrap; body never exceeds the limit, so the
    // difference is never negative. With 16777000 bytes held, a chunk of 216 still fits and one of
    // 217 ends the transfer.
    if (n > kMaxBodyBytes - p->body.size()) {
      p->too_large = true;
      return 0;
    }
    p->body.append(data, n);
  }
  p->received += n;
  if (p->download_progress && *p->download_progress && !p->holding_redirect) {
    // libcurl leaves -1 here when the server gave no length; the progress callback then gets a
    // total of 0.
    curl_off_t expected = -1;
    p->lib->easy_getinfo(p->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    (*p->download_progress)(p->received, expected > 0 ? static_cast<uint64_t>(expected) : 0);
  }
  return n;
}

// A non-zero return makes libcurl end the transfer.
int on_progress(void* ud, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  auto* p = static_cast<Pending*>(ud);
  if (p->stop && p->stop->load()) {
    p->stopped = true;
    return 1;
  }
  Clock::time_point now = Clock::now();
  // A change of either byte count is activity. A download limited to 60 idle seconds may run for
  // hours if bytes keep coming, while connecting or waiting for a silent server counts as idle.
  if (dlnow != p->last_dl || ulnow != p->last_ul) p->last_activity = now;
  p->last_dl = dlnow;
  // libcurl calls this many times a second; only a change of the bytes sent is news.
  if (ulnow != p->last_ul) {
    p->last_ul = ulnow;
    if (p->upload_progress && *p->upload_progress)
      (*p->upload_progress)(static_cast<uint64_t>(ulnow),
                            ultotal > 0 ? static_cast<uint64_t>(ultotal) : 0);
  }
  if (p->idle_ms > 0 &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - p->last_activity).count() >
          p->idle_ms) {
    p->idle_timed_out = true;
    return 1;
  }
  return 0;
}

// Returning 0 at the end of the file tells libcurl the body is complete. Short reads are fine,
// since it calls again for the rest.
size_t on_read(char* buffer, size_t size, size_t count, void* ud) {
  auto* p = static_cast<Pending*>(ud);
  for (;;) {
    ssize_t got = ::read(p->upload_fd, buffer, size * count);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

// libcurl rewinds through this when it must send the body again, for instance after a kept
// connection turned out to be closed.
int on_seek(void* ud, curl_off_t offset, int origin) {
  auto* p = static_cast<Pending*>(ud);
  return ::lseek(p->upload_fd, static_cast<off_t>(offset), origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                                        : CURL_SEEKFUNC_OK;
}

// What run has to send. It is passed by value because a redirect rewrites it; form_body and
// file_fd stay the caller's and must outlive the run.
struct Request {
  std::string url;
  bool post = false;
  std::vector<std::string> headers;
  const std::string* form_body = nullptr;  // POST body held in memory
  int file_fd = -1;                        // or streamed from this file
  curl_off_t file_size = 0;
  int64_t seconds = 0;       // whole transfer; 0 or less: no limit
  int64_t idle_seconds = 0;  // without progress; 0: no limit
};

HttpResult failure(std::string text) {
  HttpResult r;
  r.error = std::move(text);
  return r;
}

// Owns a curl_slist. libcurl keeps just the pointer, so the object must live until the transfer
// has ended.
struct Slist {
  const CurlLibrary& lib;
  curl_slist* list = nullptr;
  explicit Slist(const CurlLibrary& lib) : lib(lib) {}
  ~Slist() { lib.slist_free_all(list); }
  Slist(const Slist&) = delete;
  Slist& operator=(const Slist&) = delete;
  void add(const std::string& s) {
    // A failed append returns null and leaves the old list intact, so list keeps its head and is
    // still freed.
    if (curl_slist* n = lib.slist_append(list, s.c_str())) list = n;
  }
};

}  // namespace

// Serves one transfer at a time, since all of them use the same easy handle.
struct Http::Impl {
  // Made by the first transfer, once the library is there.
  const CurlLibrary* lib = nullptr;
  CURL* curl = nullptr;
  CURLM* multi = nullptr;  // keeps the connections between transfers
  Impl() = default;
  // lib is set before either handle is made, so it is valid whenever one exists. perform has
  // already taken the easy handle out of the multi handle.
  ~Impl() {
    if (curl) lib->easy_cleanup(curl);
    if (multi) lib->multi_cleanup(multi);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  CURLcode perform(Pending& p);

  HttpResult run(Request req, const std::string& token, const std::atomic<bool>* stop,
                 Pending& p);
};

// Runs the transfer, looking at the stop flag at least every 100 ms: libcurl's
// own progress callback can go a second without a call while nothing moves.
CURLcode Http::Impl::perform(Pending& p) {
  const CurlLibrary& c = *lib;
  // A handle that could not be added needs no removal; every later exit goes through
  // multi_remove_handle below.
  if (c.multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode rc = CURLE_OK;
  bool finished = false;
  for (;;) {
    int running = 0;
    if (c.multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    // The transfer's own result arrives just in the DONE message; the return value of
    // multi_perform speaks for the multi handle alone.
    int left = 0;
    while (CURLMsg* msg = c.multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) {
        rc = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (p.stop && p.stop->load()) {
      p.stopped = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    c.multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Detaching the easy handle leaves its connection in the multi handle's cache, where the next
  // hop or transfer can reuse it.
  c.multi_remove_handle(multi, curl);
  return rc;
}

// Sends one request per turn of the loop until an answer is no redirect to follow or something
// fails. The address is checked before any handle is made, so anything but https ends without
// network traffic.
HttpResult Http::Impl::run(Request req, const std::string& token, const std::atomic<bool>* stop,
                           Pending& p) {
  // The first transfer of the process loads the library.
  const CurlLibrary& c = curl_library();
  if (!c.loaded) return failure(c.error);
  lib = &c;
  Origin first;
  if (!parse_origin(c, req.url, first) || first.scheme != "https") return failure("Unsupported protocol");
  if (!curl) curl = c.easy_init();
  if (!multi) multi = c.multi_init();
  if (!curl || !multi) return failure("network error");
  // Loading the library may have taken a while; a stop set meanwhile ends the call before anything
  // is sent.
  if (stop && stop->load()) return failure("stopped");

  const int64_t unit = second_ms();
  const bool limited = req.seconds > 0;
  // One deadline covers all hops: of 30 s, a first hop of 12 s leaves 18 s for the second.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(limited ? req.seconds * unit : 0);
  p.lib = &c;
  p.stop = stop;
  p.curl = curl;
  p.upload_fd = req.file_fd;
  p.idle_ms = req.idle_seconds > 0 ? req.idle_seconds * unit : 0;

  for (int hop = 0;; ++hop) {
    // Worked out anew for each hop, as req.url changes. A chain that returns to the first origin
    // carries the token again.
    Origin here;
    parse_origin(c, req.url, here);
    // Drops all options of the previous hop, among them pointers to its freed header list, but
    // keeps live connections. Every option must therefore be set again below.
    c.easy_reset(curl);
    char errbuf[CURL_ERROR_SIZE] = {0};
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    c.easy_setopt(curl, CURLOPT_URL, req.url.c_str());
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // run follows redirects itself, because it has to choose the token, the method and the allowed
    // scheme for each hop.
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    c.easy_setopt(curl, CURLOPT_HEADERDATA, &p);
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &p);
    c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    c.easy_setopt(curl, CURLOPT_XFERINFODATA, &p);
    // Without this libcurl never calls on_progress, and the idle limit would not work.
    c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (limited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A time-out of 0 means no limit to libcurl, so a used-up deadline must end here and not be
      // passed on.
      if (left <= 0) return failure(c.easy_strerror(CURLE_OPERATION_TIMEDOUT));
      c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }

    Slist headers(c);
    for (const std::string& h : req.headers) headers.add(h);
    // The token belongs to the origin it was given for; a redirect elsewhere
    // must not carry it.
    if (!token.empty() && here == first) headers.add("Authorization: Bearer " + token);
    if (req.post) {
      // An empty value removes libcurl's own Expect header, so the body is sent without waiting
      // for a 100 Continue.
      headers.add("Expect:");
      // The file offset is at the end after post_file has written the body or an earlier hop has
      // sent it; without the rewind a 307 or 308 would repeat the POST with nothing to read.
      if (req.file_fd >= 0) {
        ::lseek(req.file_fd, 0, SEEK_SET);
        c.easy_setopt(curl, CURLOPT_POST, 1L);
        c.easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
        c.easy_setopt(curl, CURLOPT_READDATA, &p);
        c.easy_setopt(curl, CURLOPT_SEEKFUNCTION, on_seek);
        c.easy_setopt(curl, CURLOPT_SEEKDATA, &p);
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, req.file_size);
      } else {
        // libcurl needs a non-null body pointer even for an empty POST, or it would turn to the
        // read callback.
        static const std::string empty;
        const std::string& b = req.form_body ? *req.form_body : empty;
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.size()));
        // libcurl does not copy this data; the string must stay unchanged until the transfer ends.
        // Its size is set separately, so zero bytes would not cut it short.
        c.easy_setopt(curl, CURLOPT_POSTFIELDS, b.data());
      }
    } else {
      c.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

#ifdef OVC_TEST_HOOKS
    test_hooks::Transport hook = test_hooks::transport();
    Slist connect_to(c);
    for (const std::string& entry : hook.connect_to) connect_to.add(entry);
    if (!hook.ca_file.empty()) {
      c.easy_setopt(curl, CURLOPT_CAINFO, hook.ca_file.c_str());
      // Clearing the directory as well leaves the hook's file as the source of CA certificates.
      c.easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    if (connect_to.list) {
      c.easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to.list);
      c.easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
#endif

    p.start_hop();
    CURLcode rc = perform(p);
    // errbuf ends with this turn of the loop but the handle lives on, so libcurl has to drop the
    // pointer. Text already written is still read below.
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    // The flags are looked at before the general error, which would otherwise hide them: a body
    // over the limit arrives as a mere write error.
    if (rc == CURLE_OPERATION_TIMEDOUT || p.idle_timed_out)
      return failure(c.easy_strerror(CURLE_OPERATION_TIMEDOUT));
    if (p.stopped) return failure("stopped");
    if (p.too_large) return failure(kTooLargeText);
    if (rc != CURLE_OK) {
      std::string text = errbuf[0] ? errbuf : c.easy_strerror(rc);
      return failure(text.empty() ? "network error" : text);
    }
    long status = 0;
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0) return failure("no answer");

    if (p.holding_redirect) {
      char* next = nullptr;
      // libcurl has already resolved a relative Location against the current address. The string
      // belongs to the handle, so it is copied into req.url before the next reset.
      c.easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
      Origin target;
      // Only https targets are followed; any other answer is the result.
      if (next && parse_origin(c, next, target) && target.scheme == "https") {
        // Counts requests: the sixteenth may still be sent, at hop 15, but a redirect in answer to
        // it fails.
        if (hop + 1 >= kMaxRedirects) return failure(c.easy_strerror(CURLE_TOO_MANY_REDIRECTS));
        req.url = next;
        // A POST answered by 301, 302 or 303 goes on as a GET without a body, so its Content-Type
        // must go too. 307 and 308 repeat the POST with the same body.
        if (status == 303 || ((status == 301 || status == 302) && req.post)) {
          req.post = false;
          req.form_body = nullptr;
          req.file_fd = -1;
          std::erase_if(req.headers, [](const std::string& h) {
            return lower(h.substr(0, 13)) == "content-type:";
          });
        }
        continue;
      }
    }

    // A redirect that is not followed also ends here, with its 3xx status and its body. For other
    // answers to a download the body is empty, as the sink took the bytes.
    HttpResult r;
    r.status = status;
    r.body = std::move(p.body);
    if (const std::string* v = p.header("retry-after"))
      r.retry_after = retry_after_seconds(*v, std::time(nullptr));
    if (const std::string* v = p.header("x-songlist-id")) r.songlist_id = *v;
    return r;
  }
}

Http::Http() : impl_(std::make_unique<Impl>()) {}

Http::~Http() = default;

// A moved-from Http has no Impl; this makes a new one, so the object can be used again.
Http::Impl& Http::impl() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  return *impl_;
}
Http::Http(Http&&) noexcept = default;
Http& Http::operator=(Http&&) noexcept = default;

HttpResult Http::get(const std::string& url, bool no_cache) {
  Request req;
  req.url = url;
  if (no_cache) req.headers.push_back("Cache-Control: no-cache");
  req.seconds = kGetSeconds;
  req.idle_seconds = kGetSeconds;
  Pending p;
  return impl().run(std::move(req), token, stop, p);
}

// Has no limit on the whole transfer, just on 60 s without progress, so a large file may take as
// long as it needs.
HttpResult Http::download(const std::string& url, const Sink& sink, const Progress& progress) {
  Request req;
  req.url = url;
  req.idle_seconds = kDownloadIdleSeconds;
  Pending p;
  p.sink = &sink;
  p.download_progress = &progress;
  return impl().run(std::move(req), token, stop, p);
}

// Fields keep their order: a = "1 2" and b = "x&y" give "a=1%202&b=x%26y". A time-out of 0 or less
// means no limit.
HttpResult Http::post_form(const std::string& url, const Fields& fields, int64_t timeout_seconds) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += form_escape(name);
    body += '=';
    body += form_escape(value);
  }
  Request req;
  req.url = url;
  req.post = true;
  req.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  req.form_body = &body;
  req.seconds = timeout_seconds;
  req.idle_seconds = timeout_seconds;
  Pending p;
  return impl().run(std::move(req), token, stop, p);
}

namespace {

std::string random_uuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    for (unsigned char& c : b) c = static_cast<unsigned char>(std::rand());
  }
  // Sets the version and variant bits of a random (version 4) UUID: 0xAB becomes 0x4B here, and
  // 0xFF becomes 0xBF in the next line.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

// write may take just part of the data, so the rest is offered again. After false, some of it may
// already be in the file.
bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Builds the whole multipart body in a temporary file first, which gives it a known length and
// lets it be sent again from the start.
HttpResult Http::post_file(const std::string& url, const std::string& field_name,
                           const std::string& file_path, const Progress& progress,
                           int64_t timeout_seconds) {
  Fd source;
  source.fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source.fd < 0) return failure("can't open " + file_path);

  size_t cut = file_path.find_last_of("/\\");
  std::string file_name = cut == std::string::npos ? file_path : file_path.substr(cut + 1);
  std::string boundary = "----Ovl" + random_uuid();

  // The multipart body is assembled in a private file (mkstemp makes it 0600)
  // that is unlinked at once, so no path of ours leaves it behind.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/ovc-upload-XXXXXX";
  Fd temp;
  // mkostemp replaces the X's inside tmpl, so the string must be writable and afterwards holds the
  // real path for unlink. The data stays reachable through the descriptor until temp closes it.
  temp.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (temp.fd < 0) return failure("can't write the upload");
  ::unlink(tmpl.c_str());

  std::string head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"" +
                     field_name + "\"; filename=\"" + file_name + "\"\r\n" +
                     "Content-Type: application/zip\r\n\r\n";
  // The leading line break belongs to the boundary and not to the file's content; the final "--"
  // marks the last part.
  std::string tail = "\r\n--" + boundary + "--\r\n";
  bool ok = write_all(temp.fd, head.data(), head.size());
  uint64_t copied = 0;
  char buf[65536];
  while (ok) {
    ssize_t got = ::read(source.fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = write_all(temp.fd, buf, static_cast<size_t>(got));
    copied += static_cast<uint64_t>(got);
  }
  // An empty source file is refused, with the same error as a failed write.
  ok = ok && copied > 0 && write_all(temp.fd, tail.data(), tail.size());
  struct stat st {};
  if (!ok || ::fstat(temp.fd, &st) != 0) return failure("can't write the upload");

  Request req;
  req.url = url;
  req.post = true;
  req.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
  req.file_fd = temp.fd;
  req.file_size = static_cast<curl_off_t>(st.st_size);
  req.seconds = timeout_seconds;
  req.idle_seconds = timeout_seconds;
  Pending p;
  // Counts bytes of the multipart body, so the total is slightly larger than the file.
  p.upload_progress = &progress;
  return impl().run(std::move(req), token, stop, p);
}

// Keeps letters, digits and "-._~" and writes other bytes as %XX: a space becomes %20, not "+",
// and a two-byte UTF-8 character becomes two escapes.
std::string form_escape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // As a signed char, a byte above 0x7F would give a negative index into hex.
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

int month_number(std::string_view m) {
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (m == names[i]) return i + 1;
  return 0;
}

bool is_day_name(std::string_view d) {
  static const char* names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (const char* n : names)
    if (d == n) return true;
  return false;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so the leap day falls at the end. 1970-01-01 becomes year 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// out is meaningful only after true; a failure may leave part of the number in it.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Accepts a number of seconds or an HTTP date and returns the wait from now. Text in neither form
// gives 0, as does a date already past.
int64_t retry_after_seconds(std::string_view v, std::time_t now) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.empty()) return 0;
  bool all_digits = true;
  for (char c : v) all_digits = all_digits && c >= '0' && c <= '9';
  if (all_digits) {
    int64_t n = 0;
    for (char c : v) {
      int d = c - '0';
      // Tests before multiplying, so a value too large for int64_t, such as twenty nines, returns
      // INT64_MAX and does not overflow.
      if (n > (INT64_MAX - d) / 10) return INT64_MAX;
      n = n * 10 + d;
    }
    return n;
  }
  // "EEE, dd MMM yyyy HH:mm:ss zzz"
  if (v.size() < 29 || !is_day_name(v.substr(0, 3)) || v.substr(3, 2) != ", " || v[7] != ' ' ||
      v[11] != ' ' || v[16] != ' ' || v[19] != ':' || v[22] != ':' || v[25] != ' ')
    return 0;
  int day, year, hh, mm, ss;
  int month = month_number(v.substr(8, 3));
  if (!month || !digits(v, 5, 2, day) || !digits(v, 12, 4, year) || !digits(v, 17, 2, hh) ||
      !digits(v, 20, 2, mm) || !digits(v, 23, 2, ss))
    return 0;
  // Takes the whole rest of the text, so anything after the zone makes the comparison fail.
  std::string_view zone = v.substr(26);
  if (zone != "GMT" && zone != "UTC") return 0;
  if (day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60) return 0;
  // "Thu, 01 Jan 1970 00:01:30 GMT" gives 90; with now at 60 the result is 30.
  int64_t t = days_from_civil(year, month, day) * 86400 + hh * 3600 + mm * 60 + ss;
  int64_t left = t - static_cast<int64_t>(now);
  return left > 0 ? left : 0;
}

}  // namespace ovc
