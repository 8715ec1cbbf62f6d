// libcurl is loaded by name when the transport first needs it, not linked
// into the shared library.
#include "service/curl_library.h"

#include <gtest/gtest.h>

#include <string>

#include "support/testkit.h"

using namespace ovc;

TEST(CurlLibrary, TheSharedLibraryDoesNotNeedLibcurl) {
  auto r = testkit::run("readelf -d " + testkit::shell_quote(OVC_LIBOVC_PATH));
  ASSERT_EQ(r.status, 0);
  ASSERT_NE(r.out.find("(NEEDED)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("libcurl"), std::string::npos) << r.out;
}

TEST(CurlLibrary, AMissingLibraryOrFunctionLeavesNothingToCall) {
  struct Case {
    const char* library;
    const char* detail;
  };
  const Case cases[] = {
      {"libovc-not-a-library.so.0", "cannot open"},
      // There, but not libcurl.
      {"libz.so.1", "curl_global_init is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    const CurlLibrary l = open_curl_library(c.library);
    EXPECT_FALSE(l.loaded);
    EXPECT_EQ(l.error, std::string(c.library) + " could not be loaded");
    EXPECT_NE(l.detail.find(c.detail), std::string::npos) << l.detail;
    EXPECT_EQ(l.global_init, nullptr);
    EXPECT_EQ(l.easy_setopt, nullptr);
    EXPECT_EQ(l.free, nullptr);
  }
}

// Every function of the table is found under its name; the first transfer
// waits for a load begun in the background.
TEST(CurlLibrary, TheProcessLibraryHasEveryFunction) {
  curl_library_preload();
  const CurlLibrary& l = curl_library();
  EXPECT_TRUE(l.loaded) << l.error << ": " << l.detail;
}
