// The poll loop: the engine's thread that keeps the DJ's computer in touch
// with the service while the DJ is signed in.
#include "foundation/clock.h"
#include "service/poll.h"

#include <chrono>
#include <memory>
#include <thread>

#include "engine/app.h"
#include "foundation/log.h"
#include "foundation/test_hooks.h"
#include "service/tunedeck_client.h"

namespace ovc {
namespace {

// Whether the account holder's state lets the loop talk to the service.
bool gate_open(const App& a) {
  return a.service_usable_nolock() && a.problem != Problem::taken_over;
}

bool is_status(int32_t s) { return s >= 1 && s <= 3; }

}  // namespace

PollTiming poll_timing() {
  int64_t second_ms = 1000;
#ifdef OVC_TEST_HOOKS
  second_ms = test_hooks::loop_timing().second_ms;
  if (second_ms < 1) second_ms = 1;
#endif
  // Milliseconds of the loop's own clock to steady-clock nanoseconds.
  auto ms = [second_ms](int64_t n) { return n * second_ms * 1000; };
  return PollTiming{
      .tick = ms(200),
      .check_every = ms(3000),
      .fetch_every = ms(45000),
      .fetch_unsure = ms(10000),
      .after_no_answer = ms(10000),
      .after_failure = ms(15000),
      .refetch = ms(500),
      .retry = ms(5000),
  };
}

bool fetch_due(int32_t flag, bool connected, int64_t since_fetch, const PollTiming& t) {
  if (flag == 1) return true;
  if (since_fetch >= t.fetch_every) return true;
  if (since_fetch >= t.fetch_unsure && (!connected || flag == 2)) return true;
  return false;
}

int64_t wait_after_failed_fetch(int32_t code, const PollTiming& t) {
  return code == kApiNoAnswer ? t.after_no_answer : t.after_failure;
}

std::string App::singers_param() {
  if (setting(settings::kUseQueue) == "0") return "";
  std::lock_guard<std::mutex> g(db_mutex);
  if (!app_db) return "";
  return singers_for_nolock(queue_ids_nolock(0));
}

void App::poll_loop() {
  const PollTiming t = poll_timing();

  std::unique_ptr<TunedeckClient> client;
  // Generations start at 0 and only rise.
  int64_t seen_generation = -1;
  bool first_poll = true;
  // The DJ's request status still has to reach the service in this session.
  bool status_due = false;
  int64_t next_check = 0;
  int64_t last_fetch = 0;
  bool trouble = false;
  int64_t singer_retry = 0;

  auto push_singers = [&](const std::string& text) {
    ApiResult r = call_service(*client, [&] { return client->set_singers(text); });
    return r.code == kApiOk;
  };

  // A call that shutdown cut short says nothing about the service, and must
  // not mark the DJ offline just before shutdown clears the karaoke list.
  auto stopped = [&] { return stop_requested.load(); };

  while (!stop_requested) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(t.tick));
    if (stop_requested) break;
#ifdef OVC_TEST_HOOKS
    if (test_hooks::loop_timing().hold) continue;
#endif

    bool poll_now = false;
    {
      std::unique_lock<std::mutex> g(state_mutex);
      if (!gate_open(*this)) continue;
      const int64_t generation = session_generation;
      if (generation != seen_generation) {
        auto fresh = std::make_unique<TunedeckClient>(service_client_nolock());
        g.unlock();
        client = std::move(fresh);
        last_fetch = 0;
        first_poll = true;
        status_due = true;
        seen_generation = generation;
        poll_now = steady_ns() >= next_check;
      } else {
        g.unlock();
        if (!first_poll && singers_dirty && steady_ns() >= singer_retry) {
          singers_dirty = false;
          std::string pending;
          {
            std::lock_guard<std::mutex> d(db_mutex);
            pending.swap(pending_singers);
          }
          bool ok = pending.empty() || push_singers(pending);
          if (!ok) {
            std::lock_guard<std::mutex> d(db_mutex);
            if (pending_singers.empty()) pending_singers = std::move(pending);
          }
          if (ok) ok = push_singers(singers_param());
          if (!ok) {
            singers_dirty = true;
            singer_retry = steady_ns() + t.retry;
          }
          if (stopped()) break;
        }
        poll_now = steady_ns() >= next_check;
      }
    }
    if (!poll_now) continue;

