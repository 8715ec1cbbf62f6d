// The sign-in session against the stand-in service, with a real keyring:
// signing in and out, session.dat across restarts, and signing in again
// after a refused token.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/secure_store.h"
#include "service/tunedeck_client.h"
#include "support/engine_harness.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::RunningEngine;
using testkit::Standin;
using testkit::take;

namespace {

const char* kPassword = "pw-Secret-42";

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
    // The key is cached per process: each test program keeps its own item.
    const std::string service = "ovalis-test-session-" + std::to_string(getpid());
    setenv("OVC_KEYCHAIN_SERVICE", service.c_str(), 1);
    // The poll loop stays away from the service: these tests make the
    // session's calls themselves, and a poll running beside them would meet
    // the refusals and faults they arrange, sign in again on its own or save
    // the session file under them.
    testkit::hold_poll_loop(true);
    standin = std::make_unique<Standin>();
    ASSERT_TRUE(standin->running());
    standin->add_account("dj", kPassword, "mydj");
  }
  void TearDown() override {
    standin.reset();
    testkit::hold_poll_loop(false);
  }

  std::string token() {
    auto& a = ovc::app();
    return a.with_session_state([&] { return a.session.token; });
  }
  std::string problem() {
    auto& a = ovc::app();
    return a.with_session_state([&] { return ovc::problem_code(a.problem); });
  }
  int count(const std::string& path_part) {
    int n = 0;
    for (const auto& r : standin->records())
      if (r.path.find(path_part) != std::string::npos ||
          (r.field("action") == path_part))
        ++n;
    return n;
  }
  // A client holding the engine's session, as the engine's own callers make it.
  ovc::TunedeckClient client() {
    ovc::TunedeckClient c(false);
    ovc::app().use_current_session(c);
    return c;
  }
  ovc::ApiResult set_status(ovc::TunedeckClient& c) {
    return ovc::app().call_service(c, [&] { return c.set_status(2); });
  }

  std::unique_ptr<Standin> standin;
  testkit::TempDir data;
};

