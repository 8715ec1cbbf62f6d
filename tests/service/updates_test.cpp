// Update checks against the stand-in's update host, with the test PKI's root
// as the maker's root: what gets ready, what each refusal says, what stays in
// the update folder, and when the update thread checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "foundation/code_signature.h"
#include "foundation/dir_list.h"
#include "foundation/json.h"
#include "foundation/sha256.h"
#include "foundation/test_hooks.h"
#include "ovc.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::Standin;

namespace {

const std::string kHost = OVC_UPDATE_HOST;
const std::string kPackagePath = "/files/Ovalis-1.2.3.tar.gz";
const std::string kPackageUrl = "https://" + kHost + kPackagePath;

std::string pki(const std::string& name) { return testkit::fixture("pki", name); }

// The text must begin with "version=1203": some tests swap exactly those first 12 characters for
// another version. Extra lines go at the end.
std::string info_file(const std::string& sha, const std::string& extra = "") {
  return "version=1203\nurl=" + kPackageUrl + "\nsha256=" + sha + "\nnotes=Faster search\nnotes=Fewer crashes\n" + extra;
}

class Updates : public testkit::StandinSuite {
 protected:
  Updates() : StandinSuite(false) {}

  void SetUp() override {
    StandinSuite::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    ovc::set_update_root_for_tests(testkit::slurp(pki("root.pem")));
    package = testkit::slurp(pki("package.tar.gz"));
    ASSERT_FALSE(package.empty());
  }

  // The engine goes first, because its update thread could still write the state being cleared or
  // use the root and the clock. TearDown also runs after a skipped SetUp, so standin may be null.
  void TearDown() override {
    engine.reset();
    forget_update_state();
    ovc::set_update_root_for_tests("");
    ovc::test_hooks::set_fake_clock(false);
    if (standin) standin->point_transport(1000);
  }

  // The engine lives as long as the process; each test starts from its
  // initial update state, as a fresh process would.
  static void forget_update_state() {
    ovc::App& a = ovc::app();
    a.with_update_state([&] {
      // Build 0 means that the application hasn't given its version yet, and percent -1 means that
      // no download is running.
      a.current_build = 0;
      a.check_now = a.checking = false;
      a.percent = -1;
      a.error.clear();
      a.last_check = 0;
      a.ready_build = 0;
      a.ready_display.clear();
      a.ready_notes.clear();
      a.ready_page.clear();
      a.installer.clear();
    });
  }

  void start() {
    // The state is cleared before the engine starts, so its thread never sees what an earlier
    // engine in the same process left behind.
    forget_update_state();
    engine = std::make_unique<testkit::RunningEngine>();
    ASSERT_EQ(engine->start_result(), 1);
  }

  void serve_info(const std::string& text) { standin->serve(OVC_UPDATE_INFO_PATH, text, {{"host", kHost}}); }

  // The package (these bytes) and, unless empty, a signature fixture beside it.
  void serve_package(const std::string& bytes, const std::string& signature, testkit::FormFields extra = {}) {
    // The extra fields let a case spoil the download, for instance by truncating or stalling it.
    // The signature is served without them, so only the package is affected.
    extra.emplace_back("host", kHost);
    standin->serve(kPackagePath, bytes, extra);
    // With no fixture named, nothing is served at the signature's address and the engine gets a
    // 404 there.
    if (!signature.empty())
      standin->serve(kPackagePath + ".p7s", testkit::slurp(pki(signature)), {{"host", kHost}});
  }

  void serve_good() {
    serve_info(info_file(ovc::sha256_hex(package)));
    serve_package(package, "sig_signer.p7s");
  }

  // One manual check from a running engine at build 1.0.0; the state after it.
  std::string check() {
    // Events of an earlier check must go first, or the wait below would find that check's end and
    // return too soon.
    engine->events().clear();
    ovc_update_config(1000);
    ovc_update_check();
    // Event 8 carries the update state. A check is over when one arrives with "checking" false,
    // whether it succeeded or not.
    EXPECT_TRUE(engine->events().wait_for_text(8, "\"checking\":false", std::chrono::seconds(20)));
    return state();
  }

