// The shared library exports the C API and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <sstream>

#include "support/testkit.h"

TEST(Exports, OnlyTheCApiIsExported) {
  auto r = testkit::run("nm -D --defined-only " + testkit::shell_quote(OVC_LIBOVC_PATH));
  ASSERT_EQ(r.status, 0);
  std::istringstream in(r.out);
  std::string line;
  std::set<std::string> ovc, other;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string addr, type, name;
    if (!(words >> addr >> type >> name)) continue;
    if (type != "T" && type != "D" && type != "B" && type != "W" && type != "V") continue;
    if (name.rfind("ovc_", 0) == 0) ovc.insert(name);
    else other.insert(name);
  }
  EXPECT_EQ(ovc.size(), 41u);
  for (const auto& n : other) {
    // Sanitizer runtimes and the C++ runtime may add weak symbols of their own.
    EXPECT_TRUE(n.rfind("_Z", 0) != 0 || n.find("ovc") == std::string::npos) << n;
  }
}

// Nothing but the C API: no C++ symbol of the core, its templates or the
// libraries it links leaks out, whatever its name.
TEST(Exports, NothingElseIsExported) {
  auto r = testkit::run("nm -D --defined-only " + testkit::shell_quote(OVC_LIBOVC_PATH));
  ASSERT_EQ(r.status, 0);
  std::istringstream in(r.out);
  std::string line;
  std::vector<std::string> other;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string addr, type, name;
    if (!(words >> addr >> type >> name)) continue;
    if (name.rfind("ovc_", 0) != 0) other.push_back(type + " " + name);
  }
  EXPECT_TRUE(other.empty()) << other.size() << " others, first " << other.front();
}
