// The core killed mid-work. A child process (this program again, running
// only KillChild.Work) scans and reads a real library, takes the DJ's
// requests and queue changes, or builds the upload package, and is killed
// with SIGKILL at a random moment. Afterwards both databases must pass
// SQLite's and the search index's own checks, read by the sqlite3 program,
// everything the child reported as stored must be there, and the next pass
// must complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/test_hooks.h"
#include "service/tunedeck_client.h"
#include "service/upload_package.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "support/standin.h"
#include "support/testkit.h"

namespace fs = std::filesystem;
using testkit::take;

namespace {

constexpr int kReportFd = 3;

// One line to the parent, after the work it names was reported done.
void report(const std::string& line) {
  const std::string l = line + "\n";
  if (::write(kReportFd, l.data(), l.size()) != ssize_t(l.size())) std::_Exit(3);
}

void ignore_event(void*, int, const char*) {}

bool wait_idle() {
  return testkit::eventually([] { return !ovc::app().indexing.load(); }, std::chrono::seconds(60));
}

// ---- the child ----

void child_index(const std::string& music) {
  testkit::pretend_signed_in();
  ovc_set_setting("folders", music.c_str());
  report("ready");
  for (int round = 0;; ++round) {
    if (ovc_index_start(round % 2) != 1) std::_Exit(4);
    wait_idle();
    report("pass");
  }
}

void child_dj() {
  report("ready");
  for (int i = 0;; ++i) {
    const std::string n = std::to_string(i);
    const int64_t id = ovc_request_add_song(("Guest " + n).c_str(), ("/music/Song " + n + ".mp3").c_str(), i % 3 - 1);
    if (id == 0) continue;
    report("request " + std::to_string(id));
    if (ovc_request_move(id, 0) == 1) report("moved " + std::to_string(id));
    if (i % 2 == 0 && ovc_queue_add_request(id, i % 4 - 1) == 1) report("queued " + std::to_string(id));
    if (i % 3 == 0 && ovc_queue_add_song(("Walk " + n).c_str(), "/music/walk.mp3", 0) == 1) report("walkup " + n);
    if (i % 5 == 0 && ovc_request_done(id) == 1) report("done " + std::to_string(id));
  }
}

// The poll loop's part against the parent's stand-in: fetch, then store and
// take off the service what came.
// Signs in at the parent's stand-in without the poll loop.
ovc::TunedeckClient signed_in_at(int port);

void child_guests(int port) {
  ovc::TunedeckClient client = signed_in_at(port);
  report("ready");
  for (;;) {
    const ovc::RequestList list = client.get_requests();
    if (list.code == 0 && !list.requests.empty()) ovc::app().handle_requests(client, list);
    report("fetched " + std::to_string(list.requests.size()));
  }
}

// Whole uploads, one after the other: package, check and send.
void child_send(int port) {
  signed_in_at(port);
  report("ready");
  for (;;) {
    if (ovc::app().upload_start(false))
      testkit::eventually([] { return !ovc::app().uploading.load(); }, std::chrono::minutes(4));
    report("uploaded");
  }
}

ovc::TunedeckClient signed_in_at(int port) {
#ifdef OVC_TEST_HOOKS
  ovc::test_hooks::Transport t;
  t.ca_file = testkit::fixture("tls", "test-ca.pem");
  t.connect_to = {"::127.0.0.1:" + std::to_string(port)};
  ovc::test_hooks::set_transport(t);
#endif
  ovc::TunedeckClient client(true);
  const ovc::LoginResult login = client.login("dj", "pw", "kill-test");
  if (login.code != 0) std::_Exit(6);
  client.use_session({login.token, login.base, login.name});
  testkit::pretend_signed_in(login.token);
  {
    ovc::App& a = ovc::app();
    a.with_session_state([&] {
      a.session.base = login.base;
      a.session.name = login.name;
      a.session.user = "dj";
      a.session.remembered_password = "pw";
    });
  }
  return client;
}

void child_upload(const std::string& songlist, const std::string& out_dir) {
  report("ready");
  ovc::UploadTypes types;
  types.music = types.karaoke = types.video = true;
  for (;;) {
    ovc::UploadPackage p;
    if (ovc::make_upload_zip(songlist, out_dir, types, &p, nullptr)) report("built " + std::to_string(p.songs));
  }
}

TEST(KillChild, Work) {
  const char* role = std::getenv("OVC_KILL_ROLE");
  if (!role) GTEST_SKIP() << "runs only as the child of the kill tests";
  const std::string r = role;
  const std::string data = std::getenv("OVC_KILL_DATA");
  if (r == "upload") child_upload(data + "/songlist.db", std::getenv("OVC_KILL_OUT"));
  if (ovc_start(data.c_str(), ignore_event, nullptr) != 1) std::_Exit(2);
  if (r == "index") child_index(std::getenv("OVC_KILL_MUSIC"));
  if (r == "dj") child_dj();
  if (r == "guests") child_guests(std::atoi(std::getenv("OVC_KILL_PORT")));
  if (r == "send") child_send(std::atoi(std::getenv("OVC_KILL_PORT")));
  std::_Exit(5);
}

// ---- the parent ----

struct ChildRun {
  std::vector<std::string> lines;  // what the child reported before the kill
  int status = 0;
};

// When the parent kills the child: `work` after its "ready", or, with
// `enough`, once that holds after its "ready" (asked every 50 ms). A child
// that never gets there is killed `give_up` after its start.
struct KillWhen {
  std::chrono::microseconds work{0};
  std::function<bool()> enough;
  std::chrono::seconds give_up{60};
};

// Starts the child in the role and kills it when told.
ChildRun run_killed(const std::string& role, const std::vector<std::pair<std::string, std::string>>& env,
                    const KillWhen& when) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], kReportFd);
    ::setenv("OVC_KILL_ROLE", role.c_str(), 1);
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    const char* argv[] = {"kill_child", "--gtest_filter=KillChild.Work", nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  ::close(fds[1]);
  ChildRun run;
  std::string buf;
  bool ready = false, killed = false;
  auto kill_at = std::chrono::steady_clock::time_point::max();
  auto next_ask = std::chrono::steady_clock::time_point::min();
  const auto give_up = std::chrono::steady_clock::now() + when.give_up;
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  for (;;) {
    char chunk[4096];
    const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
    if (got == 0) break;  // the child is gone
    if (got > 0) {
      buf.append(chunk, size_t(got));
      size_t nl;
      while ((nl = buf.find('\n')) != std::string::npos) {
        run.lines.push_back(buf.substr(0, nl));
        buf.erase(0, nl + 1);
        if (run.lines.back() == "ready" && !ready) {
          ready = true;
          if (!when.enough) kill_at = std::chrono::steady_clock::now() + when.work;
        }
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (!killed && ready && when.enough && now >= next_ask) {
      next_ask = now + std::chrono::milliseconds(50);
      if (when.enough()) kill_at = now;
    }
    if (!killed && (now >= kill_at || now >= give_up)) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (got < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::close(fds[0]);
  ::waitpid(pid, &run.status, 0);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL)
      << role << " ended on its own: " << run.status;
  return run;
}

ChildRun run_killed(const std::string& role, const std::vector<std::pair<std::string, std::string>>& env,
                    std::chrono::microseconds work) {
  return run_killed(role, env, KillWhen{work, {}});
}

// Kills the child once `enough` holds, however slow the machine; a generous
// deadline stops one that never gets there, and the test's checks tell.
ChildRun run_killed_when(const std::string& role, const std::vector<std::pair<std::string, std::string>>& env,
                         std::function<bool()> enough) {
  return run_killed(role, env, KillWhen{{}, std::move(enough), std::chrono::seconds(240)});
}

// Both checks by the sqlite3 program: SQLite's own and, for the song list,
// the search index's against the songs table.
::testing::AssertionResult sound(const std::string& db, bool search_index) {
  std::string sql = "PRAGMA integrity_check;";
  if (search_index) sql += "INSERT INTO songs_search(songs_search) VALUES('integrity-check');";
  const auto r = testkit::run("sqlite3 -bail " + testkit::shell_quote(db) + " " + testkit::shell_quote(sql) + " 2>&1");
  if (r.status != 0 || r.out != "ok\n") return ::testing::AssertionFailure() << db << ": " << r.out;
  return ::testing::AssertionSuccess();
}

int64_t count(const std::string& db, const std::string& sql) {
  return std::stoll("0" + testkit::sqlite_cli(db, sql));
}

std::string joined(const std::set<int64_t>& ids) {
  std::string out = "NULL";
  for (int64_t id : ids) out += "," + std::to_string(id);
  return out;
}

// A library of real media: the audio fixtures, linked many times over.
int make_library(const std::string& music) {
  const std::string audio = testkit::fixtures_dir() + "/audio";
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(audio)) {
    const auto ext = e.path().extension();
    if (ext == ".mp3" || ext == ".wav" || ext == ".aiff" || ext == ".zip") sources.push_back(e.path());
  }
  int n = 0;
  for (int d = 0; d < 24; ++d) {
    const std::string folder = music + "/Folder " + std::to_string(d);
    fs::create_directories(folder);
    for (size_t i = 0; i < sources.size(); ++i) {
      fs::create_hard_link(sources[i], folder + "/Artist " + std::to_string(d) + " - " + std::to_string(i) + " " +
                                           sources[i].filename().string());
      ++n;
    }
  }
  return n;
}

class Killed : public ::testing::Test {
 protected:
  void SetUp() override {
    data = tmp.path() + "/data";
    music = tmp.path() + "/Music";
    fs::create_directories(data);
    files = make_library(music);
    ASSERT_GT(files, 200);
  }
  void TearDown() override { testkit::pretend_signed_out(); }

  std::mt19937 rng{std::random_device{}()};
  testkit::TempDir tmp;
  std::string data, music;
  int files = 0;
};

TEST_F(Killed, MidScanAndReadPassTheSongListStaysSoundAndTheNextPassCompletes) {
  // How long one whole pass takes here, to spread the kills over it.
  auto start = std::chrono::steady_clock::now();
  {
    testkit::RunningEngine e(tmp.path() + "/timing");
    ASSERT_EQ(e.start_result(), 1);
    testkit::pretend_signed_in();
    ovc_set_setting("folders", music.c_str());
    ASSERT_EQ(ovc_index_start(0), 1);
    ASSERT_TRUE(wait_idle());
  }
  const auto pass = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::uniform_int_distribution<int64_t> when(0, pass.count());

  int passes_seen = 0;
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A first scan from nothing, a read pass of every song, or a rescan of
    // what the last run left.
    if (run % 3 == 0)
      for (const char* s : {"songlist.db", "songlist.db-wal", "songlist.db-shm"}) fs::remove(data + "/" + s);
    if (run % 3 == 1) testkit::sqlite_cli(data + "/songlist.db", "UPDATE songs SET len = -1;");
    const auto r = run_killed("index", {{"OVC_KILL_DATA", data}, {"OVC_KILL_MUSIC", music}},
                              std::chrono::microseconds(when(rng)));
    for (const auto& l : r.lines) passes_seen += l == "pass";
    ASSERT_TRUE(sound(data + "/ovc.db", false));
    if (fs::exists(data + "/songlist.db")) {
      ASSERT_TRUE(sound(data + "/songlist.db", true));
      // A kill loses at most the work in flight: never a song already stored
      // twice, never a row without its search entry (the check above).
      EXPECT_LE(count(data + "/songlist.db", "SELECT COUNT(*) FROM songs;"), files);
    }
  }

  // Started again, the engine finishes the library.
  testkit::RunningEngine e(data);
  ASSERT_EQ(e.start_result(), 1);
  testkit::pretend_signed_in();
  ovc_set_setting("folders", music.c_str());
  ASSERT_EQ(ovc_index_start(0), 1);
  ASSERT_TRUE(wait_idle());
  e.shutdown();
  const std::string db = data + "/songlist.db";
  ASSERT_TRUE(sound(db, true));
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM songs;"), files);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM songs WHERE len = -1;"), 0);
  RecordProperty("passes_before_kill", passes_seen);
  RecordProperty("pass_us", int(pass.count()));
}

