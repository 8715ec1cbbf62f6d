// The stand-in service checked from outside: curl as a second client, the
// core's own song database as an upload, and the update host's files.
#include "support/standin.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "library/songdb.h"
#include "service/http.h"
#include "service/tunedeck_client.h"
#include "support/testkit.h"

using namespace ovc;
using testkit::Standin;

namespace {

const std::string kBase = Standin::base_of("mydj");

class StandinTest : public testkit::StandinSuite {
 protected:
  // curl with the test CA and every host mapped to the stand-in.
  testkit::CommandResult curl(const std::string& args) {
    return testkit::run("curl -sS --noproxy '*' --cacert " +
                        testkit::shell_quote(testkit::fixture("tls", "test-ca.pem")) + " --connect-to ::127.0.0.1:" +
                        std::to_string(standin->port()) + " " + args + " 2>&1");
  }
};

// A package holding a song database made by the core itself.
std::string core_package(const testkit::TempDir& dir, std::string* hash) {
  std::string db_path = dir.file("vdjsonglist.db");
  sqlite3* db = songdb_open(db_path, nullptr);
  EXPECT_NE(db, nullptr);
  if (!db) return "";
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
  if (hash) *hash = songdb_schema_hash(db);
  sqlite3_close(db);
  std::string zip = dir.file("vdjsonglist.zip");
  auto r = testkit::run("cd " + testkit::shell_quote(dir.path()) + " && zip -q -9 vdjsonglist.zip vdjsonglist.db");
  EXPECT_EQ(r.status, 0);
  return zip;
}

TEST_F(StandinTest, CurlSpeaksTheProtocolWithIt) {
  auto login = curl("https://tunedeck.test/api/pc/login -d username=dj -d password=pw -d pcid=c -d ver=2336 -d app=MAC");
  ASSERT_EQ(login.status, 0) << login.out;
  std::string token = wire::field(login.out, "token");
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(wire::field(login.out, "base"), kBase);

  standin->add_request("dj", {{"guest_id", "g7"}, {"name", "Jo"}, {"message", "hello"}});
  auto flag = curl(kBase + "/ovc/mydj.txt?t=1");
  EXPECT_EQ(flag.out, "OK");

  std::string auth = " -H " + testkit::shell_quote("Authorization: Bearer " + token);
  auto list = curl(kBase + "/rudezovave" + auth + " -d action=getrequests -d np= -d kp=0");
  auto lines = wire::lines_of(list.out);
  ASSERT_GE(lines.size(), 3u) << list.out;
  EXPECT_EQ(lines[0], "DAYSLEFT:365");
  EXPECT_EQ(lines[1], "REQUESTS:1|2");
  GuestRequest g;
  ASSERT_TRUE(wire::parse_request_line(lines[2], g)) << lines[2];
  EXPECT_EQ(g.guest_id, "g7");
  EXPECT_EQ(g.name, "Jo");
  EXPECT_EQ(g.message, "hello");

  auto refused = curl(kBase + "/rudezovave -H 'Authorization: Bearer nope' -d action=getrequests -d np= -d kp=0 -w '%{http_code}'");
  EXPECT_NE(refused.out.find("401"), std::string::npos) << refused.out;

  testkit::TempDir dir;
  std::string zip = core_package(dir, nullptr);
  auto up = curl(kBase + "/dj/ruz9upload.php" + auth + " -F " + testkit::shell_quote("File1=@" + zip + ";type=application/zip") +
                 " -D -");
  EXPECT_NE(up.out.find("SUCCESS: "), std::string::npos) << up.out;
  EXPECT_NE(up.out.find("X-Songlist-Id: sl-"), std::string::npos) << up.out;
}

TEST_F(StandinTest, UploadsOfTheCoresDatabaseAreCheckedAgainstTheSchemaHash) {
  testkit::TempDir dir;
  std::string hash;
  std::string zip = core_package(dir, &hash);
  ASSERT_EQ(hash.size(), 64u);
  TunedeckClient c(false);
  ASSERT_EQ(c.login("dj", "pw", "m").code, 0);

  standin->command("schema_hash", {{"value", hash}});
  ApiResult r = c.upload_songlist(zip, {});
  EXPECT_EQ(r.code, 0) << r.message;

  standin->command("schema_hash", {{"value", std::string(64, '0')}});
  r = c.upload_songlist(zip, {});
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(r.message, "ERROR: schema " + hash + "\n");
  EXPECT_EQ(standin->state("dj").uploads, (std::vector<std::string>{"ok", "schema " + hash}));

  // Two members, or the wrong name, are refused too.
  testkit::run("cd " + testkit::shell_quote(dir.path()) + " && cp vdjsonglist.db other.db && zip -q two.zip vdjsonglist.db other.db");
  standin->command("schema_hash", {{"value", hash}});
  r = c.upload_songlist(dir.file("two.zip"), {});
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(r.message, "ERROR: members vdjsonglist.db,other.db\n");
}

TEST_F(StandinTest, TheUpdateHostServesItsFilesByHostAndPath) {
  testkit::TempDir dir;
  std::string pkg = dir.file("Ovalis-1.2.3.tar.gz");
  testkit::write_file(pkg, std::string(70000, 'p'));
  const std::string host = OVC_UPDATE_HOST;
  standin->serve(OVC_UPDATE_INFO_PATH, "version=1.2.3\n", {{"host", host}});
  standin->serve_file("/files/Ovalis-1.2.3.tar.gz", pkg, {{"host", host}, {"no_length", "1"}});
  standin->serve("/files/Ovalis-1.2.3.tar.gz.p7s", "sig", {{"host", host}});

  Http http;
  HttpResult r = http.get("https://" + host + OVC_UPDATE_INFO_PATH, true);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "version=1.2.3\n");
  EXPECT_EQ(http.get(kBase + OVC_UPDATE_INFO_PATH, true).status, 404);  // another host

  std::string got;
  uint64_t expected = 1;
  r = http.download("https://" + host + "/files/Ovalis-1.2.3.tar.gz",
                    [&](const char* b, size_t n) {
                      got.append(b, n);
                      return true;
                    },
                    [&](uint64_t, uint64_t e) { expected = e; });
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(got.size(), 70000u);
  EXPECT_EQ(expected, 0u);  // sent without Content-Length
  EXPECT_EQ(http.get("https://" + host + "/files/Ovalis-1.2.3.tar.gz.p7s", true).body, "sig");
  EXPECT_EQ(http.get("https://" + host + "/files/Ovalis-9.tar.gz", true).status, 404);

  auto viacurl = curl("https://" + host + OVC_UPDATE_INFO_PATH);
  EXPECT_EQ(viacurl.out, "version=1.2.3\n");
}

}  // namespace
