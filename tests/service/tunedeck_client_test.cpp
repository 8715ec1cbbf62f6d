// Every call of the protocol client against the stand-in service over TLS:
// what goes out, field by field, and how each answer is read.
#include "service/tunedeck_client.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "support/standin.h"
#include "support/testkit.h"

using namespace ovc;
using testkit::FormFields;
using testkit::Recorded;
using testkit::Standin;

namespace {

// The address a sign-in should return for the account whose service name is "mydj".
const std::string kBase = Standin::base_of("mydj");

class ClientTest : public testkit::StandinSuite {
 protected:
  // A client signed in as "dj".
  TunedeckClient signed_in() {
    TunedeckClient c(false);
    LoginResult r = c.login("dj", "pw", "machine-1");
    // This has to be EXPECT and not ASSERT, because ASSERT returns without a value and won't
    // compile in a function that returns a client. A failed sign-in is reported here and the test
    // carries on.
    EXPECT_EQ(r.code, 0) << r.message;
    // Drops the sign-in's own record, so tests can count records from zero and last() can't return
    // the sign-in by mistake.
    standin->clear_records();
    return c;
  }

  Recorded last() {
    auto recs = standin->records();
    return recs.empty() ? Recorded{} : recs.back();
  }
};

// Runs the same sign-in against both hosts. Afterwards the token has to be in three places that
// must agree: the result, the session, and the transport that sends it with later calls.
TEST_F(ClientTest, SignInPostsItsFiveFieldsToTheChosenServer) {
  for (bool dev : {false, true}) {
    standin->clear_records();
    TunedeckClient c(dev);
    // A token from an earlier session must not go out with a sign-in. The missing Authorization
    // header below proves that login drops it before sending.
    c.http.token = "left over";
    EXPECT_EQ(c.login_url(), std::string("https://") + (dev ? OVC_TEST_HOST : OVC_PRODUCTION_HOST) + "/api/pc/login");
    LoginResult r = c.login("dj", "pw", "machine-1");
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(r.http_status, 200);
    EXPECT_EQ(r.token.size(), 64u);
    EXPECT_EQ(r.base, kBase);
    EXPECT_EQ(r.name, "mydj");
    EXPECT_EQ(c.session.token, r.token);
    EXPECT_EQ(c.session.base, r.base);
    EXPECT_EQ(c.http.token, r.token);
    EXPECT_EQ(standin->state("dj").token, r.token);

    Recorded rec = last();
    EXPECT_EQ(rec.method, "POST");
    EXPECT_EQ(rec.host, dev ? OVC_TEST_HOST : OVC_PRODUCTION_HOST);
    EXPECT_EQ(rec.path, "/api/pc/login");
    // FormFields is an ordered list of pairs, so this checks the order of the fields as well as
    // their values.
    EXPECT_EQ(rec.fields, (FormFields{{"username", "dj"}, {"password", "pw"}, {"pcid", "machine-1"},
                                      {"ver", "2336"}, {"app", "MAC"}}));
    EXPECT_FALSE(rec.has_header("Authorization"));
    EXPECT_EQ(rec.header("User-Agent"), "Ovl/0.1");
  }
}

TEST_F(ClientTest, SignInRefusals) {
  TunedeckClient c(false);
  LoginResult r = c.login("dj", "wrong", "m");
  EXPECT_EQ(r.code, 5);  // a 401 at sign-in is a wrong password, not a refused token
  EXPECT_EQ(r.http_status, 401);
  EXPECT_EQ(r.message, "Wrong user name or password");

  // The status picks the code: 426 gives 4, 409 gives 3 and other failures such as 503 give 5. The
  // message is the text after "msg=" in the body. With an empty body it falls back to the status,
  // as in "HTTP 409".
  struct Case {
    const char* status;
    const char* body;
    int32_t code;
    const char* message;
  } cases[] = {
      {"426", "msg=Please update\n", 4, "Please update"},
      {"409", "", 3, "HTTP 409"},
      {"503", "", 5, "HTTP 503"},
  };
  for (const Case& k : cases) {
    standin->fault("login", {{"status", k.status}, {"body", k.body}});
    r = c.login("dj", "pw", "m");
    EXPECT_EQ(r.code, k.code) << k.status;
    EXPECT_EQ(r.message, k.message) << k.status;
  }
}

TEST_F(ClientTest, SignInAnswersOfTheWrongFormAreUnreadable) {
  const std::string t64(64, 'a');
  struct Case {
    std::string body;
    int32_t code;
    std::string name;
  } cases[] = {
      {"token=" + t64 + "\nbase=https://a.b.c\n", 0, "a"},
      {"token=" + t64 + "\r\nbase=https://nopoint\r\n", 0, "nopoint"},
      {"base=https://x.y\ntoken=" + t64, 0, "x"},
      {"token=" + std::string(63, 'a') + "\nbase=https://a.b\n", 7, ""},
      {"token=" + std::string(65, 'a') + "\nbase=https://a.b\n", 7, ""},
      {"token=" + t64 + "\nbase=http://a.b\n", 7, ""},
      {"token=" + t64 + "\nbase=https://\n", 7, ""},
      {"token=" + t64 + "\nbase=https:///page\n", 7, ""},
      {"token=" + t64 + "\n", 7, ""},
      {"", 7, ""},
  };
  for (const Case& k : cases) {
    TunedeckClient c(false);
    // Each case starts with a session already in use, to show what a failed sign-in does to it.
    Session before{"old-token", "https://old.tunedeck.test", "old"};
    c.use_session(before);
    standin->fault("login", {{"status", "200"}, {"body", k.body}});
    LoginResult r = c.login("dj", "pw", "m");
    EXPECT_EQ(r.code, k.code) << k.body;
    if (k.code == 0) {
      EXPECT_EQ(r.name, k.name) << k.body;
      EXPECT_EQ(c.session.name, k.name);
    } else {
      EXPECT_EQ(r.message, "unexpected sign-in answer");
      // A failed sign-in leaves the stored session alone but has already emptied the transport's
      // token. The two differ from here on, so code that goes on after a failure can't assume they
      // match.
      EXPECT_EQ(c.session.token, "old-token");
      EXPECT_EQ(c.session.base, before.base);
      EXPECT_EQ(c.http.token, "");
    }
  }
}

// The flag has three values: 0 for no requests, 1 for waiting requests and 2 for an answer that
// can't be used. These are not the result codes of the other calls, where 2 means a refused token.
TEST_F(ClientTest, ThePollFlagCountsItsRequests) {
  TunedeckClient c = signed_in();
  EXPECT_EQ(c.poll_flag(), 0);
  standin->add_request("dj", {{"guest_id", "g1"}, {"name", "Ann"}, {"message", "hi"}});
  EXPECT_EQ(c.poll_flag(), 1);
  auto recs = standin->records();
  // Two records for two polls: neither the sign-in nor add_request shows up among them. The t
  // parameter is the running poll count, which makes each address different.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].method, "GET");
  EXPECT_EQ(recs[0].host, "mydj.tunedeck.test");
  EXPECT_EQ(recs[0].path, "/ovc/mydj.txt?t=1");
  EXPECT_EQ(recs[1].path, "/ovc/mydj.txt?t=2");
  EXPECT_EQ(recs[1].header("Cache-Control"), "no-cache");
  EXPECT_EQ(recs[1].header("Authorization"), "Bearer " + c.session.token);

  // The body is judged by its start, so "OKAY" reads as OK and "NOPE" as NO. The status comes
  // first: a 500 with "OK" is still 2. A 404 means no requests and gives 0, while an empty 200
  // gives 2.
  struct Case {
    const char* status;
    const char* body;
    int32_t flag;
  } cases[] = {
      {"200", "OKAY", 1}, {"200", "NOPE", 0}, {"404", "", 0}, {"200", "", 2},
      {"200", "maybe", 2}, {"500", "OK", 2}, {"401", "", 2},
  };
  for (const Case& k : cases) {
    standin->fault("flag", {{"status", k.status}, {"body", k.body}});
    EXPECT_EQ(c.poll_flag(), k.flag) << k.status << " " << k.body;
  }
  // The retry has to meet the closed connection too, otherwise the poll would get an ordinary
  // answer and not 2.
  standin->fault("flag", {{"close", "1"}}, 0);  // libcurl retries a dead reused connection once
  EXPECT_EQ(c.poll_flag(), 2);
  // Two plain polls, seven cases and one closed connection make ten. A retry inside libcurl
  // doesn't count as a poll.
  EXPECT_EQ(c.poll_count, 10u);

  // Without a session there is no address to ask, so the poll returns 2 at once, sends nothing and
  // leaves the count at zero.
  TunedeckClient none(false);
  standin->clear_records();
  EXPECT_EQ(none.poll_flag(), 2);
  EXPECT_EQ(none.poll_count, 0u);
  EXPECT_TRUE(standin->records().empty());
}

TEST_F(ClientTest, EveryActionSendsItsFieldsBetweenActionAndNpKp) {
  TunedeckClient c = signed_in();
  // Added before the table is built because the deleterequest case needs a real id. That case
  // removes it again, which the open_requests check at the end relies on.
  int64_t id = standin->add_request("dj", {{"guest_id", "g1"}});
  struct Case {
    // get_requests returns a RequestList, which converts to ApiResult here, so the loop checks
    // only what all the calls have in common. Nothing is sent until the loop runs the lambda.
    std::function<ApiResult()> call;
    FormFields fields;
  } cases[] = {
      {[&] { return c.get_requests(); }, {{"action", "getrequests"}}},
      {[&] { return c.set_status(3); }, {{"action", "setstatus"}, {"status", "3"}}},
      {[&] { return c.delete_request(id); }, {{"action", "deleterequest"}, {"rid", std::to_string(id)}}},
      {[&] { return c.reply("g1", "Coming up & soon"); },
       {{"action", "reply"}, {"uid", "g1"}, {"msg", "Coming up & soon"}}},
      {[&] { return c.set_singers("Ann|Song|7|180||Bob|Other||0"); },
       {{"action", "singerlist"}, {"singers", "Ann|Song|7|180||Bob|Other||0"}}},
      {[&] { return c.reset_karaoke(); }, {{"action", "resetkupdate"}}},
  };
  for (const Case& k : cases) {
    // With the records emptied first, last() can only return a request made by this call.
    standin->clear_records();
    ApiResult r = k.call();
    EXPECT_EQ(r.code, 0) << k.fields[0].second << ": " << r.message;
    Recorded rec = last();
    FormFields expected = k.fields;
    // The client adds these two after the action's own fields, in this order, on every action in
    // the table.
    expected.emplace_back("np", "");
    expected.emplace_back("kp", "0");
    EXPECT_EQ(rec.method, "POST");
    EXPECT_EQ(rec.host, "mydj.tunedeck.test");
    EXPECT_EQ(rec.path, "/rudezovave");
    EXPECT_EQ(rec.fields, expected);
    EXPECT_EQ(rec.header("Authorization"), "Bearer " + c.session.token);
    EXPECT_EQ(rec.header("User-Agent"), "Ovl/0.1");
  }
  // The calls must also have had their effect on the account: the status is stored, the request is
  // gone, and the reply kept its "&", so form encoding survived the round trip.
  testkit::AccountState s = standin->state("dj");
  EXPECT_EQ(s.status, 3);
  EXPECT_TRUE(s.open_requests.empty());
  ASSERT_EQ(s.replies.size(), 1u);
  EXPECT_EQ(s.replies[0].second, "Coming up & soon");
  ASSERT_EQ(s.singer_texts.size(), 1u);
  EXPECT_EQ(s.resets, 1);
}

TEST_F(ClientTest, TheStandInReadsTheSingerListByPosition) {
  TunedeckClient c = signed_in();
  // Splitting at "||" would be wrong, because an empty field also leaves two bars side by side.
  // Split at single bars, each singer takes four pieces followed by one empty piece. Bob's start
  // at piece 5: "Bob", "Song B", "", "0". Cy's start at piece 10.
  ASSERT_EQ(c.set_singers("Ann|Song A|7|180||Bob|Song B||0||Cy||12|5").code, 0);
  auto s = standin->state("dj");
  ASSERT_EQ(s.singers.size(), 3u);
  EXPECT_EQ(s.singers[1], (std::array<std::string, 4>{"Bob", "Song B", "", "0"}));
  EXPECT_EQ(s.singers[2], (std::array<std::string, 4>{"Cy", "", "12", "5"}));
  // A single space is how the list gets emptied. The service accepts it and no singers remain.
  ASSERT_EQ(c.set_singers(" ").code, 0);
  EXPECT_TRUE(standin->state("dj").singers.empty());
}

// A request line has eleven tab-separated columns: id, time, guest id, guest address, search type,
// terms, file, selfie, name, key and message. The message is last, so a tab inside it belongs to
// the text and doesn't start a new column.
TEST_F(ClientTest, RequestsAreReadColumnByColumn) {
  TunedeckClient c = signed_in();
  int64_t a = standin->add_request("dj", {{"time", "1700000000"}, {"guest_id", "g1"}, {"guest_ip", "10.1.2.3"},
                                          {"search_type", "2"}, {"terms", "Tänk"}, {"file", "f.mp3"},
                                          {"selfie", "Pop\\Abba - Waterloo.mp3"}, {"name", "Ann B"},
                                          {"key", "-1"}, {"message", "Please\tplay"}});
  // This line has all eleven columns, but its id is 0, so the client has to skip it.
  standin->command("add_raw_line", {{"user", "dj"}, {"line", "0\t1\tg\t\t0\t\t\t\t\t0\t"}});
  // Here the id is usable but the message column is missing: nine tabs make only ten columns. It
  // is skipped as well, and so is the line without tabs after it.
  standin->command("add_raw_line", {{"user", "dj"}, {"line", "9\t1\tg\t\t0\t\t\t\t\t0"}});
  standin->command("add_raw_line", {{"user", "dj"}, {"line", "garbage"}});
  int64_t b = standin->add_request("dj", {{"guest_id", "g2"}, {"selfie", "https://pics.tunedeck.test/x.webp"}});
  RequestList list = c.get_requests();
  ASSERT_EQ(list.code, 0) << list.message;
  EXPECT_EQ(list.request_status, 2);
  // ASSERT stops the test before the indexing below could run past the end. Only the two real
  // requests are left, in the order they were added.
  ASSERT_EQ(list.requests.size(), 2u);
  const GuestRequest& g = list.requests[0];
  EXPECT_EQ(g.id, a);
  EXPECT_EQ(g.time, 1700000000);
  EXPECT_EQ(g.guest_id, "g1");
  EXPECT_EQ(g.guest_ip, "10.1.2.3");
  EXPECT_EQ(g.search_type, 2);
  EXPECT_EQ(g.search_terms, "Tänk");
  EXPECT_EQ(g.file, "f.mp3");
  EXPECT_EQ(g.selfie, "Pop\\Abba - Waterloo.mp3");
  EXPECT_EQ(g.name, "Ann B");
  EXPECT_EQ(g.key, -1);
  EXPECT_EQ(g.message, "Please\tplay");
  EXPECT_EQ(list.requests[1].id, b);
  EXPECT_EQ(list.requests[1].selfie, "https://pics.tunedeck.test/x.webp");
}

// These answers all arrive with status 200, so the body alone decides the code. An ERROR start
// gives 6, and a body without the expected lines gives 7.
TEST_F(ClientTest, ActionAnswersOfEveryForm) {
  TunedeckClient c = signed_in();
  // 301 characters, to show that the text of an unreadable answer is cut to its first 200.
  const std::string long_body = "X" + std::string(300, 'y');
  // An ERROR message joins the first two lines with a space, drops CR and ignores later lines.
  // "ERROR: trailing\n" therefore ends in a space, because its second line is empty. DAYSLEFT must
  // open the body: a leading newline makes the answer unreadable.
  struct Case {
    const char* match;
    std::string body;
    int32_t code;
    std::string message;
  } cases[] = {
      {"setstatus", "ERROR: not allowed\nyour plan has ended\n", 6, "ERROR: not allowed your plan has ended"},
      {"setstatus", "ERROR: alone", 6, "ERROR: alone"},
      {"setstatus", "ERROR: trailing\n", 6, "ERROR: trailing "},
      {"setstatus", "ERROR: crlf\r\n\r\n", 6, "ERROR: crlf "},
      {"setstatus", "ERROR:\nsecond\r\nthird\n", 6, "ERROR: second"},
      {"setstatus", "\nDAYSLEFT:3\n", 7, "\nDAYSLEFT:3\n"},
      {"setstatus", long_body, 7, long_body.substr(0, 200)},
      {"setstatus", "DAYSLEFT:", 0, ""},
      {"getrequests", "DAYSLEFT:30\n", 7, "no REQUESTS line"},
      {"getrequests", "DAYSLEFT:30\nREQUESTS:0", 0, ""},
      {"getrequests", "DAYSLEFT:30\nREQUESTS:0|3\n", 0, ""},
  };
  for (const Case& k : cases) {
    standin->fault(k.match, {{"status", "200"}, {"body", k.body}});
    ApiResult r = std::string(k.match) == "getrequests" ? c.get_requests() : c.set_status(1);
    EXPECT_EQ(r.code, k.code) << k.body;
    EXPECT_EQ(r.message, k.message) << k.body;
  }
  // The number after the bar is the request status. The count before it isn't held against the
  // rows that follow: it says 4, no rows come, and the call still succeeds with an empty list.
  standin->fault("getrequests", {{"status", "200"}, {"body", "DAYSLEFT:30\nREQUESTS:4|3\n"}});
  RequestList list = c.get_requests();
  EXPECT_EQ(list.request_status, 3);
  EXPECT_TRUE(list.requests.empty());
  // Without a bar there is no status to read, and it comes back as 0.
  standin->fault("getrequests", {{"status", "200"}, {"body", "DAYSLEFT:30\nREQUESTS:4\n"}});
  EXPECT_EQ(c.get_requests().request_status, 0);
}

TEST_F(ClientTest, EveryAnswerCodeFromTheService) {
  TunedeckClient c = signed_in();

  // Refuses one call only, so the next call with the same token works. Outside sign-in a 401 gives
  // code 2, where login reports 5.
  standin->refuse_token("1");
  ApiResult r = c.set_status(2);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.http_status, 401);
  EXPECT_EQ(c.set_status(2).code, 0);

