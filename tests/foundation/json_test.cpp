/*
 * Fixes the exact text written by JsonObject and JsonArray. A builder either fills its own buffer,
 * handed over by take(), or appends to a string it was given and ends with close().
 */
#include "foundation/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(JsonObject, WritesKeysInOrderWithoutWhiteSpace) {
  // Covers both 64-bit limits. The smallest value is written as a subtraction because
  // 9223372036854775808 doesn't fit a signed literal.
  const std::string j = ovc::JsonObject()
                            .num("a", -1)
                            .num("b", std::uint64_t(18446744073709551615ull))
                            .num("c", std::int64_t(-9223372036854775807ll - 1))
                            .flag("d", true)
                            .flag("e", false)
                            .text("f", "say \"hi\"\n")
                            .raw("g", "null")
                            .take();
  EXPECT_EQ(j, R"({"a":-1,"b":18446744073709551615,"c":-9223372036854775808,"d":true,"e":false,)"
               R"("f":"say \"hi\"\n","g":null})");
  EXPECT_EQ(ovc::JsonObject().take(), "{}");
}

TEST(JsonArray, BuildsListsOfObjectsInOneBuffer) {
  ovc::JsonArray list;
  EXPECT_EQ(ovc::JsonArray().take(), "[]");
  // Each object writes into the list's own buffer, so it is closed before the next element starts.
  for (int i = 0; i < 3; ++i) ovc::JsonObject(list.element()).num("id", i).close();
  list.text("x").raw("[]");
  EXPECT_EQ(list.take(), R"([{"id":0},{"id":1},{"id":2},"x",[]])");

  // Appending after what the buffer holds already, closed once.
  std::string out = "pre:";
  ovc::JsonObject o(out);
  o.text("k", "v");
  o.close();
  o.close();
  EXPECT_EQ(out, R"(pre:{"k":"v"})");
}
