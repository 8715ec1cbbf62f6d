#include "support/signed_in.h"

#include <algorithm>

#include "ovc.h"
#include "foundation/test_hooks.h"

namespace testkit {

FastLoop::FastLoop(int64_t second_ms) {
#ifdef OVC_TEST_HOOKS
  ovc::test_hooks::set_loop_timing(ovc::test_hooks::LoopTiming{second_ms});
#else
  (void)second_ms;
#endif
}

FastLoop::~FastLoop() {
#ifdef OVC_TEST_HOOKS
  ovc::test_hooks::clear_loop_timing();
#endif
}

SignedInEngine::SignedInEngine(const std::vector<SeedSong>& songs, int64_t loop_second_ms)
    : fast_(loop_second_ms) {
  // engine_ stays null after this return, so engine(), events() and restart() need ready() checked
  // first.
  if (!Standin::transport_hook() || !standin_.running()) return;
  standin_.add_account(kUser, kPassword, kPage);
  engine_ = std::make_unique<EngineWithSongs>(songs);
  if (!engine_->started()) return;
  login_answer_ = take(ovc_login(kUser, kPassword, 0, 1));
  // The whole answer is compared, so a success carrying a message would also leave ready_ false.
  ready_ = login_answer_ == "{\"ok\":true,\"message\":\"\"}";
}

SignedInEngine::~SignedInEngine() { engine_.reset(); }

bool SignedInEngine::restart() { return engine_->restart(); }

void SignedInEngine::shutdown_engine() { ovc_shutdown(); }

std::string SignedInEngine::state() { return take(ovc_state()); }

std::string call_of(const Recorded& r) {
  // Paths keep their query, so the exact comparisons here match only requests without one.
  if (r.path == "/api/pc/login") return "login";
  if (r.method == "GET" && r.path.starts_with("/ovc/")) return "flag";
  if (r.path == "/rudezovave") return r.field("action");
  if (r.path == "/dj/ruz9upload.php") return "upload";
  return "other";
}

std::vector<std::string> calls_of(const std::vector<Recorded>& records) {
  std::vector<std::string> out;
  for (const Recorded& r : records) out.push_back(call_of(r));
  return out;
}

std::vector<std::string> actions_of(const std::vector<Recorded>& records) {
  std::vector<std::string> out = calls_of(records);
  std::erase(out, "flag");
  std::erase(out, "other");
  return out;
}

size_t count_of(const std::vector<Recorded>& records, const std::string& call) {
  return size_t(std::count_if(records.begin(), records.end(),
                              [&](const Recorded& r) { return call_of(r) == call; }));
}

}  // namespace testkit