  standin->fault("setstatus", {{"status", "426"}, {"body", "msg=Update Ovalis\n"}});
  r = c.set_status(2);
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.message, "Update Ovalis");

  // The waiting time and the song list identifier are read from a refusal too, not only from a
  // successful answer.
  standin->fault("getrequests", {{"status", "429"}, {"retry_after", "60"}, {"songlist_id", "sl-x"}});
  RequestList l = c.get_requests();
  EXPECT_EQ(l.code, 5);
  EXPECT_EQ(l.message, "HTTP 429");
  EXPECT_EQ(l.retry_after, 60);
  EXPECT_EQ(l.songlist_id, "sl-x");

  standin->fault("reply", {{"status", "500"}, {"body", "msg=Database down\n"}});
  r = c.reply("g", "t");
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.message, "Database down");

  // No answer arrives at all, so the code is 1 and the status stays 0. The wording depends on how
  // the connection breaks, so the test asks only for some text.
  standin->fault("resetkupdate", {{"close", "1"}}, 0);
  r = c.reset_karaoke();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.http_status, 0);
  EXPECT_FALSE(r.message.empty());

  // One second of the client's time now lasts 20 ms, so its thirty-second limit runs out after
  // about 600 ms.
  standin->point_transport(20);
  standin->fault("setstatus", {{"stall", "10"}});
  r = c.set_status(1);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.message, "Timeout was reached");
  standin->point_transport(1000);

  // Signing in elsewhere hands the account to the other computer.
  TunedeckClient other(false);
  ASSERT_EQ(other.login("dj", "pw", "machine-2").code, 0);
  // The first client's token was replaced, not refused, so the code is 3 and not 2. A caller can
  // tell the two situations apart.
  r = c.set_status(1);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.message, "Your account is in use on another computer");
  EXPECT_EQ(other.set_status(1).code, 0);

  standin->refuse_token("always");
  EXPECT_EQ(other.get_requests().code, 2);
  EXPECT_EQ(other.may_upload().code, 2);
  standin->refuse_token("0");
}