TEST_F(Killed, MidRequestsAndQueueChangesNothingReportedIsLost) {
  std::uniform_int_distribution<int64_t> when(0, 300000);
  std::set<int64_t> requests, queued, done;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto r = run_killed("dj", {{"OVC_KILL_DATA", data}}, std::chrono::microseconds(when(rng)));
    for (const auto& l : r.lines) {
      std::istringstream in(l);
      std::string what;
      int64_t id = 0;
      in >> what >> id;
      if (what == "request") requests.insert(id);
      if (what == "queued") queued.insert(id);
      if (what == "done") done.insert(id);
    }
    const std::string db = data + "/ovc.db";
    ASSERT_TRUE(sound(db, false));
    // One query for each kind of report: how many of the ids are there.
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM requests WHERE id IN (" + joined(requests) + ");"),
              int64_t(requests.size()))
        << "a request reported stored is gone";
    EXPECT_EQ(count(db, "SELECT COUNT(DISTINCT q.request_id) FROM queue q JOIN requests r ON r.id = q.request_id "
                        "WHERE r.done = 1 AND q.request_id IN (" + joined(queued) + ");"),
              int64_t(queued.size()))
        << "a request reported queued is not in the queue";
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM requests WHERE done = 1 AND id IN (" + joined(done) + ");"),
              int64_t(done.size()));
    // The lists stay in one piece: every open request and waiting entry has
    // a place of its own.
    EXPECT_EQ(count(db, "SELECT COUNT(*) - COUNT(DISTINCT pos) FROM requests WHERE done = 0;"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) - COUNT(DISTINCT pos) FROM queue WHERE state = 0;"), 0);
  }
  EXPECT_FALSE(requests.empty());
  RecordProperty("requests_reported", int(requests.size()));

  testkit::RunningEngine e(data);
  ASSERT_EQ(e.start_result(), 1);
  const std::string list = take(ovc_requests());
  EXPECT_EQ(testkit::py_json(list, "len(d)"),
            std::to_string(count(data + "/ovc.db", "SELECT COUNT(*) FROM requests WHERE done = 0;")));
  EXPECT_GT(ovc_request_add_song("After", "/music/after.mp3", -1), -1000000);
}

