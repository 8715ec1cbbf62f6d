// The song-list upload: permission, package, send, and the record of the outcome.
#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/app.h"
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/test_hooks.h"
#include "service/tunedeck_client.h"
#include "service/upload_package.h"

namespace ovc {
namespace {

// Pause before the next automatic try, from the service's Retry-After; -1
// records nothing (a manual upload that failed without one).
std::int64_t pause_after(bool automatic, std::int64_t retry_after) {
  if (retry_after < 1) return automatic ? 3600 : -1;
  if (retry_after <= 24) return 30;
  if (retry_after <= 3654) return retry_after + 5;
  return 3660;
}

// {"auto":...,"done":false,"stage":...}, with "percent" when known (>= 0).
std::string stage_event(bool automatic, const char* stage, long long percent = -1) {
  JsonObject j;
  j.flag("auto", automatic).flag("done", false).text("stage", stage);
  if (percent >= 0) j.num("percent", percent);
  return j.take();
}

void finish(App& a, bool automatic, bool ok, const std::string& message, std::int64_t retry_after) {
  const std::int64_t now = unix_seconds();
  if (ok) {
    a.upload_due = 0;
    a.set_setting(settings::kUploadNotBefore, "0");
  } else {
    const std::int64_t d = pause_after(automatic, retry_after);
    if (d >= 0) {
      a.set_setting(settings::kUploadNotBefore, std::to_string(now + d));
      if (automatic || a.upload_due != 0) a.upload_due = now + d;
    }
  }
  a.upload_check_requested = ok;
  a.emit(OVC_EVENT_UPLOAD, JsonObject()
                .flag("auto", automatic)
                .flag("done", true)
                .flag("ok", ok)
                .text("message", message)
                .num("retry_at", a.upload_due.load())
                .take());
  a.uploading = false;
  a.emit_built(OVC_EVENT_STATE, [&a] { return a.state_json(); });
}

void upload_body(App& a, bool automatic) {
  // Shutdown ends the send early rather than wait out its time-out.
  TunedeckClient client = a.service_client();

  a.emit(OVC_EVENT_UPLOAD, stage_event(automatic, "check"));
  ApiResult r = a.call_service(client, [&client] { return client.may_upload(); });
  if (r.code != kApiOk) {
    finish(a, automatic, false, r.message, r.retry_after);
    return;
  }

  const UploadTypes types = upload_types_from(a.setting(settings::kUploadTypes));
  a.emit(OVC_EVENT_UPLOAD, stage_event(automatic, "zip"));
  std::string sig;
  long long count = 0;
  if (!a.library_signature(sig, count)) {
    sig.clear();
    count = 0;
  }
  const std::string dir = a.data_dir + "/upload";
  ::mkdir(dir.c_str(), 0700);
  UploadPackage package;
  std::string error;
  if (!make_upload_zip(a.songlist_path(), dir, types, &package, &error)) {
    finish(a, automatic, false, error, 0);
    return;
  }

  const Http::Progress progress = [&a, automatic](uint64_t done, uint64_t total) {
    if (total == 0) return;
    const auto percent = static_cast<long long>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    a.emit(OVC_EVENT_UPLOAD, stage_event(automatic, "send", percent));
  };
  r = a.call_service(client, [&client, &package, &progress] {
    return client.upload_songlist(package.zip_path, progress);
  });
  if (r.code != kApiOk) {
    finish(a, automatic, false, r.message, r.retry_after);
    return;
  }

  a.set_setting(settings::kLastUpload, std::to_string(unix_seconds()));
  a.set_setting(settings::kUploadSig, sig);
  a.set_setting(settings::kUploadSongs, std::to_string(count));
  a.set_setting(settings::kUploadListId, r.songlist_id);
  a.server_list_differs = false;
  finish(a, automatic, true, std::to_string(package.songs) + " songs uploaded. " + r.message,
         r.retry_after);
}

}  // namespace

bool App::upload_start(bool automatic) {
  if (!service_usable()) return false;
  if (uploading || stop_requested) return false;
  if (uploading.exchange(true)) return false;
  // Shutdown joins under the same mutex after setting the stop flag, so no
  // upload can start behind its back.
  std::lock_guard<std::mutex> g(upload_thread_mutex);
  if (stop_requested) {
    uploading = false;
    return false;
  }
  if (upload_thread.joinable()) upload_thread.join();
  try {
#ifdef OVC_TEST_HOOKS
    if (test_hooks::take_thread_start_failure())
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
#endif
    upload_thread = std::thread([this, automatic] { upload_body(*this, automatic); });
  } catch (const std::system_error&) {
    // No thread, so nothing would ever clear the flag and no upload could
    // start again.
    uploading = false;
    return false;
  }
  return true;
}

}  // namespace ovc