// Unlike poll_flag, these calls do try the transport. With no base there is no protocol in the
// address, and the failure comes back as code 1 before anything reaches the network.
TEST_F(ClientTest, WithoutASessionCallsGoNowhere) {
  TunedeckClient c(false);
  ApiResult r = c.set_status(1);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.message, "Unsupported protocol");
  EXPECT_EQ(c.may_upload().code, 1);
  EXPECT_TRUE(standin->records().empty());
}

TEST_F(ClientTest, AskingToUpload) {
  TunedeckClient c = signed_in();
  ApiResult r = c.may_upload();
  EXPECT_EQ(r.code, 0) << r.message;
  Recorded rec = last();
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.path, "/dj/ruz9upload.php");
  EXPECT_EQ(rec.body, "");
  EXPECT_EQ(rec.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(rec.header("Authorization"), "Bearer " + c.session.token);

  // 504 characters in all. A refusal to upload keeps up to 400 of them, twice as many as an
  // unreadable action answer.
  const std::string refusal = "NO: " + std::string(500, 'z');
  standin->fault("may_upload", {{"status", "200"}, {"body", refusal}, {"retry_after", "100"}});
  r = c.may_upload();
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(r.message, refusal.substr(0, 400));
  EXPECT_EQ(r.retry_after, 100);

  // 3700 seconds is more than an hour and must come back whole, without a cap.
  standin->fault("may_upload", {{"status", "429"}, {"retry_after", "3700"}});
  r = c.may_upload();
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.retry_after, 3700);
}

