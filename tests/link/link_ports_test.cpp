#include <gtest/gtest.h>

#include <cstdlib>

#include "link/link_ports.h"

namespace linnet {
namespace {

TEST(LinkPorts, DefaultsAreTheSystemPorts) {
  const LinkPorts ports;
  EXPECT_EQ(ports.tftp, 69);
  EXPECT_EQ(ports.event, 50794);
}

TEST(LinkPorts, OnlyWholePortNumbersReplaceTheDefault) {
  struct Case {
    const char* text;
    uint16_t expected;
  } cases[] = {{"6969", 6969}, {"1", 1},   {"65535", 65535}, {"0", 69},   {"65536", 69},
               {"", 69},       {"-5", 69}, {"12ab", 69},     {" 70", 69}, {"99999999999", 69},
               {nullptr, 69}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(absent)");
    EXPECT_EQ(LinkPorts::parsePort(c.text, 69), c.expected);
  }
}

TEST(LinkPorts, FromEnvironment) {
  setenv("LINNET_TFTP_PORT", "16969", 1);
  setenv("LINNET_EVENT_PORT", "nonsense", 1);
  LinkPorts ports = LinkPorts::fromEnvironment();
  EXPECT_EQ(ports.tftp, 16969);
  EXPECT_EQ(ports.event, 50794);

  unsetenv("LINNET_TFTP_PORT");
  setenv("LINNET_EVENT_PORT", "50795", 1);
  ports = LinkPorts::fromEnvironment();
  EXPECT_EQ(ports.tftp, 69);
  EXPECT_EQ(ports.event, 50795);
  unsetenv("LINNET_EVENT_PORT");
}

}  // namespace
}  // namespace linnet
