/*
 * Tests ParsePort, which yields a port only for text made wholly of decimal digits whose value
 * lies from 1 to 65535, leading zeros allowed, and yields 0 only when PortZero::Allowed is passed.
 */
#include "base/port_text.h"

#include <gtest/gtest.h>

namespace linnet {
namespace {

TEST(PortText, OnlyWholePortNumbersAreTaken) {
  struct Case {
    const char* text;
    std::optional<uint16_t> expected;
  } cases[] = {{"6969", 6969},
               {"1", 1},
               {"65535", 65535},
               {"0", std::nullopt},
               {"65536", std::nullopt},
               {"", std::nullopt},
               {"-5", std::nullopt},
               {"12ab", std::nullopt},
               {" 70", std::nullopt},
               {"+70", std::nullopt},
               {"99999999999", std::nullopt},
               {"00080", 80}};
  // Sign, white space, trailing letters and an overflowing value each give no port rather than a
  // clipped or partial one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePort(c.text), c.expected);
  }
}

TEST(PortText, ZeroOnlyWhereAnyFreePortIsMeant) {
  EXPECT_EQ(ParsePort("0"), std::nullopt);
  EXPECT_EQ(ParsePort("0", PortZero::Allowed), std::optional<uint16_t>(0));
  EXPECT_EQ(ParsePort("65536", PortZero::Allowed), std::nullopt);
}

}  // namespace
}  // namespace linnet