  std::string state() { return testkit::take(ovc_update_state()); }
  std::string field(const std::string& expression) { return testkit::py_json(state(), expression); }

  std::string folder() { return engine->data_dir() + "/update"; }
  std::vector<std::string> folder_names() {
    std::vector<ovc::DirEntry> entries;
    ovc::list_dir(folder(), entries);
    std::vector<std::string> names;
    // Folders get a trailing slash so that tests can tell them from files. The names are sorted
    // because a directory listing has no fixed order.
    for (const auto& e : entries) names.push_back(e.name + (e.is_dir ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
  }

  int requests_for(const std::string& path) {
    int n = 0;
    for (const auto& r : standin->records())
      if (r.path == path) ++n;
    return n;
  }

  std::string package;
  // Held by pointer so that a test can stop the engine and start another one for its next case.
  std::unique_ptr<testkit::RunningEngine> engine;
};


TEST_F(Updates, AVerifiedPackageIsReadyWithItsSignatureBesideIt) {
  serve_good();
  start();
  const std::string s = check();
  // The name comes from the display text, which is made from version 1203 because the information
  // file has no display line.
  const std::string image = folder() + "/Ovalis-1.2.3.tar.gz";
  EXPECT_EQ(testkit::py_json(s, "(d['current'], d['ready'], d['version'], d['display'], d['notes'])"),
            "(1000, True, 1203, '1.2.3', ['Faster search', 'Fewer crashes'])");
  // The path is put in JSON quotes and sent through py_json, so it comes back written the way
  // Python prints it inside the tuple below.
  std::string quoted = "\"";
  quoted += image;
  quoted += '"';
  std::string expected = "(";
  expected += testkit::py_json(quoted);
  expected += ", False, -1, '')";
  EXPECT_EQ(testkit::py_json(s, "(d['installer'], d['checking'], d['percent'], d['error'])"), expected);
  EXPECT_EQ(testkit::py_json(s, "d['page']"),
            "'https://" + kHost + OVC_UPDATE_NOTES_PATH + "'");
  // Only a lower bound can be checked, since the time comes from the real clock. It shows that
  // last_check counts seconds since 1970.
  EXPECT_GT(std::stoll(testkit::py_json(s, "d['last_check']")), 1700000000);
  EXPECT_TRUE(testkit::is_compact_json(s)) << s;
  EXPECT_EQ(testkit::slurp(image), package);
  // Exactly two files: the signature stays beside the package, and no ".part" file is left.
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"Ovalis-1.2.3.tar.gz", "Ovalis-1.2.3.tar.gz.p7s"}));
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  // The update folder may be opened by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const auto info = standin->records().front();
  EXPECT_EQ(info.path, OVC_UPDATE_INFO_PATH);
  EXPECT_EQ(info.header("Cache-Control"), "no-cache");

  // The next check finds the package with the right digest: nothing is
  // fetched again but the information file, and it is ready once more.
  standin->clear_records();
  // check() sets the same build again and asks once more. The package on disk still has the digest
  // named in the information file, so neither it nor the signature is requested.
  EXPECT_EQ(testkit::py_json(check(), "(d['ready'], d['installer'])"),
            "(True, " + testkit::py_json("\"" + image + "\"") + ")");
  EXPECT_EQ(requests_for(kPackagePath), 0);
  EXPECT_EQ(requests_for(kPackagePath + ".p7s"), 0);
}

