// The core under load: 10,000 guests' requests arriving in bursts, some of
// them again (a deletion that failed brings a request back), while DJ
// threads move, take, queue and finish requests and a scan runs. Every
// request must be stored exactly once, the lists must stay consistent, and
// the lists' events must arrive in the order their payloads were built.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "engine/app.h"
#include "ovc.h"
#include "foundation/test_hooks.h"
#include "service/tunedeck_client.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"

namespace fs = std::filesystem;
using testkit::take;

namespace {

// The sanitizer builds run a tenth of the load: the same races in a fraction
// of the time.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kBursts = 10;
#else
constexpr int kBursts = 100;
#endif
constexpr int kPerBurst = 100;
constexpr int kRequests = kBursts * kPerBurst;

// Ids at the head of each entry object of a list payload.
std::vector<int64_t> ids_in(const std::string& json, const char* after) {
  std::vector<int64_t> ids;
  const std::string key = std::string(after) + "{\"id\":";
  for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
    ids.push_back(std::stoll(json.substr(at + key.size(), 24)));
  return ids;
}

// Checks the stream of list events as it arrives. Without any action that
// brings an entry back, an id that left a list never shows in it again: a
// payload built before a change and delivered after it would show it again.
class Order {
 public:
  void on_event(int code, const char* json) {
    if (code != 4 && code != 7) return;
    const std::string j = json ? json : "";
    std::lock_guard<std::mutex> g(m_);
    if (code == 4) {
      ++requests_events_;
      last_requests_ = j;
      std::vector<int64_t> ids = ids_in(j, "[");
      for (int64_t id : ids_in(j, ",")) ids.push_back(id);
      track(open_, left_open_, ids, "request");
    } else {
      ++queue_events_;
      last_queue_ = j;
      std::vector<int64_t> listed = ids_in(j, "\"now\":");
      const size_t now_count = listed.size();
      for (int64_t id : ids_in(j, "\"waiting\":[")) listed.push_back(id);
      for (int64_t id : ids_in(j, "},")) listed.push_back(id);
      track(queued_, left_queue_, listed, "queue entry");
      // Once singing, an entry never waits again.
      for (size_t i = 0; i < listed.size(); ++i) {
        if (i < now_count) {
          sang_.insert(listed[i]);
        } else if (sang_.count(listed[i])) {
          fault("queue entry " + std::to_string(listed[i]) + " waits again after it sang");
        }
      }
    }
  }
  std::vector<std::string> faults() {
    std::lock_guard<std::mutex> g(m_);
    return faults_;
  }
  std::string last_requests() {
    std::lock_guard<std::mutex> g(m_);
    return last_requests_;
  }
  std::string last_queue() {
    std::lock_guard<std::mutex> g(m_);
    return last_queue_;
  }
  int events(int code) {
    std::lock_guard<std::mutex> g(m_);
    return code == 4 ? requests_events_ : queue_events_;
  }

 private:
  void track(std::set<int64_t>& in, std::set<int64_t>& left, const std::vector<int64_t>& now, const char* what) {
    const std::set<int64_t> listed(now.begin(), now.end());
    if (listed.size() != now.size()) fault(std::string(what) + " listed twice in one payload");
    for (int64_t id : listed)
      if (left.count(id)) fault(std::string(what) + " " + std::to_string(id) + " came back after it left");
    for (int64_t id : in)
      if (!listed.count(id)) left.insert(id);
    in = listed;
  }
  void fault(const std::string& f) {
    if (faults_.size() < 20) faults_.push_back(f);
  }

  std::mutex m_;
  std::set<int64_t> open_, left_open_, queued_, left_queue_, sang_;
  std::vector<std::string> faults_;
  std::string last_requests_, last_queue_;
  int requests_events_ = 0, queue_events_ = 0;
};

void on_event(void* ctx, int code, const char* json) { static_cast<Order*>(ctx)->on_event(code, json); }

ovc::GuestRequest guest_request(int64_t id) {
  ovc::GuestRequest r;
  r.id = id;
  r.time = 1700000000 + id;
  r.name = "Guest " + std::to_string(id);
  // Mostly messages, every fourth a song: songs are what the DJ can queue.
  if (id % 4 == 0) r.selfie = "Music/Folder " + std::to_string(id % 8) + "/Song " + std::to_string(id % 8) + ".mp3";
  r.message = id % 4 == 0 ? "" : "message " + std::to_string(id);
  return r;
}

std::vector<int64_t> open_ids() {
  ovc::App& a = ovc::app();
  return a.with_databases([&] { return a.request_ids_nolock(); });
}

std::vector<int64_t> waiting_ids() {
  ovc::App& a = ovc::app();
  return a.with_databases([&] { return a.queue_ids_nolock(0); });
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    music = tmp.path() + "/Music";
    for (int d = 0; d < 8; ++d)
      for (int i = 0; i < 40; ++i) {
        const std::string f = music + "/Folder " + std::to_string(d) + "/Song " + std::to_string(i) + ".mp3";
        fs::create_directories(fs::path(f).parent_path());
        std::ofstream(f) << "not really an mp3";
      }
#ifdef OVC_TEST_HOOKS
    // Deletions on the service go to a port where nothing listens: each fails
    // at once, so its request comes back with a later fetch.
    closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    ovc::test_hooks::Transport t;
    t.connect_to = {"::127.0.0.1:" + std::to_string(ntohs(sa.sin_port))};
    t.second_ms = 50;
    ovc::test_hooks::set_transport(t);
#else
    GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS to keep deletions off the network";
#endif
  }
  void TearDown() override {
    ovc_shutdown();
#ifdef OVC_TEST_HOOKS
    ovc::test_hooks::clear_transport();
#endif
    testkit::pretend_signed_out();
    if (closed >= 0) ::close(closed);
  }