TEST_F(SessionTest, SignInIsKeptAcrossARestartAndSignOutForgetsIt) {
  std::string first_token;
  {
    RunningEngine e(data.path());
    ASSERT_EQ(e.start_result(), 1);
    EXPECT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
    first_token = token();
    EXPECT_EQ(first_token.size(), 64u);
    ASSERT_TRUE(e.events().wait_for_text(1, "\"signed_in\":true"));
    const std::string state = take(ovc_state());
    EXPECT_NE(state.find("\"connected\":true"), std::string::npos) << state;
    EXPECT_NE(state.find("\"remembered\":true"), std::string::npos) << state;
    struct stat st {};
    ASSERT_EQ(stat(data.file("session.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Protected: neither the password nor the token stands in the file.
    const std::string bytes = testkit::slurp(data.file("session.dat"));
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    EXPECT_EQ(bytes.find(first_token), std::string::npos);
  }
  {
    RunningEngine e(data.path());
    ASSERT_EQ(e.start_result(), 1);
    EXPECT_EQ(token(), first_token);
    auto& a = ovc::app();
    a.with_session_state([&] {
      EXPECT_EQ(a.session.user, "dj");
      EXPECT_EQ(a.session.remembered_password, kPassword);
      EXPECT_FALSE(a.session.dev);
      EXPECT_FALSE(a.connected);  // the first poll decides
    });
    ovc_logout();
    EXPECT_TRUE(token().empty());
    EXPECT_NE(access(data.file("session.dat").c_str(), F_OK), 0);
  }
  {
    RunningEngine e(data.path());
    EXPECT_TRUE(token().empty());
  }
  // The password and the token never reach the log.
  const std::string logs = testkit::run("cat " + testkit::shell_quote(data.path()) + "/logs/*").out;
  EXPECT_NE(logs.find("dj: ok"), std::string::npos);
  EXPECT_EQ(logs.find(kPassword), std::string::npos);
  EXPECT_EQ(logs.find(first_token), std::string::npos);
}

TEST_F(SessionTest, RefusedSignInChangesNothing) {
  RunningEngine e(data.path());
  ASSERT_EQ(e.start_result(), 1);
  EXPECT_EQ(take(ovc_login("dj", "wrong", 0, 1)), "{\"ok\":false,\"message\":\"Wrong user name or password\"}");
  EXPECT_TRUE(token().empty());
  EXPECT_NE(access(data.file("session.dat").c_str(), F_OK), 0);
  EXPECT_EQ(take(ovc_take_over()),
            "{\"ok\":false,\"message\":\"Sign in again to use your account on this computer.\"}");
}

TEST_F(SessionTest, DamagedOrForeignSessionFilesStartSignedOut) {
  {
    RunningEngine e(data.path());
    ASSERT_EQ(take(ovc_login("dj", kPassword, 1, 1)), "{\"ok\":true,\"message\":\"\"}");
  }
  std::string bytes = testkit::slurp(data.file("session.dat"));
  ASSERT_GT(bytes.size(), 40u);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  ASSERT_TRUE(testkit::write_file(data.file("session.dat"), bytes));
  RunningEngine e(data.path());
  ASSERT_EQ(e.start_result(), 1);
  EXPECT_TRUE(token().empty());
}

TEST_F(SessionTest, APasswordWithALineBreakIsNotRemembered) {
  standin->add_account("dj2", "two\nlines", "second");
  {
    RunningEngine e(data.path());
    ASSERT_EQ(take(ovc_login("dj2", "two\nlines", 0, 1)), "{\"ok\":true,\"message\":\"\"}");
    auto& a = ovc::app();
    a.with_session_state([&] { EXPECT_TRUE(a.session.remembered_password.empty()); });
  }
  RunningEngine e(data.path());
  auto& a = ovc::app();
  a.with_session_state([&] {
    EXPECT_EQ(a.session.user, "dj2");
    EXPECT_EQ(a.session.name, "second");
    EXPECT_TRUE(a.session.remembered_password.empty());
  });
}

TEST_F(SessionTest, ARefusedTokenLeadsToOneNewSignInAndOneRepeat) {
  RunningEngine e(data.path());
  ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  const std::string before = token();
  auto c = client();
  standin->clear_records();
  standin->refuse_token("1");
  const auto r = set_status(c);
  EXPECT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(count("/api/pc/login"), 1);
  EXPECT_EQ(count("setstatus"), 2);
  EXPECT_NE(token(), before);
  EXPECT_EQ(c.session.token, token());
  EXPECT_EQ(problem(), "");
}

TEST_F(SessionTest, RefusalsBecomeProblems) {
  struct Case {
    const char* name;
    std::function<void(Standin&)> arrange;
    const char* problem;
    bool token_kept;
  } cases[] = {
      {"refused twice", [](Standin& s) { s.refuse_token("always"); }, "signin_failed", false},
      {"version too old", [](Standin& s) { s.fault("setstatus", {{"status", "426"}, {"body", "msg=Update Ovalis\n"}}); },
       "too_old", true},
      {"account used elsewhere",
       [](Standin& s) { s.fault("setstatus", {{"status", "409"}, {"body", "msg=In use elsewhere\n"}}); }, "taken_over",
       true},
  };
  for (const auto& k : cases) {
    RunningEngine e(data.path());
    ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}") << k.name;
    auto c = client();
    k.arrange(*standin);
    set_status(c);
    EXPECT_EQ(problem(), k.problem) << k.name;
    EXPECT_EQ(!token().empty(), k.token_kept) << k.name;
    standin->refuse_token("0");
  }
}

TEST_F(SessionTest, WithoutARememberedPasswordARefusalSignsOut) {
  RunningEngine e(data.path());
  ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 0)), "{\"ok\":true,\"message\":\"\"}");
  auto c = client();
  standin->clear_records();
  standin->refuse_token("1");
  set_status(c);
  EXPECT_EQ(problem(), "signin_failed");
  EXPECT_TRUE(token().empty());
  EXPECT_EQ(count("/api/pc/login"), 0);
}

