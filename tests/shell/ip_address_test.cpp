#include <gtest/gtest.h>

#include "platform/udp_socket/udp_socket.h"
#include "shell/ip_address.h"

namespace linnet {
namespace {

// The one formatter of addresses: the settings, the dialogs and the monitor.
TEST(IpAddress, FormatsTheSocketsAddresses) {
  EXPECT_EQ(IpAddress(kLoopbackAddress).format(), "127.0.0.1");
  EXPECT_EQ(IpAddress(0xC0A82A01).format(), "192.168.42.1");
}

}  // namespace
}  // namespace linnet
