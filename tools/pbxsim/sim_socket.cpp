/*
 * Opens, uses and closes the simulator's non-blocking IPv4 UDP sockets, and converts addresses
 * between host-order integers and dotted text. Open creates and binds the socket and then reads
 * back the bound port; on any failure it closes the descriptor and reports the reason. Addresses
 * stay in host order everywhere except inside MakeAddress and when a received sender address is
 * converted back.
 */
#include "sim_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linnet::pbxsim {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

}  // namespace

std::unique_ptr<SimSocket> SimSocket::Open(uint32_t address, uint16_t port, std::string* error) {
  auto fail = [error](const std::string& what) -> std::unique_ptr<SimSocket> {
    if (error) *error = what + ": " + std::strerror(errno);
    return nullptr;
  };
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("cannot create a UDP socket");
  sockaddr_in sa = MakeAddress(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    // errno is saved because close may overwrite it before fail formats the message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("cannot bind " + FormatIpv4(address) + ":" + std::to_string(port));
  }
  socklen_t len = sizeof sa;
  // getsockname reports the port the kernel chose when port 0 was requested.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("cannot read the bound port");
  }
  return std::unique_ptr<SimSocket>(new SimSocket(fd, ntohs(sa.sin_port)));
}

SimSocket::~SimSocket() { ::close(fd_); }

void SimSocket::SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length) {
  sockaddr_in sa = MakeAddress(address, port);
  // UDP: a failed send is a lost datagram, as on the wire.
  (void)::sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

long SimSocket::ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* address, uint16_t* port) {
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n =
        ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A port-unreachable report for an earlier send is consumed by this
      // read; the next datagram may be waiting behind it.
      if (errno == ECONNREFUSED) continue;
      // On the non-blocking socket this includes EAGAIN, meaning nothing is waiting.
      return -1;
    }
    if (static_cast<size_t>(n) > capacity) continue;  // oversized: dropped
    *address = ntohl(sa.sin_addr.s_addr);
    *port = ntohs(sa.sin_port);
    return static_cast<long>(n);
  }
}

bool ParseIpv4(const std::string& text, uint32_t* address) {
  in_addr in{};
  if (::inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
  *address = ntohl(in.s_addr);
  return true;
}

std::string FormatIpv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace linnet::pbxsim
