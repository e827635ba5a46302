/*
 * Wraps one non-blocking, close-on-exec IPv4 datagram descriptor. Open closes any earlier socket,
 * then creates, binds and enables broadcast, and keeps the descriptor only when all three succeed.
 * Failures go through Fail, which stores the call name and errno; LastError builds the text from
 * them only when asked. Sends and reads report failure as false or -1 and leave the socket open.
 * Readable polls any descriptor for readiness without waiting.
 */
#include "platform/udp_socket/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <utility>

namespace linnet {

namespace {

// Takes host-order address and port and turns both to network order; the memset also zeroes
// sin_zero.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

// other is left at -1, so its destructor closes nothing; the failure record is copied along.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      failedCall_(other.failedCall_),
      failedErrno_(other.failedErrno_) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    // Our own descriptor is closed before taking the other's, so it is not leaked.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    failedCall_ = other.failedCall_;
    failedErrno_ = other.failedErrno_;
  }
  return *this;
}

void UdpSocket::Fail(const char* what, int error, std::string* out) {
  failedCall_ = what;
  failedErrno_ = error;
  if (out) *out = LastError();
}

std::string UdpSocket::LastError() const {
  if (failedCall_ == nullptr) return {};
  // An errno of 0 marks a message that is not a system error and stands alone, like "sendto:
  // socket not open".
  if (failedErrno_ == 0) return failedCall_;
  return std::string(failedCall_) + ": " + std::strerror(failedErrno_);
}

bool UdpSocket::Open(uint32_t address, uint16_t port, std::string* error) {
  Close();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail("socket", errno, error);
    return false;
  }
  sockaddr_in local = MakeAddress(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // errno is saved first because close may overwrite it.
    int e = errno;
    ::close(fd);
    Fail("bind", e, error);
    return false;
  }
  // Without SO_BROADCAST the kernel refuses sendto to a broadcast address.
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    int e = errno;
    ::close(fd);
    Fail("setsockopt(SO_BROADCAST)", e, error);
    return false;
  }
  fd_ = fd;
  // An earlier failure is forgotten only once the socket is fully open.
  failedCall_ = nullptr;
  failedErrno_ = 0;
  return true;
}

void UdpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

uint16_t UdpSocket::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_in local;
  socklen_t size = sizeof local;
  // A failed getsockname reads as 0, the same as a closed socket.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  return ntohs(local.sin_port);
}

bool UdpSocket::SendTo(uint32_t address, uint16_t port, const void* data, size_t length) {
  if (fd_ < 0) {
    Fail("sendto: socket not open", 0);
    return false;
  }
  sockaddr_in to = MakeAddress(address, port);
  ssize_t sent =
      ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent < 0) {
    // On this non-blocking socket a full send buffer fails here with EAGAIN instead of waiting.
    Fail("sendto", errno);
    return false;
  }
  // A partial send returns false without calling Fail.
  return static_cast<size_t>(sent) == length;
}

long UdpSocket::ReceiveFrom(void* buffer, size_t capacity, uint32_t* address, uint16_t* port) {
  if (fd_ < 0) {
    Fail("recvfrom: socket not open", 0);
    return -1;
  }
  sockaddr_in from;
  std::memset(&from, 0, sizeof from);
  socklen_t size = sizeof from;
  // MSG_TRUNC makes recvfrom report the datagram's real length, so a datagram
  // that did not fit is recognised and dropped instead of read cut short.
  ssize_t got =
      ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &size);
  if (got < 0) {
    // With no datagram waiting, the non-blocking call fails with EAGAIN and is recorded like any
    // other error.
    Fail("recvfrom", errno);
    return -1;
  }
  if (address) *address = ntohl(from.sin_addr.s_addr);
  if (port) *port = ntohs(from.sin_port);
  // With capacity 512 and a 600-byte datagram, recvfrom copies 512 and returns 600; the datagram
  // is already consumed, so it is dropped, though the sender was written above.
  if (static_cast<size_t>(got) > capacity) {
    Fail("recvfrom: datagram longer than the buffer, dropped", 0);
    return -1;
  }
  return static_cast<long>(got);
}

size_t UdpSocket::PendingBytes() const {
  if (fd_ < 0) return 0;
  int waiting = 0;
  // FIONREAD fills an int; a failure or a negative count reads as 0.
  if (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<size_t>(waiting);
}

bool Readable(int fd) {
  if (fd < 0) return false;
  pollfd ready{fd, POLLIN, 0};
  for (;;) {
    const int count = ::poll(&ready, 1, 0);
    // A zero timeout means no waiting; POLLERR counts as readable so the read can clear the
    // pending error, and EINTR retries the poll.
    if (count >= 0) return count > 0 && (ready.revents & (POLLIN | POLLERR)) != 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace linnet
