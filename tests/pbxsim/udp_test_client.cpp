/*
 * Binds a nonblocking UDP socket to a free loopback port and exchanges datagrams with a peer
 * listening on another loopback port. The constructor records the port the kernel chose, so the
 * peer can be told where to reply. Send addresses a port on 127.0.0.1. Receive polls up to a
 * timeout, then reads one datagram together with its sender's port. ReceiveAll drains the queue by
 * calling Receive with no wait until it comes back empty.
 */
#include "udp_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace linnet::pbxsim::test {

UdpTestClient::UdpTestClient() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is left at zero, so bind lets the kernel pick a free port; getsockname below reads
  // which one it chose.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
}

UdpTestClient::~UdpTestClient() { ::close(fd_); }

void UdpTestClient::Send(uint16_t port, const std::vector<uint8_t>& bytes) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

std::optional<Datagram> UdpTestClient::Receive(int waitMs) {
  pollfd pfd{fd_, POLLIN, 0};
  // A timeout (0) and a poll error (-1) both give nullopt.
  if (::poll(&pfd, 1, waitMs) <= 0) return std::nullopt;
  // recvfrom cuts any datagram longer than 4096 bytes to the buffer's size.
  uint8_t buffer[4096];
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const ssize_t n =
      ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return std::nullopt;
  return Datagram{ntohs(sa.sin_port), std::vector<uint8_t>(buffer, buffer + n)};
}

std::vector<Datagram> UdpTestClient::ReceiveAll() {
  std::vector<Datagram> all;
  while (auto d = Receive(0)) all.push_back(std::move(*d));
  return all;
}

}  // namespace linnet::pbxsim::test