TEST_F(Updates, NamesThePackageByTheDigitsAndPointsOfItsVersionText) {
  // Only digits and points of the display text go into the file name. "1.2 beta 3" leaves "1.23",
  // and "Spring" leaves nothing, so the version number 1203 is used.
  struct Case {
    const char* display_line;
    const char* name;
  } cases[] = {
      {"display=1.2.3\n", "Ovalis-1.2.3.tar.gz"},
      {"", "Ovalis-1.2.3.tar.gz"},
      {"display=Spring\n", "Ovalis-1203.tar.gz"},
      {"display=1.2 beta 3\n", "Ovalis-1.23.tar.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets what the previous case served, so each case stands alone.
    standin->command("reset");
    serve_info(info_file(ovc::sha256_hex(package), c.display_line));
    serve_package(package, "sig_signer.p7s");
    start();
    EXPECT_EQ(testkit::py_json(check(), "(d['ready'], d['installer'].split('/')[-1])"),
              std::string("(True, '") + c.name + "')");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{c.name, std::string(c.name) + ".p7s"}));
    engine.reset();
  }
}

TEST_F(Updates, EveryRefusalSaysWhyAndLeavesNothingReady) {
  std::string changed = package;
  // Flips one bit in the middle. The information file for this case names the digest of the
  // changed bytes, so the digest check passes and only the signature check can refuse it.
  changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
  const std::string good_sha = ovc::sha256_hex(package);
  // A cut download with a known length fails in the transfer itself: 100000 bytes arrive and the
  // error names the rest. Without a length the transfer looks complete, and only the digest shows
  // that bytes are missing. A size that is off by one is refused even though the digest is right.
  struct Case {
    const char* what;
    std::string info;
    std::string bytes;
    std::string signature;  // fixture; empty: the address answers 404
    testkit::FormFields serve;
    std::string error;  // a prefix when it ends in "("
    int64_t second_ms = 1000;
  } cases[] = {
      {"one changed byte", info_file(ovc::sha256_hex(changed)), changed, "sig_signer.p7s", {},
       "The update was deleted because its signature isn't valid ("},
      {"foreign root", info_file(good_sha), package, "sig_outsider.p7s", {},
       "The update was deleted because its signature isn't valid (20)"},
      {"missing signature", info_file(good_sha), package, "", {}, "The update was deleted because it isn't signed"},
      {"another organisation", info_file(good_sha), package, "sig_other.p7s", {},
       "The update was deleted because it's signed by \"Magpie Software\", not \"Kestrel Works\""},
      {"wrong digest", info_file(std::string(64, 'a')), package, "sig_signer.p7s", {},
       "The downloaded update didn't match (SHA-256), so it was deleted"},
      {"right digest, wrong size", info_file(good_sha, "size=" + std::to_string(package.size() + 1)), package,
       "sig_signer.p7s", {}, "The downloaded update didn't match (SHA-256), so it was deleted"},
      {"truncated, with length", info_file(good_sha), package, "sig_signer.p7s", {{"truncate", "100000"}},
       "Couldn't download the update (transfer closed with " + std::to_string(package.size() - 100000) +
           " bytes remaining to read)"},
      {"truncated, without length", info_file(good_sha), package, "sig_signer.p7s",
       {{"truncate", "100000"}, {"no_length", "1"}},
       "The downloaded update didn't match (SHA-256), so it was deleted"},
      {"stall", info_file(good_sha), package, "sig_signer.p7s", {{"stall_after", "50000"}},
       "Couldn't download the update (Timeout was reached)", 30},
      {"package 404", info_file(good_sha), package, "sig_signer.p7s", {{"status", "404"}},
       "Couldn't download the update (HTTP 404)"},
      {"information file 404", "", package, "sig_signer.p7s", {}, "Couldn't check for updates (HTTP 404)"},
      {"plain http package", "version=1203\nurl=http://" + kHost + kPackagePath + "\nsha256=" + good_sha, package,
       "sig_signer.p7s", {}, "The update information isn't readable (no https url)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin->command("reset");
    // The stalled case makes a second last 30 ms, so the timeout comes quickly. The others run at
    // normal speed.
    standin->point_transport(c.second_ms);
    if (!c.info.empty()) serve_info(c.info);
    serve_package(c.bytes, c.signature, c.serve);
    start();
    const std::string s = check();
    // An error that ends in "(" is compared only up to there, because the detail after it isn't
    // fixed by the test.
    const bool prefix = c.error.back() == '(';
    // jstr writes the text as a quoted, escaped string, which Python reads as a literal. Quotes
    // inside the message, as around the organisation names, would otherwise end it early.
    EXPECT_EQ(testkit::py_json(s, prefix ? "d['error'].startswith(" + ovc::jstr(c.error) + ")"
                                         : "d['error'] == " + ovc::jstr(c.error)),
              "True")
        << s;
    EXPECT_EQ(testkit::py_json(s, "(d['ready'], d['version'], d['installer'], d['checking'], d['percent'])"),
              "(False, 0, '', False, -1)");
    // A refused package, its signature and a partly loaded file must all be gone.
    EXPECT_EQ(folder_names(), std::vector<std::string>{});
    engine.reset();
  }
}

TEST_F(Updates, NoNewerReleaseEmptiesTheFolderButKeepsItsFolders) {
  serve_good();
  start();
  ASSERT_EQ(testkit::py_json(check(), "d['ready']"), "True");
  ASSERT_EQ(::mkdir((folder() + "/keep").c_str(), 0700), 0);
  // A part left by another version, which no running download owns.
  ASSERT_TRUE(testkit::write_file(folder() + "/Ovalis-1.2.2.tar.gz.part", "old"));

  // Offers build 1000, the one already running, so there is no newer release. The package found
  // ready by the first check has to be withdrawn, without an error.
  serve_info(info_file(ovc::sha256_hex(package)).replace(0, 12, "version=1000"));
  const std::string s = check();
  EXPECT_EQ(testkit::py_json(s, "(d['ready'], d['version'], d['display'], d['notes'], d['page'], d['installer'], d['error'])"),
            "(False, 0, '', [], '', '', '')");
  // The files go, but a folder someone put there stays.
  EXPECT_EQ(folder_names(), std::vector<std::string>{"keep/"});
}

// A newer release whose download fails must not leave the older package,
// deleted by the same check, on offer; a failure that deletes nothing keeps it.
TEST_F(Updates, AFailedCheckKeepsTheReadyPackageOnlyWhileItIsThere) {
  serve_good();
  start();
  ASSERT_EQ(testkit::py_json(check(), "d['ready']"), "True");

  // Now even the information file answers 404. The check fails before it touches the folder, so
  // the package stays ready and the error is shown next to it.
  standin->command("reset");
  ASSERT_EQ(testkit::py_json(check(), "(d['ready'], d['error'])"), "(True, \"Couldn't check for updates (HTTP 404)\")");
  EXPECT_EQ(folder_names(), (std::vector<std::string>{"Ovalis-1.2.3.tar.gz", "Ovalis-1.2.3.tar.gz.p7s"}));

  // Version 1204 is announced but its package isn't served. The check removes the 1.2.3 files and
  // then fails to download, so the state must stop offering a path that no longer exists.
  serve_info("version=1204\nurl=https://" + kHost + "/files/Ovalis-1.2.4.tar.gz\nsha256=" + ovc::sha256_hex(package));
  EXPECT_EQ(testkit::py_json(check(), "(d['ready'], d['version'], d['installer'], d['error'])"),
            "(False, 0, '', \"Couldn't download the update (HTTP 404)\")");
  EXPECT_EQ(folder_names(), std::vector<std::string>{});
}

TEST_F(Updates, AManualDownloadReportsProgressInStepsOfFive) {
  // The percentage needs a total, taken from the answer's length or else from the size line. With
  // neither, the download still succeeds but reports no progress.
  struct Case {
    const char* what;
    testkit::FormFields serve;
    std::string size;  // the information file's size line
    bool reported;
  } cases[] = {
      {"with length", {}, "", true},
      {"without length, size known", {{"no_length", "1"}}, "size=" + std::to_string(package.size()) + "\n", true},
      {"without length or size", {{"no_length", "1"}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin->command("reset");
    serve_info(info_file(ovc::sha256_hex(package), c.size));
    serve_package(package, "sig_signer.p7s", c.serve);
    start();
    ASSERT_EQ(testkit::py_json(check(), "d['ready']"), "True");
    std::vector<int> seen;
    for (const std::string& e : engine->events().of(8)) {
      int p = std::stoi(testkit::py_json(e, "d['percent']"));
      // Events with -1 come from outside the download and say nothing about progress.
      if (p != -1) seen.push_back(p);
    }
    if (!c.reported) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_FALSE(seen.empty());
      EXPECT_GE(seen.front(), 5);
      EXPECT_EQ(seen.back(), 100);
      // Each report must fall in a higher step of five than the one before: 7 and then 12 are
      // steps 1 and 2, while 7 and then 9 would be a repeat. Exact multiples aren't required,
      // since data arrives in pieces of varying size.
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i] / 5, seen[i - 1] / 5);
    }
    // The first event of a manual check says that it runs.
    EXPECT_EQ(testkit::py_json(engine->events().of(8).front(), "(d['checking'], d['error'])"), "(True, '')");
    engine.reset();
  }
}

