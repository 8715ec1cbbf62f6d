// The core's only network client: one HTTPS transfer at a time, synchronous.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovc {

// Outcome of one transfer. `status` 0 means no HTTP answer and `error` says why;
// any HTTP answer, a 404 or 500 included, comes back with its status and body.
// A body kept in memory ends at 16 MiB: a longer one fails with "answer too large".
struct HttpResult {
  int64_t status = 0;
  std::string body;
  std::string error;
  int64_t retry_after = 0;  // seconds from "Retry-After"; 0 when absent, unreadable or past
  std::string songlist_id;  // "X-Songlist-Id", empty when absent
};

class Http {
 public:
  // Receives the body of a download; false stops the transfer ("stopped").
  using Sink = std::function<bool(const char* bytes, size_t count)>;
  // (bytes so far, bytes expected or 0 when unknown).
  using Progress = std::function<void(uint64_t done, uint64_t expected)>;
  using Fields = std::vector<std::pair<std::string, std::string>>;

  Http();
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
  Http(Http&&) noexcept;
  Http& operator=(Http&&) noexcept;

  // GET, 30 s for the whole transfer; `no_cache` adds "Cache-Control: no-cache".
  HttpResult get(const std::string& url, bool no_cache);
  // GET whose body goes to `sink` as it arrives; gives up after 60 s without
  // progress but sets no limit on the whole transfer.
  HttpResult download(const std::string& url, const Sink& sink, const Progress& progress);
  // POST of an url-encoded form, fields in the order given.
  HttpResult post_form(const std::string& url, const Fields& fields, int64_t timeout_seconds);
  // Multipart POST of one file, streamed from a private temporary copy.
  HttpResult post_file(const std::string& url, const std::string& field_name,
                       const std::string& file_path, const Progress& progress,
                       int64_t timeout_seconds);

  // Bearer token; empty sends no "Authorization". Never sent to another origin.
  std::string token;
  // When set, a transfer in flight ends with "stopped" soon after the flag
  // turns true (the engine passes its stop flag so shutdown does not wait out
  // a time-out).
  const std::atomic<bool>* stop = nullptr;

 private:
  struct Impl;
  Impl& impl();  // a moved-from object makes itself a new one
  std::unique_ptr<Impl> impl_;
};

// One component of a form body: A-Z a-z 0-9 - . _ ~ stay, every other byte
// becomes %XX with upper-case digits.
std::string form_escape(std::string_view text);

// Seconds from a "Retry-After" value at time `now`: decimal digits (saturating),
// or an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); 0 when empty, past or unreadable.
int64_t retry_after_seconds(std::string_view value, std::time_t now);

}  // namespace ovc
