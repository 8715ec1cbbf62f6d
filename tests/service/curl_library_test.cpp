// libcurl is loaded by name when the transport first needs it, not linked
// into the shared library.
#include "service/curl_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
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

// Every function of the table is found under its name.
TEST(CurlLibrary, TheProcessLibraryHasEveryFunction) {
  const CurlLibrary& l = curl_library();
  EXPECT_TRUE(l.loaded) << l.error << ": " << l.detail;
}

// The engine in a process of its own, where the library file is hidden (an
// empty file mounted over it in a private mount namespace): a sign-in fails
// as the network would, saying why.
TEST(CurlLibrary, WithoutTheLibraryASignInFailsSayingSo) {
  if (testkit::run("unshare -m true 2>/dev/null").status != 0)
    GTEST_SKIP() << "no private mount namespace here";
  // This test program links libcurl itself, which names the file.
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&curl_easy_init), &info), 0);
  const std::string file = std::filesystem::canonical(info.dli_fname).string();
  testkit::TempDir tmp;
  const std::string py =
      "import ctypes,sys\n"
      "lib=ctypes.CDLL(sys.argv[1])\n"
      "lib.ovc_login.restype=ctypes.c_void_p\n"
      "if lib.ovc_start(sys.argv[2].encode(),None,None)!=1: sys.exit(3)\n"
      "p=lib.ovc_login(b'dj',b'pw',0,0)\n"
      "sys.stdout.write(ctypes.cast(p,ctypes.c_char_p).value.decode())\n"
      "lib.ovc_free(ctypes.c_void_p(p))\n"
      "lib.ovc_shutdown()\n";
  std::string env;
#ifdef __SANITIZE_ADDRESS__
  // The sanitized library needs its runtimes loaded first in a program that
  // wasn't built with them.
  env = "LD_PRELOAD=\"$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)\" "
        "ASAN_OPTIONS=detect_leaks=0 ";
#endif
  auto r = testkit::run(env + "unshare -m sh -c 'mount --bind /dev/null \"$1\" || exit 77; shift; "
                              "exec /usr/bin/python3 -c \"$@\"' sh " +
                        testkit::shell_quote(file) + " " + testkit::shell_quote(py) + " " +
                        testkit::shell_quote(OVC_LIBOVC_PATH) + " " +
                        testkit::shell_quote(tmp.file("data")));
  if (r.status == 77) GTEST_SKIP() << "can't mount over " << file;
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, R"({"ok":false,"message":"libcurl.so.4 could not be loaded"})");
}