TEST_F(Updates, ShutdownEndsAStalledDownloadAndRemovesThePart) {
  serve_info(info_file(ovc::sha256_hex(package)));
  serve_package(package, "sig_signer.p7s", {{"stall_after", "50000"}});
  start();
  ovc_update_config(1000);
  ovc_update_check();
  const std::string part = folder() + "/Ovalis-1.2.3.tar.gz.part";
  // Waits until bytes have reached the part file, so that the shutdown really falls in the middle
  // of the download.
  ASSERT_TRUE(testkit::eventually([&] {
    struct stat st {};
    return ::stat(part.c_str(), &st) == 0 && st.st_size > 0;
  }));
  const auto t0 = std::chrono::steady_clock::now();
  engine->shutdown();
  // At normal speed three seconds is far less than a stalled transfer takes to time out, so the
  // shutdown must have interrupted it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(folder_names(), std::vector<std::string>{});
  // A download ended by the shutdown is not a failure, so no error is kept.
  EXPECT_EQ(testkit::py_json(state(), "(d['ready'], d['error'])"), "(False, '')");
}

class UpdateSchedule : public Updates {
 protected:
  void SetUp() override {
    Updates::SetUp();
    if (IsSkipped()) return;
    // The fake clock has to stand at 0 before the engine starts, so that the update thread's waits
    // are measured on it from the beginning.
    ovc::test_hooks::set_fake_clock(true, 0);
  }
  // Waits until the thread waits for this deadline, then checks that nothing
  // is asked for just before it and one check is asked for at it.
  void expect_check_at(int64_t deadline, int checks_before) {
    ASSERT_TRUE(testkit::eventually([&] { return ovc::test_hooks::last_fake_deadline() == deadline; }))
        << "waits for " << ovc::test_hooks::last_fake_deadline() << ", not " << deadline;
    // The clock moves by an amount, not to a time. With the clock at 500000 and a deadline of
    // 560000 it moves 59999, one millisecond short.
    ovc::test_hooks::advance_fake_clock(deadline - 1 - ovc::test_hooks::fake_clock_ms());
    // A real pause, because the thread needs actual time to send a request that came too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(requests_for(OVC_UPDATE_INFO_PATH), checks_before);
    engine->events().clear();
    ovc::test_hooks::advance_fake_clock(1);
    ASSERT_TRUE(engine->events().wait_for_text(8, "\"checking\":false", std::chrono::seconds(20)));
    EXPECT_EQ(requests_for(OVC_UPDATE_INFO_PATH), checks_before + 1);
  }
};