TEST_F(Killed, MidGuestsRequestsEveryRequestTakenOffTheServiceIsStored) {
  if (!testkit::Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  testkit::Standin service("server", /*point_transport=*/false);
  ASSERT_TRUE(service.running());
  service.add_account("dj", "pw", "mydj");
  std::set<int64_t> sent;
  std::uniform_int_distribution<int64_t> when(0, 1500000);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (int i = 0; i < 15; ++i)
      sent.insert(service.add_request(
          "dj", {{"name", "Guest " + std::to_string(i)}, {"message", "run " + std::to_string(run)}, {"file", ""}}));
    run_killed("guests", {{"OVC_KILL_DATA", data}, {"OVC_KILL_PORT", std::to_string(service.port())}},
               std::chrono::microseconds(when(rng)));
    const std::string db = data + "/ovc.db";
    ASSERT_TRUE(sound(db, false));
    const auto open = service.state("dj").open_requests;
    const std::set<std::string> still(open.begin(), open.end());
    std::set<int64_t> taken;
    for (int64_t id : sent)
      if (!still.count(std::to_string(id))) taken.insert(id);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM requests WHERE id IN (" + joined(taken) + ");"), int64_t(taken.size()))
        << "a request the service let go of is not stored";
  }
  // Started again, the rest comes in once and only once.
  {
    testkit::RunningEngine e(data);
    ASSERT_EQ(e.start_result(), 1);
  }
  run_killed_when("guests", {{"OVC_KILL_DATA", data}, {"OVC_KILL_PORT", std::to_string(service.port())}},
                  [&] { return service.state("dj").open_requests.empty(); });
  EXPECT_TRUE(service.state("dj").open_requests.empty());
  EXPECT_EQ(count(data + "/ovc.db", "SELECT COUNT(*) FROM requests WHERE id IN (" + joined(sent) + ");"),
            int64_t(sent.size()));
}