  testkit::MemoryDir tmp;
  std::string music;
  int closed = -1;
};

TEST_F(Load, TenThousandRequestsInBurstsWhileDjsWorkAndAScanRuns) {
  Order order;
  const std::string data = tmp.path() + "/data";
  fs::create_directories(data);
  ASSERT_EQ(ovc_start(data.c_str(), on_event, &order), 1);
  testkit::pretend_signed_in();
  ovc_set_setting("folders", music.c_str());

  std::atomic<bool> guests_done{false};
  std::atomic<int> queued{0}, done{0}, moved{0}, sung{0}, added{0};

  // The poll loop's part: bursts of new requests, each with some of the
  // previous burst again.
  std::thread guests([&] {
    ovc::TunedeckClient client(true);
    ovc::app().use_current_session(client);
    for (int b = 0; b < kBursts; ++b) {
      ovc::RequestList list;
      for (int i = 0; i < kPerBurst; ++i) list.requests.push_back(guest_request(int64_t(b) * kPerBurst + i + 1));
      if (b > 0)
        for (int i = 0; i < kPerBurst; i += 7) list.requests.push_back(guest_request(int64_t(b - 1) * kPerBurst + i + 1));
      ovc::app().handle_requests(client, list);
      testkit::eventually([] { return open_ids().size() <= kPerBurst / 2; }, std::chrono::seconds(10));
    }
    guests_done = true;
  });

  // DJs at several screens, one of them taking requests into the rotation and
  // singing them; none brings anything back, so the event check holds.
  auto dj = [&](unsigned seed) {
    std::mt19937 rng(seed);
    while (!guests_done) {
      const std::vector<int64_t> open = open_ids();
      const std::vector<int64_t> waiting = waiting_ids();
      const int64_t some = open.empty() ? 0 : open[rng() % open.size()];
      switch (rng() % 8) {
        case 0:
        case 1:
          if (some && ovc_request_done(some)) ++done;
          break;
        case 2:
          if (some && ovc_queue_add_request(some, int(rng() % 5) - 1)) ++queued;
          break;
        case 3:
          if (some && ovc_request_move(some, int(rng() % (open.size() + 1)))) ++moved;
          break;
        case 4:
          if (!waiting.empty()) ovc_queue_move(waiting[rng() % waiting.size()], int(rng() % 6) - 1);
          break;
        case 5:
          if (ovc_queue_next()) ++sung;
          break;
        case 6:
          if (!waiting.empty() && ovc_queue_start(waiting[rng() % waiting.size()])) ++sung;
          break;
        case 7:
          if (ovc_request_add_song("Walk-in", (music + "/Folder 1/Song 1.mp3").c_str(), -1) < 0) ++added;
          break;
      }
      // Every change rebuilds a list of thousands: a DJ's pace, not a loop's.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  std::vector<std::thread> djs;
  for (unsigned s = 1; s <= 3; ++s) djs.emplace_back(dj, s);
  // One DJ takes the requests from the top as they come, so the open list
  // stays the size a DJ faces; every eighth one sings at once.
  djs.emplace_back([&] {
    while (!guests_done) {
      const std::vector<int64_t> open = open_ids();
      if (open.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (size_t i = 0; i < open.size() && i < 20; ++i) {
        if (open[i] % 8 == 0 && ovc_queue_add_request(open[i], -1) == 1) {
          ++queued;
          if (ovc_queue_next()) ++sung;
        } else if (ovc_request_done(open[i]) == 1) {
          ++done;
        }
      }
    }
  });
  std::thread scans([&] {
    while (!guests_done) {
      if (!ovc::app().indexing) ovc_index_start(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  guests.join();
  for (auto& t : djs) t.join();
  scans.join();
  ASSERT_TRUE(testkit::eventually([] { return !ovc::app().indexing.load(); }, std::chrono::seconds(30)));

  // Every guest's request exactly once.
  const std::string db = data + "/ovc.db";
  const std::string lists = take(ovc_requests());
  const std::string queue = take(ovc_queue());
  EXPECT_EQ(testkit::sqlite_cli(db, "SELECT COUNT(*), COUNT(DISTINCT id), MIN(id), MAX(id) FROM requests WHERE id > 0;"),
            std::to_string(kRequests) + "|" + std::to_string(kRequests) + "|1|" + std::to_string(kRequests) + "\n");
  // The lists are consistent: a place each, one singer at most, and every
  // queued request taken off the open list.
  EXPECT_EQ(testkit::sqlite_cli(db,
                                "SELECT COUNT(*) - COUNT(DISTINCT pos) FROM requests WHERE done = 0;"
                                "SELECT COUNT(*) - COUNT(DISTINCT pos) FROM queue WHERE state = 0;"
                                "SELECT COUNT(*) <= 1 FROM queue WHERE state = 1;"
                                "SELECT COUNT(*) FROM queue q JOIN requests r ON r.id = q.request_id WHERE r.done = 0;"),
            "0\n0\n1\n0\n");
  // Events in the order of their payloads, and the last ones are the lists.
  for (const auto& f : order.faults()) ADD_FAILURE() << f;
  EXPECT_EQ(order.last_requests(), lists);
  EXPECT_EQ(order.last_queue(), queue);
  EXPECT_GT(queued.load(), 0);
  EXPECT_GT(done.load(), 0);
  EXPECT_GT(sung.load(), 0);
  RecordProperty("queued", queued.load());
  RecordProperty("done", done.load());
  RecordProperty("moved", moved.load());
  RecordProperty("events4", order.events(4));
  RecordProperty("events7", order.events(7));
}

}  // namespace
