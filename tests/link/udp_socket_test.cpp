#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/udp_socket/udp_socket.h"

namespace linnet {
namespace {

TEST(UdpSocket, SendsAndReceivesOnLoopback) {
  UdpSocket a;
  UdpSocket b;
  ASSERT_TRUE(a.open(kLoopbackAddress, 0));
  ASSERT_TRUE(b.open(kLoopbackAddress, 0));
  ASSERT_NE(a.localPort(), 0);
  EXPECT_TRUE(a.sendTo(kLoopbackAddress, b.localPort(), "hello", 5));
  EXPECT_EQ(b.pendingBytes(), 5u);
  char buffer[16];
  uint32_t from = 0;
  uint16_t port = 0;
  EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, &from, &port), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from, kLoopbackAddress);
  EXPECT_EQ(port, a.localPort());
  // Nothing more: a failed read, not a wait.
  EXPECT_EQ(b.pendingBytes(), 0u);
  EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer), -1);
  EXPECT_EQ(b.lastError(), "recvfrom: Resource temporarily unavailable");
}

TEST(UdpSocket, EmptyDatagramReadsAsZero) {
  UdpSocket a;
  UdpSocket b;
  ASSERT_TRUE(a.open(kLoopbackAddress, 0));
  ASSERT_TRUE(b.open(kLoopbackAddress, 0));
  a.sendTo(kLoopbackAddress, b.localPort(), "", 0);
  char buffer[4];
  EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer), 0);
}

TEST(UdpSocket, DatagramLongerThanTheBufferIsDroppedWhole) {
  UdpSocket a;
  UdpSocket b;
  ASSERT_TRUE(a.open(kLoopbackAddress, 0));
  ASSERT_TRUE(b.open(kLoopbackAddress, 0));
  a.sendTo(kLoopbackAddress, b.localPort(), "0123456789", 10);
  a.sendTo(kLoopbackAddress, b.localPort(), "fits", 4);
  char buffer[8];
  EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer), -1);
  EXPECT_EQ(b.lastError(), "recvfrom: datagram longer than the buffer, dropped");
  EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "fits");
}

TEST(UdpSocket, ReportsFailuresAsText) {
  UdpSocket a;
  ASSERT_TRUE(a.open(kLoopbackAddress, 0));
  UdpSocket b;
  std::string error;
  EXPECT_FALSE(b.open(kLoopbackAddress, a.localPort(), &error));
  EXPECT_EQ(error, "bind: Address already in use");
  EXPECT_EQ(b.lastError(), error);
  EXPECT_FALSE(b.isOpen());
  EXPECT_EQ(b.fd(), -1);

  UdpSocket closed;
  EXPECT_FALSE(closed.sendTo(kLoopbackAddress, 9, "x", 1));
  char buffer[4];
  EXPECT_EQ(closed.receiveFrom(buffer, sizeof buffer), -1);
  EXPECT_EQ(closed.pendingBytes(), 0u);
  EXPECT_EQ(closed.localPort(), 0);
}

TEST(UdpSocket, MovesItsDescriptor) {
  UdpSocket a;
  ASSERT_TRUE(a.open(kLoopbackAddress, 0));
  const int fd = a.fd();
  UdpSocket b(std::move(a));
  EXPECT_EQ(b.fd(), fd);
  EXPECT_EQ(a.fd(), -1);  // NOLINT(bugprone-use-after-move): moved-from state is defined
}

}  // namespace
}  // namespace linnet
