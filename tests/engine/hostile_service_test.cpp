// The engine, signed in, against a service that turns hostile: it keeps
// running, shows the trouble in its state, and shuts down within seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/app.h"
#include "engine/ovc.h"
#include "service/tunedeck_client.h"
#include "support/engine_harness.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::Standin;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

TEST(HostileService, ShutdownDoesNotWaitOutAKaraokeResetThatNeverEnds) {
  if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  Standin standin;
  ASSERT_TRUE(standin.running());
  standin.add_account("dj", "pw", "mydj");
  ovc::TunedeckClient client(false);
  ovc::LoginResult login = client.login("dj", "pw", "machine-1");
  ASSERT_EQ(login.code, 0) << login.message;

  // One byte a second keeps the transfer alive far past any idle limit.
  standin.fault("resetkupdate", {{"body", "DAYSLEFT:365\n"}, {"drip", "1"}}, 0);
  testkit::TempDir tmp;
  ASSERT_EQ(ovc_start(tmp.path().c_str(), nullptr, nullptr), 1);
  {
    ovc::App& a = ovc::app();
    std::lock_guard<std::mutex> g(a.state_mutex);
    a.session.token = login.token;
    a.session.base = login.base;
    a.session.name = login.name;
    a.session.dev = false;
    a.connected = true;
  }
  auto t0 = Clock::now();
  ovc_shutdown();
  EXPECT_LT(seconds_since(t0), 5.0);
  int resets = 0;
  for (const auto& r : standin.records()) resets += r.field("action") == "resetkupdate";
  EXPECT_EQ(resets, 1);

  std::lock_guard<std::mutex> g(ovc::app().state_mutex);
  ovc::app().session = ovc::App::Session{};
  ovc::app().connected = false;
}