TEST_F(UpdateSchedule, ChecksAMinuteAfterTheVersionThenDailyOrHourlyAfterAFailure) {
  // The release on offer equals the running build, so a check asks only for the information file
  // and ends without a download.
  serve_info(info_file(ovc::sha256_hex(package)).replace(0, 12, "version=1000"));
  start();
  ovc::test_hooks::advance_fake_clock(500000);  // time before the version counts for nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(requests_for(OVC_UPDATE_INFO_PATH), 0);
  ovc_update_config(1000);

  const int64_t day = 86400000, hour = 3600000;
  // The minute runs from the moment the version arrives at 500000, not from the start of the
  // engine.
  expect_check_at(500000 + 60000, 0);
  // Automatic checks report only when they end, with a new last check.
  EXPECT_EQ(engine->events().of(8).size(), 1u);
  EXPECT_EQ(testkit::py_json(state(), "(d['checking'], d['percent'], d['error'], d['last_check'] > 0)"),
            "(False, -1, '', True)");
  // The day is counted from the check at 560000.
  expect_check_at(560000 + day, 1);
  standin->command("reset");
  // With nothing served after the reset, this check gets a 404. It still comes a full day after
  // the last success; only the check after it moves up to an hour.
  expect_check_at(560000 + 2 * day, 0);  // the reset forgot the records
  EXPECT_EQ(testkit::py_json(state(), "d['error']"), "\"Couldn't check for updates (HTTP 404)\"");
  expect_check_at(560000 + 2 * day + hour, 1);
}