TEST_F(Killed, MidUploadBuildTheSongListStaysSoundAndTheNextBuildCompletes) {
  // A song list of read songs to package.
  {
    testkit::RunningEngine e(data);
    ASSERT_EQ(e.start_result(), 1);
    testkit::pretend_signed_in();
    ovc_set_setting("folders", music.c_str());
    ASSERT_EQ(ovc_index_start(0), 1);
    ASSERT_TRUE(wait_idle());
  }
  const std::string db = data + "/songlist.db";
  const int64_t readable = count(db, "SELECT COUNT(*) FROM songs WHERE len > 0;");
  ASSERT_GT(readable, 0);
  const std::string out = tmp.path() + "/upload";
  fs::create_directories(out);

  auto t0 = std::chrono::steady_clock::now();
  ovc::UploadTypes types;
  types.music = types.karaoke = types.video = true;
  ASSERT_TRUE(ovc::make_upload_zip(db, out, types, nullptr, nullptr));
  const auto build = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::uniform_int_distribution<int64_t> when(0, build.count() * 2);

  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    run_killed("upload", {{"OVC_KILL_DATA", data}, {"OVC_KILL_OUT", out}}, std::chrono::microseconds(when(rng)));
    ASSERT_TRUE(sound(db, true));
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM songs WHERE len > 0;"), readable);
  }
  ovc::UploadPackage p;
  std::string err;
  ASSERT_TRUE(ovc::make_upload_zip(db, out, types, &p, &err)) << err;
  EXPECT_EQ(p.songs, readable);
  const auto unzip = testkit::run("cd " + testkit::shell_quote(out) + " && rm -rf x && mkdir x && cd x && unzip -q ../vdjsonglist.zip && sqlite3 vdjsonglist.db 'PRAGMA integrity_check; SELECT COUNT(*) FROM songs;'");
  EXPECT_EQ(unzip.out, "ok\n" + std::to_string(readable) + "\n");
}

