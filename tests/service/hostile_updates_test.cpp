// The update host turned hostile: a package that never ends must not fill the
// disk, nor one that goes on past the size the information file announced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "ovc.h"
#include "foundation/code_signature.h"
#include "foundation/sha256.h"
#include "support/engine_harness.h"
#include "support/engine_kit.h"
#include "support/standin.h"
#include "support/testkit.h"

using testkit::Standin;

TEST(HostileUpdateHost, APackageLongerThanAnnouncedIsCutOffAndDeleted) {
  if (!Standin::transport_hook()) GTEST_SKIP() << "needs a build with OVC_TEST_HOOKS";
  Standin standin;
  ASSERT_TRUE(standin.running());
  ovc::set_update_root_for_tests(testkit::slurp(testkit::fixture("pki", "root.pem")));
  const std::string package = testkit::slurp(testkit::fixture("pki", "package.tar.gz"));
  ASSERT_FALSE(package.empty());
  const std::string path = "/files/Ovalis-1.2.3.tar.gz";
  // The digest and size announced here are those of the genuine package, so in both cases only the
  // body sent later departs from the announcement.
  standin.serve(OVC_UPDATE_INFO_PATH,
                "version=1203\nurl=https://" OVC_UPDATE_HOST + path + "\nsha256=" + ovc::sha256_hex(package) +
                    "\nsize=" + std::to_string(package.size()) + "\n",
                {{"host", OVC_UPDATE_HOST}});
  // The first case gives the engine no length to go by, so it has to count what arrives; in the
  // second a single surplus byte must already be enough to refuse the package.
  struct Case {
    const char* name;
    testkit::FormFields fault;
  } cases[] = {
      {"endless, no length", {{"body", package}, {"endless", "1"}, {"repeat", "0123456789abcdef"}}},
      {"one byte more, with length", {{"body", package + "x"}, {"status", "200"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A count of 0 keeps the fault in force for as many requests as come, until the reset at the
    // end of the pass.
    standin.fault("path:" + path, c.fault, 0);
    testkit::RunningEngine engine;
    ASSERT_EQ(engine.start_result(), 1);
    ovc_update_config(1000);
    auto t0 = std::chrono::steady_clock::now();
    ovc_update_check();
    ASSERT_TRUE(engine.events().wait_for_text(8, "\"checking\":false", std::chrono::seconds(20)));
    // The endless body never finishes by itself, so a check that ends within 10 s was cut off by
    // the engine. The wait above allows 20 s, so a cut-off that is merely late fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    const std::string state = testkit::take(ovc_update_state());
    EXPECT_EQ(testkit::py_json(state, "(d['ready'], d['error'])"),
              "(False, \"The downloaded update didn't match (SHA-256), so it was deleted\")");
    struct stat st {};
    // stat has to fail: the partly written file must be gone, not just left unused.
    EXPECT_NE(::stat((engine.data_dir() + "/update/Ovalis-1.2.3.tar.gz.part").c_str(), &st), 0);
    engine.shutdown();
    standin.command("reset");
    standin.serve(OVC_UPDATE_INFO_PATH,
                  "version=1203\nurl=https://" OVC_UPDATE_HOST + path + "\nsha256=" + ovc::sha256_hex(package) +
                      "\nsize=" + std::to_string(package.size()) + "\n",
                  {{"host", OVC_UPDATE_HOST}});
  }
  ovc::set_update_root_for_tests("");
}