TEST_F(UpdateSchedule, AManualCheckWaitsForTheVersionAndMovesTheNextAutomaticOne) {
  serve_info(info_file(ovc::sha256_hex(package)).replace(0, 12, "version=1000"));
  start();
  // No version is known yet, so the request is kept and nothing is sent. It runs as soon as
  // ovc_update_config delivers the version.
  ovc_update_check();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(requests_for(OVC_UPDATE_INFO_PATH), 0);

  ovc::test_hooks::advance_fake_clock(1000);
  ovc_update_config(1000);
  ASSERT_TRUE(engine->events().wait_for_text(8, "\"checking\":false"));
  EXPECT_EQ(requests_for(OVC_UPDATE_INFO_PATH), 1);
  // The manual check ran at 1000, and the next automatic one comes a day after it. The usual check
  // one minute after the version, at 61000, doesn't happen.
  expect_check_at(1000 + 86400000, 1);
}

// The application decodes the state strictly, key by key in this order.
TEST(UpdateState, WritesEveryKeyInItsOrder) {
  // A separate App, not the one the engine uses, so the test needs no engine and starts from the
  // initial values.
  ovc::App a;
  EXPECT_EQ(a.update_json(),
            R"({"current":0,"ready":false,"version":0,"display":"","notes":[],"page":"","installer":"",)"
            R"("checking":false,"percent":-1,"error":"","last_check":0})");
  a.with_update_state([&] {
    a.current_build = 1000;
    a.ready_build = 1203;
    a.ready_display = "1.2.3";
    // A quote and a tab, both of which have to be escaped in the JSON.
    a.ready_notes = {"Faster \"search\"", "Tab\there"};
    a.ready_page = "https://example.invalid/new";
    a.installer = "/d/update/Ovalis-1.2.3.tar.gz";
    a.checking = true;
    a.percent = 35;
    a.error = "Couldn't check for updates (HTTP 503)";
    a.last_check = 1767225600;
  });
  // "ready" is true because ready_build isn't 0; the test sets no separate flag for it. The last
  // raw string needs the delimiter j, since its text contains a closing bracket followed by a
  // quote, which would end a plain one.
  EXPECT_EQ(a.update_json(),
            R"({"current":1000,"ready":true,"version":1203,"display":"1.2.3",)"
            R"("notes":["Faster \"search\"","Tab\there"],"page":"https://example.invalid/new",)"
            R"("installer":"/d/update/Ovalis-1.2.3.tar.gz","checking":true,"percent":35,)"
            R"j("error":"Couldn't check for updates (HTTP 503)","last_check":1767225600})j");
}

}  // namespace