TEST_F(Killed, MidUploadTheDatabasesStaySoundAndTheNextUploadArrivesWhole) {
  if (!testkit::Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  {
    testkit::RunningEngine e(data);
    ASSERT_EQ(e.start_result(), 1);
    testkit::pretend_signed_in();
    ovc_set_setting("folders", music.c_str());
    ASSERT_EQ(ovc_index_start(0), 1);
    ASSERT_TRUE(wait_idle());
    testkit::pretend_signed_out();
  }
  testkit::Standin service("server", /*point_transport=*/false);
  ASSERT_TRUE(service.running());
  service.add_account("dj", "pw", "mydj");
  const std::vector<std::pair<std::string, std::string>> env = {{"OVC_KILL_DATA", data},
                                                                {"OVC_KILL_PORT", std::to_string(service.port())}};
  std::uniform_int_distribution<int64_t> when(0, 1500000);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    run_killed("send", env, std::chrono::microseconds(when(rng)));
    ASSERT_TRUE(sound(data + "/ovc.db", false));
    ASSERT_TRUE(sound(data + "/songlist.db", true));
    EXPECT_EQ(count(data + "/songlist.db", "SELECT COUNT(*) FROM songs;"), files);
  }
  // Every package the service took in was whole; the next upload arrives.
  const size_t before = service.state("dj").uploads.size();
  run_killed_when("send", env, [&] { return service.state("dj").uploads.size() > before; });
  const auto uploads = service.state("dj").uploads;
  EXPECT_GT(uploads.size(), before);
  for (const auto& verdict : uploads) EXPECT_EQ(verdict, "ok");
}

}  // namespace