// A package as the upload makes it: one member, vdjsonglist.db, holding songs.
std::string make_package(const testkit::TempDir& dir, int songs) {
  std::string db = dir.file("vdjsonglist.db");
  std::string zip = dir.file("vdjsonglist.zip");
  // The arguments are the database path, the zip path and the number of songs. The member name is
  // given to z.write explicitly, since by default the zip would store the path of the temporary
  // directory.
  std::string script =
      "import sqlite3, zipfile, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('CREATE TABLE songs (id INTEGER PRIMARY KEY, file TEXT)')\n"
      "db.executemany('INSERT INTO songs (file) VALUES (?)', [('s%d.mp3' % i,) for i in range(int(sys.argv[3]))])\n"
      "db.commit(); db.close()\n"
      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z: z.write(sys.argv[1], 'vdjsonglist.db')\n";
  testkit::write_file(dir.file("make.py"), script);
  auto r = testkit::run("/usr/bin/python3 " + testkit::shell_quote(dir.file("make.py")) + " " +
                        testkit::shell_quote(db) + " " + testkit::shell_quote(zip) + " " + std::to_string(songs));
  EXPECT_EQ(r.status, 0);
  return zip;
}

TEST_F(ClientTest, UploadingTheSongList) {
  testkit::TempDir dir;
  std::string zip = make_package(dir, 42);
  TunedeckClient c = signed_in();
  uint64_t sent_last = 0, total = 0;
  // The callback runs during the upload. Its last report must have sent equal to the total, or a
  // progress display would stop short of the end.
  ApiResult r = c.upload_songlist(zip, [&](uint64_t sent, uint64_t expected) {
    sent_last = sent;
    total = expected;
  });
  ASSERT_EQ(r.code, 0) << r.message;
  EXPECT_EQ(r.message, "SUCCESS: 42 songs\n");
  EXPECT_FALSE(r.songlist_id.empty());
  EXPECT_GT(total, 0u);
  EXPECT_EQ(sent_last, total);
  Recorded rec = last();
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.host, "mydj.tunedeck.test");
  EXPECT_EQ(rec.path, "/dj/ruz9upload.php");
  EXPECT_NE(rec.body.find("Content-Disposition: form-data; name=\"File1\"; filename=\"vdjsonglist.zip\"\r\n"),
            std::string::npos);
  EXPECT_EQ(rec.check, "ok");
  EXPECT_EQ(rec.header("Authorization"), "Bearer " + c.session.token);

  // Later fetches carry the identifier of the list the service now holds.
  RequestList list = c.get_requests();
  EXPECT_EQ(list.songlist_id, r.songlist_id);

  std::string bad = dir.file("bad.zip");
  testkit::write_file(bad, "not a zip at all");
  // An empty callback is allowed for callers that don't follow the progress.
  r = c.upload_songlist(bad, {});
  EXPECT_EQ(r.code, 6);
  // rfind from position 0 tests only the start of the message, since the rest may vary.
  EXPECT_EQ(r.message.rfind("ERROR: bad zip", 0), 0u) << r.message;

  standin->fault("upload", {{"status", "429"}, {"retry_after", "30"}});
  r = c.upload_songlist(zip, {});
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.retry_after, 30);
}

