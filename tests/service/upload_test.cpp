// The song-list upload end to end against the stand-in service: permission,
// package, send, and the settings and pauses that each outcome leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ctime>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/test_hooks.h"
#include "service/upload_package.h"
#include "support/engine_kit.h"
#include "support/standin.h"

namespace {

using testkit::Standin;
using testkit::take;

const char* kPassword = "pw-Upload-7";

// Four songs have a length and can be sent; the last two, with -1 and 0, can't. Just one of the
// four is of kind 3, which the karaoke test relies on.
std::vector<testkit::SeedSong> library() {
  return {
      {"/m", "Abba - Waterloo.mp3", "Abba", "Waterloo", 170, 2},
      {"/m", "Nena - 99 Luftballons.flac", "Nena", "99 Luftballons", 230, 1},
      {"/k", "SC8001-01 - Queen - Bohemian Rhapsody.cdg", "Queen", "Bohemian Rhapsody", 354, 3},
      {"/v", "Björk - Army of Me.mp4", "Björk", "Army of Me", 230, 5},
      {"/v", "Not Read.mp4", "", "", -1, 5},
      {"/m", "Unreadable.mp3", "", "", 0, 2},
  };
}

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
    // The process id keeps test processes that run side by side out of each other's keychain
    // entries. It is set before the engine starts and the login stores anything.
    const std::string service = "ovalis-test-upload-" + std::to_string(getpid());
    setenv("OVC_KEYCHAIN_SERVICE", service.c_str(), 1);
    standin = std::make_unique<Standin>();
    ASSERT_TRUE(standin->running());
    standin->add_account("dj", kPassword, "mydj");
    standin->command("schema_hash", {{"value", ovc::kAcceptedSchemaDigest}});
    engine = std::make_unique<testkit::EngineWithSongs>(library());
    ASSERT_TRUE(engine->started());
    // Each test starts its own uploads; an automatic one would race them.
    ovc_set_setting("auto_upload", "0");
    ASSERT_EQ(take(ovc_login("dj", kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
    // The engine object outlives each test's engine.
    ovc::app().upload_due = 0;
    // Drops what the login produced, so that tests count the events of their own uploads.
    engine->events().clear();
  }
  void TearDown() override {
    engine.reset();
    standin.reset();
  }

  // Starts an upload and waits for its final event and the state after it;
  // the upload events, the last one first.
  std::vector<std::string> upload(bool automatic = false) {
    engine->events().clear();
    EXPECT_TRUE(automatic ? ovc::app().upload_start(true) : ovc_upload() == 1);
    // A state with uploading false counts only if it comes after the final upload event; an
    // earlier one may date from before the start. Waiting for both means that the settings and
    // flags can be read without racing the upload.
    EXPECT_TRUE(engine->events().wait_for([](const auto& all) {
      bool final = false;
      for (const auto& [code, json] : all) {
        if (code == 5 && json.find("\"done\":true") != std::string::npos) final = true;
        if (final && code == 1 && json.find("\"uploading\":false") != std::string::npos) return true;
      }
      return false;
    }));
    // The events arrive oldest first. After the reversal check, zip, end becomes end, zip, check,
    // so front() is the outcome and back() the first stage.
    std::vector<std::string> ev = engine->events().of(5);
    std::reverse(ev.begin(), ev.end());
    return ev;
  }
  // Evaluates a Python expression with the event's JSON as d. Expected values are therefore
  // written as Python prints them, with True and False and with quotes around text.
  static std::string field(const std::string& json, const std::string& expr) { return testkit::py_json(json, expr); }
  // The default tells a setting that was never written from one that is empty.
  static std::string setting(const std::string& key) { return ovc::app().setting(key, "<none>"); }
  static std::int64_t retry_at(const std::string& final_event) {
    return std::atoll(field(final_event, "d['retry_at']").c_str());
  }

  std::unique_ptr<Standin> standin;
  std::unique_ptr<testkit::EngineWithSongs> engine;
};

TEST_F(Upload, SuccessSendsThePackageAndRecordsIt) {
  // A pause left by an earlier failure. A manual upload has to start in spite of it, and its
  // success must set it back to 0.
  ovc::app().set_setting("upload_not_before", "12345");
  ovc::app().server_list_differs = true;
  const std::int64_t before = now();
  const std::vector<std::string> ev = upload();
  // One check, one zip, at least one send and the end. The loop below covers what lies between the
  // end and the zip stage, however many progress events there are.
  ASSERT_GE(ev.size(), 4u);
  const std::string& last = ev.front();
  EXPECT_EQ(ev.back(), "{\"auto\":false,\"done\":false,\"stage\":\"check\"}");
  EXPECT_EQ(ev[ev.size() - 2], "{\"auto\":false,\"done\":false,\"stage\":\"zip\"}");
  EXPECT_EQ(ev[1], "{\"auto\":false,\"done\":false,\"stage\":\"send\",\"percent\":100}");
  for (size_t i = 1; i + 2 < ev.size(); ++i) EXPECT_NE(ev[i].find("\"stage\":\"send\""), std::string::npos) << ev[i];
  EXPECT_EQ(last, "{\"auto\":false,\"done\":true,\"ok\":true,\"message\":\"4 songs uploaded. SUCCESS: 4 songs\\n\","
                  "\"retry_at\":0}");

  const testkit::AccountState st = standin->state("dj");
  ASSERT_EQ(st.uploads, std::vector<std::string>{"ok"});
  EXPECT_EQ(setting("upload_list_id"), st.songlist_id);
  // Without this, an empty id on both sides would pass the comparison above.
  EXPECT_FALSE(st.songlist_id.empty());
  std::string sig;
  long long count = 0;
  // The signature is worked out again from the library and must equal the recorded one, which is
  // what lets a later comparison tell whether the songs have changed.
  ASSERT_TRUE(ovc::app().library_signature(sig, count));
  EXPECT_EQ(setting("upload_sig"), sig);
  EXPECT_EQ(setting("upload_songs"), "4");
  EXPECT_EQ(setting("upload_not_before"), "0");
  const std::int64_t at = std::atoll(setting("last_upload").c_str());
  EXPECT_GE(at, before);
  EXPECT_LE(at, now());
  EXPECT_FALSE(ovc::app().server_list_differs);
  EXPECT_TRUE(ovc::app().upload_check_requested);
  EXPECT_EQ(ovc::app().upload_due, 0);
  EXPECT_NE(engine->last(1).find("\"uploading\":false"), std::string::npos);
  // The package stays for the next build to replace.
  EXPECT_EQ(testkit::run("ls " + testkit::shell_quote(engine->data_dir() + "/upload")).out, "vdjsonglist.zip\n");
}

TEST_F(Upload, FailuresPauseByTheirRetryAfter) {
  // The pause is the service's retry_after plus 5 seconds, held between 30 and 3660: 24 gives 29
  // and is raised to 30, 100 gives 105, 3655 gives exactly 3660, and 7200 is cut to 3660. With no
  // value an automatic upload waits 3600 and a manual one records nothing; an automatic one treats
  // 0 like no value.
  struct Case {
    const char* where;  // may_upload or upload
    const char* retry_after;  // "" sends none
    bool automatic;
    std::int64_t due_before;  // upload_due when it starts (1 stands for "some time ahead")
    std::int64_t pause;       // -1: nothing recorded
  } cases[] = {
      {"may_upload", "", false, 0, -1},
      {"may_upload", "", false, 1, -1},
      {"may_upload", "", true, 0, 3600},
      {"may_upload", "0", true, 0, 3600},
      {"may_upload", "1", false, 1, 30},
      {"may_upload", "10", false, 1, 30},
      {"may_upload", "24", true, 0, 30},
      {"may_upload", "25", true, 0, 30},
      {"upload", "100", false, 0, 105},
      {"upload", "100", false, 1, 105},
      {"may_upload", "3654", true, 0, 3659},
      {"may_upload", "3655", true, 0, 3660},
      {"upload", "7200", false, 1, 3660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " retry " + c.retry_after + (c.automatic ? " auto" : " manual"));
    // Far beyond the longest pause of 3660 seconds, so a due time that was replaced can't be
    // mistaken for this one.
    const std::int64_t far = now() + 50000;
    ovc::app().upload_due = c.due_before ? far : 0;
    // A marker that is neither 0 nor a plausible time, so an untouched setting differs from a
    // cleared one.
    ovc::app().set_setting("upload_not_before", "777");
    ovc::app().set_setting("upload_list_id", "kept");
    testkit::FormFields f = {{"status", "503"}, {"body", "msg=busy\n"}};
    if (*c.retry_after) f.emplace_back("retry_after", c.retry_after);
    standin->fault(c.where, f);
    const std::int64_t t0 = now();
    const std::vector<std::string> ev = upload(c.automatic);
    ASSERT_FALSE(ev.empty());
    const std::string& last = ev.front();
    // The message holds an apostrophe, so Python prints it in double quotes.
    EXPECT_EQ(field(last, "(d['auto'], d['done'], d['ok'], d['message'])"),
              std::string("(") + (c.automatic ? "True" : "False") +
                  ", True, False, \"Ovalis's server isn't answering properly (HTTP 503)\")");
    EXPECT_EQ(setting("upload_list_id"), "kept");
    // Nothing recorded means that the pause and any planned upload stay as they were, and the
    // event reports the time already planned, or 0.
    if (c.pause < 0) {
      EXPECT_EQ(setting("upload_not_before"), "777");
      EXPECT_EQ(ovc::app().upload_due, c.due_before ? far : 0);
      EXPECT_EQ(retry_at(last), c.due_before ? far : 0);
      continue;
    }
    // The failure falls somewhere between t0 and now, so the recorded time must lie between those
    // two plus the pause.
    const std::int64_t nb = std::atoll(setting("upload_not_before").c_str());
    EXPECT_GE(nb, t0 + c.pause);
    EXPECT_LE(nb, now() + c.pause);
    // A manual failure moves a planned upload but never plans one. With 100 and nothing due, the
    // pause of 105 is stored while retry_at and upload_due stay 0.
    if (c.automatic || c.due_before) {
      EXPECT_EQ(retry_at(last), nb);
      EXPECT_EQ(ovc::app().upload_due, nb);
    } else {
      EXPECT_EQ(retry_at(last), 0);
      EXPECT_EQ(ovc::app().upload_due, 0);
    }
    EXPECT_FALSE(ovc::app().upload_check_requested);
  }
}

TEST_F(Upload, RefusedPermissionCarriesTheServicesText) {
  // The reply carries a text but no error status, so the body alone has to stop the upload. It
  // does so before the zip stage, and the text reaches the user with its line break.
  standin->fault("may_upload", {{"body", "ERROR: uploads are closed tonight\n"}});
  const std::vector<std::string> ev = upload();
  ASSERT_EQ(ev.size(), 2u);  // check, then the end
  EXPECT_EQ(ev.front(), "{\"auto\":false,\"done\":true,\"ok\":false,\"message\":\"ERROR: uploads are closed "
                        "tonight\\n\",\"retry_at\":0}");
  EXPECT_TRUE(standin->state("dj").uploads.empty());
  EXPECT_EQ(setting("upload_sig"), "<none>");
}

TEST_F(Upload, NoKindsChosenEndsAfterTheZipStage) {
  // An empty setting means no kinds at all and not the default. Permission is asked first, so the
  // refusal comes from the package builder and the events are check, zip and end.
  ovc::app().set_setting("upload_types", "");
  const std::vector<std::string> ev = upload();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_NE(ev[1].find("\"stage\":\"zip\""), std::string::npos);
  EXPECT_EQ(field(ev[0], "(d['ok'], d['message'])"), "(False, 'no kinds of song chosen to upload')");
}

TEST_F(Upload, OnlyTheChosenKindsReachTheService) {
  ovc::app().set_setting("upload_types", "karaoke");
  const std::vector<std::string> ev = upload();
  EXPECT_EQ(field(ev.front(), "(d['ok'], d['message'])"), "(True, '1 songs uploaded. SUCCESS: 1 songs\\n')");
  EXPECT_EQ(setting("upload_songs"), "1");
}

TEST_F(Upload, ATokenRefusedTwiceEndsInSignInFailed) {
  // Refused on the upload's own calls only, so the poll loop can't take the refusals.
  const testkit::FormFields refused = {{"status", "401"}, {"body", "msg=Please sign in again\n"}};
  // Once: signed in again with the remembered password and sent.
  standin->fault("upload", refused, 1);
  // The last argument of fault is how many calls are refused. After one refusal the second try
  // goes through and the upload succeeds.
  EXPECT_EQ(field(upload().front(), "(d['ok'], d['message'])"), "(True, '4 songs uploaded. SUCCESS: 4 songs\\n')");
  // Twice: the DJ must sign in.
  standin->fault("may_upload", refused, 2);
  const std::vector<std::string> ev = upload();
  EXPECT_EQ(field(ev.front(), "(d['ok'], d['message'])"), "(False, 'Please sign in again')");
  EXPECT_NE(take(ovc_state()).find("\"problem\":\"signin_failed\""), std::string::npos);
  // The one upload is that of the first half; the second half never got past the permission call.
  EXPECT_EQ(standin->state("dj").uploads.size(), 1u);
}

TEST_F(Upload, OneAtATimeAndOnlyWhenSignedIn) {
  // The stall holds the first upload in its permission call, so the two starts below meet one that
  // is still running.
  standin->fault("may_upload", {{"stall", "1"}});
  engine->events().clear();
  ASSERT_EQ(ovc_upload(), 1);
  EXPECT_EQ(ovc_upload(), 0);
  EXPECT_FALSE(ovc::app().upload_start(true));
  ASSERT_TRUE(engine->events().wait_for_text(5, "\"done\":true"));
  ASSERT_TRUE(testkit::eventually([] { return !ovc::app().uploading; }));
  // Just check and the end: the two refused starts added no events of their own.
  EXPECT_EQ(engine->events().of(5).size(), 2u);

  testkit::pretend_signed_out();
  engine->events().clear();
  EXPECT_EQ(ovc_upload(), 0);
  EXPECT_FALSE(ovc::app().uploading);
  // Gives an upload that was wrongly started time to send its first event, so the empty list below
  // means something.
  usleep(100 * 1000);
  EXPECT_TRUE(engine->events().of(5).empty());
}

// When the system has no room for another thread, the start fails cleanly
// and a later start is still possible.
TEST(UploadStart, AThreadThatCannotBeCreatedLeavesNoUploadRunning) {
  testkit::EngineWithSongs e(library());
  ASSERT_TRUE(e.started());
  ovc_set_setting("auto_upload", "0");  // no automatic upload may take the thread first
  testkit::pretend_signed_in();
  ovc::test_hooks::fail_next_thread_start();
  // The failed start must also take back the uploading flag, or the next start would be refused as
  // a second upload.
  EXPECT_EQ(ovc_upload(), 0);
  EXPECT_FALSE(ovc::app().uploading);
  // It was the thread, not the gate: with room again the upload starts.
  EXPECT_EQ(ovc_upload(), 1);
  // Waits for the upload to end, with whatever result, before e is destroyed.
  testkit::eventually([] { return !ovc::app().uploading.load(); });
}

}  // namespace