TEST_F(SessionTest, ThreadsRefusedAtOnceSignInOnlyOnce) {
  RunningEngine e(data.path());
  ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  const std::string used = token();
  standin->clear_records();
  std::atomic<int> zeros{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (ovc::app().relogin(used) == 0) ++zeros;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(zeros, 4);
  EXPECT_EQ(count("/api/pc/login"), 1);
}

TEST_F(SessionTest, ASignOutDuringASignInAgainStands) {
  RunningEngine e(data.path());
  ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  const std::string used = token();
  // The sign-in stalls until the sign-out is done, however slow the machine.
  standin->fault("login", {{"stall", "60"}});
  int answer = -1;
  std::thread t([&] { answer = ovc::app().relogin(used); });
  const bool held = testkit::eventually(
      [&] {
        for (const auto& r : standin->records())
          if (r.faulted && r.path == "/api/pc/login") return true;
        return false;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(held) << "the sign-in never reached the stand-in";
  ovc_logout();
  standin->command("clear_faults");  // ends the stall
  t.join();
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(token().empty());
  EXPECT_NE(access(data.file("session.dat").c_str(), F_OK), 0);
}

// The file's plain text is read back by other builds: its layout is fixed.
TEST_F(SessionTest, TheFileHoldsEightLinesOfPlainText) {
  struct Case {
    int dev, remember;
  } cases[] = {{1, 1}, {0, 0}};
  for (const auto& k : cases) {
    RunningEngine e(data.path());
    ASSERT_EQ(take(ovc_login("dj", kPassword, k.dev, k.remember)), "{\"ok\":true,\"message\":\"\"}");
    std::string want;
    {
      auto& a = ovc::app();
      a.with_session_state([&] {
        want = "v1\ndj\n" + std::string(k.remember ? kPassword : "") + "\n" + a.session.token + "\n" + a.session.base +
               "\nmydj\n" + (k.dev ? "dev" : "live") + "\n" + std::to_string(a.session.last_ok) + "\n";
        EXPECT_FALSE(a.session.token.empty());
        EXPECT_FALSE(a.session.base.empty());
      });
    }
    std::string plain;
    ASSERT_TRUE(ovc::secure_unprotect(testkit::slurp(data.file("session.dat")), plain));
    EXPECT_EQ(plain, want) << k.dev;
  }
}

TEST_F(SessionTest, OnlyAnEightLineV1FileRestoresTheSession) {
  struct Case {
    const char* plain;
    bool signed_in, dev;
    std::int64_t last_ok;
  } cases[] = {
      {"v1\nu\np\nt\nb\nn\ndev\n123\n", true, true, 123},
      {"v1\nu\np\nt\nb\nn\nlive\n123\n", true, false, 123},
      {"v1\nu\np\nt\nb\nn\nDev\n77x\nmore\n", true, false, 77},
      {"v1\nu\np\nt\nb\nn\ndev\n123", false, false, 0},
      {"v1\nu\np\nt\nb\nn\ndev\n", false, false, 0},
      {"v2\nu\np\nt\nb\nn\ndev\n123\n", false, false, 0},
  };
  for (const auto& k : cases) {
    std::string sealed;
    ASSERT_TRUE(ovc::secure_protect(k.plain, sealed));
    ASSERT_TRUE(testkit::write_file(data.file("session.dat"), sealed));
    RunningEngine e(data.path());
    auto& a = ovc::app();
    a.with_session_state([&] {
      EXPECT_EQ(a.session.token, k.signed_in ? "t" : "") << k.plain;
      if (!k.signed_in) return;
      EXPECT_EQ(a.session.user, "u");
      EXPECT_EQ(a.session.remembered_password, "p");
      EXPECT_EQ(a.session.base, "b");
      EXPECT_EQ(a.session.name, "n");
      EXPECT_EQ(a.session.dev, k.dev) << k.plain;
      EXPECT_EQ(a.session.last_ok, k.last_ok) << k.plain;
      EXPECT_FALSE(a.connected);
    });
  }
}

// A contact saves the file when the state changed or the last one is more
// than ten minutes old.
TEST_F(SessionTest, AContactSavesTheFileOnlyWhenItMatters) {
  RunningEngine e(data.path());
  ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  auto& a = ovc::app();
  struct Case {
    std::int64_t age;
    int app_status, status;
    bool saved;
    int app_status_after;
  } cases[] = {
      {599, 0, 0, false, 0}, {601, 0, 0, true, 0}, {599, 2, 0, true, 2}, {599, 2, 3, true, 3}, {599, 3, 3, false, 3},
  };
  for (const auto& k : cases) {
    a.with_session_state([&] {
      a.session.last_ok = static_cast<std::int64_t>(std::time(nullptr)) - k.age;
      a.app_status = k.app_status;
    });
    ASSERT_EQ(::unlink(data.file("session.dat").c_str()), 0);
    a.server_ok(k.status);
    EXPECT_EQ(access(data.file("session.dat").c_str(), F_OK) == 0, k.saved) << k.age << " " << k.app_status;
    if (!k.saved) {
      ASSERT_TRUE(testkit::write_file(data.file("session.dat"), "x"));
    }
    a.with_session_state([&] { EXPECT_EQ(a.app_status, k.app_status_after); });
  }
}

TEST_F(SessionTest, SigningInAgainIsLogged) {
  {
    RunningEngine e(data.path());
    ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
    EXPECT_EQ(ovc::app().relogin(token()), 0);
    standin->fault("login", {{"status", "403"}, {"body", "msg=Account locked\n"}});
    EXPECT_EQ(ovc::app().relogin(token()), 1);
    EXPECT_EQ(problem(), "signin_failed");
  }
  const std::string logs = testkit::run("cat " + testkit::shell_quote(data.path()) + "/logs/*").out;
  EXPECT_NE(logs.find("again after a 401: ok"), std::string::npos) << logs;
  EXPECT_NE(logs.find("again after a 401: failed, HTTP 403 "), std::string::npos) << logs;
}

}  // namespace
