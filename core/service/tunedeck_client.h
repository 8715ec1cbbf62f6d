// The web service's protocol: sign-in, the poll flag, guests' requests, the
// request status, replies, the singer list and the song-list upload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/http.h"
#include "service/session.h"

namespace ovc {

// Outcome of one service call.
enum ApiCode : int32_t {
  kApiOk = 0,
  kApiNoAnswer = 1,      // no HTTP answer
  kApiTokenRefused = 2,  // HTTP 401 on a call with the session's token
  kApiTakenOver = 3,     // HTTP 409: the account is in use on another computer
  kApiTooOld = 4,        // HTTP 426: the service refuses this program version
  kApiHttpStatus = 5,    // any other HTTP status (and a 401 at sign-in)
  kApiRefused = 6,       // the answer itself says no
  kApiUnreadable = 7,    // an answer the client can't read
};

struct ApiResult {
  ApiCode code = kApiOk;
  int64_t http_status = 0;
  std::string message;
  int64_t retry_after = 0;
  std::string songlist_id;
};

// The sentence shown to the DJ for a failed service call.
std::string trouble_text(const ApiResult& result);

struct LoginResult : ApiResult {
  std::string token;
  std::string base;
  std::string name;
};

struct GuestRequest {
  int64_t id = 0;
  int64_t time = 0;
  std::string guest_id;
  std::string guest_ip;
  int32_t search_type = 0;
  std::string search_terms;
  std::string file;
  std::string selfie;  // the song's path as the service knows it, or an https picture address
  std::string name;
  int32_t key = 0;
  std::string message;
};

struct RequestList : ApiResult {
  int32_t request_status = 0;  // 1 to 3, 0 when the answer did not give it
  std::vector<GuestRequest> requests;
};

// Names the platform at sign-in.
inline constexpr const char* kAppId = "MAC";

class TunedeckClient {
 public:
  explicit TunedeckClient(bool use_test);

  std::string login_url() const;
  // Takes the token and addresses of a session (never its password).
  void use_session(const Session& s);
  LoginResult login(const std::string& user, const std::string& password, const std::string& pcid);
  // 1 new requests, 0 none, 2 unknown.
  int32_t poll_flag();
  ApiResult action(const std::string& name, const Http::Fields& fields, std::string* out_body);
  RequestList get_requests();
  ApiResult set_status(int32_t status);
  ApiResult delete_request(int64_t id);
  ApiResult reply(const std::string& guest_id, const std::string& text);
  ApiResult set_singers(const std::string& text);
  ApiResult reset_karaoke();
  ApiResult may_upload();
  ApiResult upload_songlist(const std::string& zip_path, const Http::Progress& progress);

  bool use_test;
  Session session;  // token, base and name only
  Http http;
  uint64_t poll_count = 0;
  // Time-out of each form post (sign-in, actions, the upload question); a
  // caller that must not wait that long (shutdown) sets a shorter one.
  int64_t call_seconds = 30;
};

// Pairs of hexadecimal digits to bytes, up to the first pair that is not one.
std::string hex_decode(std::string_view text);

// Readers of the service's plain-text answers; the client's own, here so the
// tests can reach them.
namespace wire {

std::vector<std::string> lines_of(std::string_view text);
std::string field(std::string_view body, std::string_view key);
ApiResult from_http(const HttpResult& r);
// Decimal as atoi/atoll read it (white space, sign, digits up to the first
// other character), but saturating where those overflow.
int32_t to_int32(std::string_view s);
int64_t to_int64(std::string_view s);
// The outcome of a sign-in from its answer: the session on success, else why not.
LoginResult login_answer(const HttpResult& h);
// One request line of "getrequests"; false when it is too short or its id is below 1.
bool parse_request_line(std::string_view line, GuestRequest& out);

}  // namespace wire

}  // namespace ovc
