/*
 * Checks that LinkPorts defaults to the system's TFTP and event ports, and that FromEnvironment
 * takes a numeric variable's value but keeps the default when a variable is absent or not a
 * number.
 */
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

TEST(LinkPorts, FromEnvironment) {
  setenv("LINNET_TFTP_PORT", "16969", 1);
  setenv("LINNET_EVENT_PORT", "nonsense", 1);
  LinkPorts ports = LinkPorts::FromEnvironment();
  EXPECT_EQ(ports.tftp, 16969);
  EXPECT_EQ(ports.event, 50794);

  unsetenv("LINNET_TFTP_PORT");  // absent: the default
  setenv("LINNET_EVENT_PORT", "50795", 1);
  ports = LinkPorts::FromEnvironment();
  EXPECT_EQ(ports.tftp, 69);
  EXPECT_EQ(ports.event, 50795);
  // Cleared so later tests in the process see the defaults again.
  unsetenv("LINNET_EVENT_PORT");
}

}  // namespace
}  // namespace linnet
