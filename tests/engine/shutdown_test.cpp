// Shutdown clears the karaoke list on the service only when it can: signed
// in, connected and not refused as too old.
#include <gtest/gtest.h>

#include "engine/app.h"
#include "ovc.h"
#include "service/tunedeck_client.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::Standin;

TEST(Shutdown, KaraokeResetOnlyWhenSignedInConnectedAndCurrent) {
  if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  Standin standin;
  ASSERT_TRUE(standin.running());
  standin.point_transport(1000);
  standin.add_account("dj", "pw", "mydj");
  ovc::TunedeckClient client(false);
  ovc::LoginResult login = client.login("dj", "pw", "machine-1");
  ASSERT_EQ(login.code, 0) << login.message;

  // Being taken over elsewhere doesn't hold the reset back, whereas too_old does even with a good
  // token and a connection.
  struct Case {
    const char* name;
    bool token, connected;
    ovc::Problem problem;
    int resets;
  } cases[] = {
      {"signed in and connected", true, true, ovc::Problem::none, 1},
      {"offline", true, false, ovc::Problem::none, 0},
      {"too old", true, true, ovc::Problem::too_old, 0},
      {"taken over elsewhere", true, true, ovc::Problem::taken_over, 1},
      {"signed out", false, true, ovc::Problem::none, 0},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir tmp;
    ASSERT_EQ(ovc_start(tmp.path().c_str(), nullptr, nullptr), 1);
    {
      ovc::App& a = ovc::app();
      // Set by hand after the start, so each case gets its exact state without a login by the
      // engine. An empty token means signed out.
      a.with_session_state([&] {
        a.session.token = c.token ? login.token : "";
        a.session.base = login.base;
        a.session.name = login.name;
        a.session.dev = false;
        a.connected = c.connected;
        a.problem = c.problem;
      });
    }
    ovc_shutdown();
    expected += c.resets;
    EXPECT_EQ(standin.state("dj").resets, expected);
  }
  // The app object outlives the shutdown, so the last case's values are cleared for the tests that
  // follow.
  ovc::app().with_session_state([&] {
    ovc::app().session = ovc::App::Session{};
    ovc::app().connected = false;
    ovc::app().problem = ovc::Problem::none;
  });
}

TEST(TroubleText, SentencesForFailedCalls) {
  // For unreadable answers and no answer the message is added in brackets if there is one. Status
  // 500 and 503 give the sentence with the number and drop the message, while 404 and the refusals
  // pass the service's own words on unchanged.
  struct Case {
    ovc::ApiCode code;
    int64_t http;
    const char* message;
    const char* text;
  } cases[] = {
      {ovc::kApiUnreadable, 200, "", "Ovalis's server sent an answer the app doesn't understand"},
      {ovc::kApiUnreadable, 200, "no OK", "Ovalis's server sent an answer the app doesn't understand (no OK)"},
      {ovc::kApiHttpStatus, 503, "Service Unavailable", "Ovalis's server isn't answering properly (HTTP 503)"},
      {ovc::kApiHttpStatus, 500, "", "Ovalis's server isn't answering properly (HTTP 500)"},
      {ovc::kApiHttpStatus, 404, "Not Found", "Not Found"},
      {ovc::kApiNoAnswer, 0, "", "Can't reach Ovalis"},
      {ovc::kApiNoAnswer, 0, "Timeout was reached", "Can't reach Ovalis (Timeout was reached)"},
      {ovc::kApiRefused, 200, "Account locked", "Account locked"},
      {ovc::kApiTokenRefused, 401, "token refused", "token refused"},
  };
  for (const Case& c : cases) {
    ovc::ApiResult r;
    r.code = c.code;
    r.http_status = c.http;
    r.message = c.message;
    EXPECT_EQ(ovc::trouble_text(r), c.text) << c.code << " " << c.http;
  }
}