TEST_F(ClientTest, CallsGiveUpAfterThirtySecondsAndTheUploadAfterTenMinutes) {
  testkit::TempDir dir;
  std::string zip = make_package(dir, 1);
  TunedeckClient c = signed_in();
  standin->point_transport(2);  // a second lasts 2 ms: 30 s are 60 ms, 600 s are 1.2 s
  using Clock = std::chrono::steady_clock;
  // The lower bounds sit just under the scaled limits of 60 ms and 1.2 s, and the upper ones leave
  // room for a busy machine. The 0.6 s bound is still below the upload's limit, so an ordinary
  // call that used the long limit would fail. The flag's 2 is turned into 1 so that one comparison
  // serves all cases.
  struct Case {
    const char* match;
    std::function<int32_t()> call;
    double at_least, below;
  } cases[] = {
      {"login", [&] { return TunedeckClient(false).login("dj", "pw", "m").code; }, 0.05, 0.6},
      {"flag", [&] { return c.poll_flag() == 2 ? 1 : 0; }, 0.05, 0.6},
      {"getrequests", [&] { return c.get_requests().code; }, 0.05, 0.6},
      {"may_upload", [&] { return c.may_upload().code; }, 0.05, 0.6},
      {"upload", [&] { return c.upload_songlist(zip, {}).code; }, 1.1, 4.0},
  };
  for (const Case& k : cases) {
    standin->fault(k.match, {{"stall", "8"}});
    auto t0 = Clock::now();
    EXPECT_EQ(k.call(), 1) << k.match;
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_GE(took, k.at_least) << k.match;
    EXPECT_LT(took, k.below) << k.match;
    // The reset ends the stall, after which the account has to be added again. The sign-in runs at
    // normal speed, because at 2 ms a second it would have only 60 ms. The lambdas hold c by
    // reference, so they use the new session.
    standin->command("reset");
    standin->add_account("dj", "pw", "mydj");
    standin->point_transport(1000);
    c = signed_in();
    standin->point_transport(2);
  }
}

}  // namespace