    const int64_t asked = steady_ns();
    const int32_t flag = client->poll_flag();
    bool is_connected;
    {
      std::lock_guard<std::mutex> g(state_mutex);
      next_check = asked + t.check_every;
      is_connected = connected;
    }
    if (stopped()) break;  // the flag check was cut short
    if (!fetch_due(flag, is_connected, asked - last_fetch, t)) continue;

    // The song list this computer sent last, as it stood before the fetch.
    const bool upload_before = uploading;
    const std::string uploaded_before = setting(settings::kUploadListId);
    last_fetch = steady_ns();
    RequestList list;
    const ApiResult fetched = call_service(*client, [&]() -> ApiResult {
      list = client->get_requests();
      return list;
    });
    // A fetch that went through is handled to the end even during shutdown.
    if (fetched.code != kApiOk && stopped()) break;
    if (fetched.code == kApiTokenRefused || fetched.code == kApiTakenOver || fetched.code == kApiTooOld) continue;
    if (fetched.code != kApiOk) {
      server_trouble(fetched.message);
      next_check = steady_ns() + wait_after_failed_fetch(fetched.code, t);
      trouble = true;
      continue;
    }

    // An upload that ran during the fetch leaves it open which list the
    // answer names; the next fetch compares instead, so that a list just sent
    // is not taken for another one and sent again.
    const bool upload_meanwhile =
        upload_before || uploading || setting(settings::kUploadListId) != uploaded_before;
    if (!upload_meanwhile && fetched.songlist_id != last_server_list_id) {
      last_server_list_id = fetched.songlist_id;
      if (fetched.songlist_id != uploaded_before && setting(settings::kAutoUpload) != "0") {
        log_line("upload", "the server has another song list (" +
                               (fetched.songlist_id.empty() ? std::string("none") : fetched.songlist_id) +
                               "): this computer's goes up");
        server_list_differs = true;
        upload_check_requested = true;
      }
    }

    if (!first_poll && trouble) avatar_refresh_all();

    int32_t reported = list.request_status;
    // A refusal on one of the calls below has set a problem or signed out;
    // recording the contact as good would clear it again.
    bool refused = false;
    auto refusal = [](const ApiResult& r) {
      return r.code == kApiTokenRefused || r.code == kApiTakenOver || r.code == kApiTooOld;
    };
    if (first_poll) {
      refused = refusal(call_service(*client, [&] { return client->reset_karaoke(); }));
      singers_dirty = true;
      avatar_refresh_all();
    }
    if (status_due) {
      const int32_t wanted = wire::to_int32(setting(settings::kRequestStatus));
      if (is_status(wanted) && wanted != reported) {
        const ApiResult sent = call_service(*client, [&] { return client->set_status(wanted); });
        refused = refused || refusal(sent);
        // Either way the requests are fetched again soon: to see the new
        // status, or to try once more.
        last_fetch = 0;
        if (sent.code == kApiOk) {
          status_due = false;
          next_check = steady_ns() + t.refetch;
          reported = 0;
        } else {
          next_check = steady_ns() + t.retry;
        }
      } else {
        status_due = false;
      }
    }

    if (refused) continue;
    server_ok(reported);
    // While the DJ's own choice has not reached the service, the service's
    // status must not overwrite it.
    if (!status_due && is_status(reported) && stored_setting(settings::kRequestStatus) != std::to_string(reported))
      set_setting(settings::kRequestStatus, std::to_string(reported));

    if (!list.requests.empty()) handle_requests(*client, list);

    trouble = false;
    first_poll = false;
  }
}

}  // namespace ovc
