/*
 * Exercises the UDP socket wrapper on loopback. It covers opening on port 0, sending and receiving
 * with the sender's address and port, and reads that fail rather than wait. It also covers
 * dropping a datagram whole when the buffer is too small, failures reported as text, and moving
 * the descriptor to another object.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/udp_socket/udp_socket.h"

namespace linnet {
namespace {

TEST(UdpSocket, SendsAndReceivesOnLoopback) {
  UdpSocket a;
  UdpSocket b;
  // Port 0 lets the system choose a free port, which LocalPort then reports.
  ASSERT_TRUE(a.Open(kLoopbackAddress, 0));
  ASSERT_TRUE(b.Open(kLoopbackAddress, 0));
  ASSERT_NE(a.LocalPort(), 0);
  EXPECT_TRUE(a.SendTo(kLoopbackAddress, b.LocalPort(), "hello", 5));
  // PendingBytes gives the size of the waiting datagram before it is read.
  EXPECT_EQ(b.PendingBytes(), 5u);
  char buffer[16];
  uint32_t from = 0;
  uint16_t port = 0;
  EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, &from, &port), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from, kLoopbackAddress);
  EXPECT_EQ(port, a.LocalPort());
  // Nothing more: a failed read, not a wait.
  EXPECT_EQ(b.PendingBytes(), 0u);
  // The socket does not block: with nothing queued, the read returns -1 and LastError holds the
  // recvfrom error text.
  EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer), -1);
  EXPECT_EQ(b.LastError(), "recvfrom: Resource temporarily unavailable");
}

TEST(UdpSocket, EmptyDatagramReadsAsZero) {
  UdpSocket a;
  UdpSocket b;
  ASSERT_TRUE(a.Open(kLoopbackAddress, 0));
  ASSERT_TRUE(b.Open(kLoopbackAddress, 0));
  a.SendTo(kLoopbackAddress, b.LocalPort(), "", 0);
  char buffer[4];
  // An empty datagram reads as 0, which is distinct from the -1 of a failed read.
  EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer), 0);
}

TEST(UdpSocket, DatagramLongerThanTheBufferIsDroppedWhole) {
  UdpSocket a;
  UdpSocket b;
  ASSERT_TRUE(a.Open(kLoopbackAddress, 0));
  ASSERT_TRUE(b.Open(kLoopbackAddress, 0));
  a.SendTo(kLoopbackAddress, b.LocalPort(), "0123456789", 10);
  a.SendTo(kLoopbackAddress, b.LocalPort(), "fits", 4);
  char buffer[8];
  // The 10-byte datagram does not fit 8 bytes and is discarded rather than cut short; the 4-byte
  // datagram behind it still arrives intact.
  EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer), -1);
  EXPECT_EQ(b.LastError(), "recvfrom: datagram longer than the buffer, dropped");
  EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "fits");
}

TEST(UdpSocket, ReportsFailuresAsText) {
  UdpSocket a;
  ASSERT_TRUE(a.Open(kLoopbackAddress, 0));
  UdpSocket b;
  std::string error;
  // Binding to a port the first socket holds fails. The error comes back through the out parameter
  // and LastError, and the socket stays closed.
  EXPECT_FALSE(b.Open(kLoopbackAddress, a.LocalPort(), &error));
  EXPECT_EQ(error, "bind: Address already in use");
  EXPECT_EQ(b.LastError(), error);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(b.Fd(), -1);

  UdpSocket closed;
  // A socket that was never opened fails every operation and reports port 0.
  EXPECT_FALSE(closed.SendTo(kLoopbackAddress, 9, "x", 1));
  char buffer[4];
  EXPECT_EQ(closed.ReceiveFrom(buffer, sizeof buffer), -1);
  EXPECT_EQ(closed.PendingBytes(), 0u);
  EXPECT_EQ(closed.LocalPort(), 0);
}

TEST(UdpSocket, MovesItsDescriptor) {
  UdpSocket a;
  ASSERT_TRUE(a.Open(kLoopbackAddress, 0));
  const int fd = a.Fd();
  UdpSocket b(std::move(a));
  EXPECT_EQ(b.Fd(), fd);
  EXPECT_EQ(a.Fd(), -1);  // NOLINT(bugprone-use-after-move): moved-from state is defined
}

}  // namespace
}  // namespace linnet
