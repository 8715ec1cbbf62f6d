// The road of a guest's request: sent to the service, fetched by the poll
// loop, stored with its song found in the library, listed through event 4 and
// taken off the service's open list; never lost and never stored twice, when
// the service fails half-way or the core restarts in between.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "ovc.h"
#include "support/signed_in.h"

using namespace std::chrono_literals;
using testkit::count_of;
using testkit::eventually;
using testkit::FormFields;
using testkit::py_json;
using testkit::SignedInEngine;
using testkit::take;

namespace {

const std::vector<testkit::SeedSong> kSongs = {
    {"/music/Pop", "Song.mp3", "Artist", "Title", 181, 2},
    {"/music/Rock", "Loud.mp3", "Band", "Noise", 240, 1},
};

struct Failure {
  const char* what;
  const char* match;  // empty: the next call with the token is refused
  FormFields fault;
  int times;
};

class RequestRoad : public ::testing::Test {
 protected:
  RequestRoad() : s(kSongs) {}
  void SetUp() override {
    if (!testkit::Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
    ASSERT_TRUE(s.ready()) << s.login_answer();
    // The first poll is over once the singer list went up.
    ASSERT_TRUE(eventually([&] { return count_of(s.service().records(), "singerlist") >= 1; }));
  }

  // A guest asks for a song as the uploaded song list names it.
  int64_t guest_asks(const std::string& guest, const std::string& service_path) {
    return s.service().add_request(testkit::kUser, {{"guest_id", "g-" + guest},
                                                    {"guest_ip", "10.0.0.9"},
                                                    {"search_type", "1"},
                                                    {"terms", "song"},
                                                    {"selfie", service_path},
                                                    {"name", guest},
                                                    {"key", "0"}});
  }

  // Rows of ovc.db by request id.
  std::map<int64_t, int> stored() {
    std::map<int64_t, int> rows;
    const std::string out = testkit::sqlite_cli(s.ovc_db(), "SELECT id, count(*) FROM requests GROUP BY id");
    for (size_t at = 0; at < out.size();) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(at, end - at);
      const size_t bar = line.find('|');
      if (bar != std::string::npos) rows[std::atoll(line.c_str())] = std::atoi(line.c_str() + bar + 1);
      at = end + 1;
    }
    return rows;
  }

  bool open_list_empty() { return s.account().open_requests.empty(); }

  // Every stored id once, none twice, and the list the DJ sees holds them.
  void expect_each_once(const std::vector<int64_t>& ids) {
    const std::map<int64_t, int> rows = stored();
    for (int64_t id : ids) EXPECT_EQ(rows.count(id) ? rows.at(id) : 0, 1) << "request " << id;
    const std::string listed = take(ovc_requests());
    const std::string got = py_json(listed, "sorted(r['id'] for r in d)");
    std::string want = "[";
    std::set<int64_t> all;
    for (const auto& [id, n] : rows) all.insert(id);
    for (int64_t id : all) want += (want.size() > 1 ? ", " : "") + std::to_string(id);
    EXPECT_EQ(got, want + "]");
  }

  // Event 4 comes only when something new was stored, each list without repeats.
  void expect_events_only_for_new(size_t stored_count) {
    const std::vector<std::string> lists = s.events().of(4);
    EXPECT_LE(lists.size(), stored_count);
    for (const std::string& list : lists)
      EXPECT_EQ(py_json(list, "len(d) == len(set(r['id'] for r in d))"), "True") << list;
  }

  void deliver_through(const std::vector<Failure>& failures);

  SignedInEngine s;
};

TEST_F(RequestRoad, GuestsRequestIsListedWithItsSongAndLeavesTheOpenList) {
  const int64_t id = guest_asks("Ann", "C:\\Karaoke\\Pop\\Song.mp3");
  ASSERT_TRUE(s.events().wait_for_text(4, "\"id\":" + std::to_string(id) + ","));
  const std::string list = s.events().of(4).back();
  EXPECT_EQ(py_json(list, "[(r['name'], r['kind'], r['file'], r['artist'], r['title'], r['len'], r['ftype']) "
                          "for r in d]"),
            "[('Ann', 'song', '/music/Pop/Song.mp3', 'Artist', 'Title', 181, 2)]");
  EXPECT_TRUE(eventually([&] { return open_list_empty(); }));
  const std::vector<testkit::Recorded> records = s.service().records();
  bool deleted = false;
  for (const auto& r : records)
    if (testkit::call_of(r) == "deleterequest" && r.field("rid") == std::to_string(id)) deleted = true;
  EXPECT_TRUE(deleted);
  expect_each_once({id});
  EXPECT_EQ(s.events().of(4).size(), 1u);
}

// Two guests' requests for each failure, one after the other.
void RequestRoad::deliver_through(const std::vector<Failure>& failures) {
  // Short time-outs: a stalled call gives up in under a second.
  s.service().point_transport(15);
  std::vector<int64_t> ids;
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    if (*f.match)
      s.service().fault(f.match, f.fault, f.times);
    else
      s.service().refuse_token(std::to_string(f.times));
    ids.push_back(guest_asks("Ann", "C:\\Karaoke\\Pop\\Song.mp3"));
    ids.push_back(guest_asks("Bob", "D:\\Rock\\Loud.mp3"));
    ASSERT_TRUE(eventually([&] { return open_list_empty() && stored().size() == ids.size(); }, 15s))
        << s.account().open_requests.size() << " open";
    expect_each_once(ids);
  }
  expect_events_only_for_new(ids.size());
  EXPECT_NE(s.state().find("\"signed_in\":true"), std::string::npos) << s.state();
}

TEST_F(RequestRoad, NothingLostOrDoubledWhenDeletionsFail) {
  deliver_through({
      {"answered 500", "deleterequest", {{"status", "500"}}, 2},
      {"connection closed", "deleterequest", {{"close", "1"}}, 1},
      {"stalled", "deleterequest", {{"stall", "3"}}, 1},
      {"answered nonsense", "deleterequest", {{"body", "<html>busy</html>"}}, 1},
      {"token refused once", "", {}, 1},
  });
}

TEST_F(RequestRoad, NothingLostOrDoubledWhenFetchesFail) {
  deliver_through({
      {"answered 500", "getrequests", {{"status", "500"}}, 1},
      {"connection closed", "getrequests", {{"close", "1"}}, 1},
      {"stalled", "getrequests", {{"stall", "3"}}, 1},
      {"cut off in its answer", "getrequests", {{"body", "DAYSLEFT:365\nREQUESTS:1|2\n1\t"}, {"partial", "20"}}, 1},
      {"answered nonsense", "getrequests", {{"body", "<html>busy</html>"}}, 1},
  });
}

TEST_F(RequestRoad, TokenRefusedForGoodWaitsForTheDjThenDeliversOnce) {
  s.service().refuse_token("always");
  const int64_t id = guest_asks("Ann", "C:\\Karaoke\\Pop\\Song.mp3");
  ASSERT_TRUE(eventually([&] { return s.state().find("\"problem\":\"signin_failed\"") != std::string::npos; }))
      << s.state();
  EXPECT_NE(s.state().find("\"signed_in\":false"), std::string::npos);
  s.service().refuse_token("0");
  ASSERT_EQ(take(ovc_login(testkit::kUser, testkit::kPassword, 0, 1)), "{\"ok\":true,\"message\":\"\"}");
  ASSERT_TRUE(eventually([&] { return open_list_empty() && stored().size() == 1; }));
  expect_each_once({id});
  expect_events_only_for_new(1);
}

TEST_F(RequestRoad, AcrossARestartNothingIsLostOrDoubled) {
  // Normal time-outs: shutdown must not wait the 30 s of the stalled deletion.
  s.service().point_transport(1000);
  s.service().fault("deleterequest", {{"stall", "60"}}, 1);
  const int64_t first = guest_asks("Ann", "C:\\Karaoke\\Pop\\Song.mp3");
  ASSERT_TRUE(eventually([&] {
    return stored().count(first) && count_of(s.service().records(), "deleterequest") >= 1;
  }));
  const auto begun = std::chrono::steady_clock::now();
  s.shutdown_engine();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
  ASSERT_EQ(s.account().open_requests.size(), 1u);

  // One more while the core is down.
  const int64_t second = guest_asks("Bob", "D:\\Rock\\Loud.mp3");
  ASSERT_TRUE(s.restart());
  // The stored session is picked up without a new sign-in.
  ASSERT_TRUE(eventually([&] { return open_list_empty() && stored().size() == 2; }));
  expect_each_once({first, second});
  std::this_thread::sleep_for(200ms);
  // The first was known: only the second raised the event.
  const std::vector<std::string> lists = s.events().of(4);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(py_json(lists[0], "[(r['id'], r['file']) for r in d]"),
            "[(" + std::to_string(first) + ", '/music/Pop/Song.mp3'), (" + std::to_string(second) +
                ", '/music/Rock/Loud.mp3')]");
  EXPECT_EQ(count_of(s.service().records(), "login"), 1u);
}

}  // namespace
