#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A small non-blocking UDP/IPv4 socket over POSIX sockets: open and bind, send
// one datagram, read one datagram with its sender, ask how many bytes wait.
// Nothing here throws; failures come back as a bool or -1, with the system's
// error text kept in LastError(). Addresses are host order, first octet most
// significant (127.0.0.1 = 0x7F000001). The owner closes it by destroying it.
namespace linnet {

inline constexpr uint32_t kLoopbackAddress = 0x7F000001;
inline constexpr uint32_t kAnyAddress = 0;

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;

  // Creates the socket, binds it to `address`:`port` (any address and port 0
  // let the system choose) and turns SO_BROADCAST on. A socket already open is
  // closed first. On failure the socket stays closed, the text is kept in
  // LastError() and also written to `error` when given.
  bool Open(uint32_t address = kAnyAddress, uint16_t port = 0, std::string* error = nullptr);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The bound local port, 0 when closed.
  uint16_t LocalPort() const;

  // Sends one datagram; true when the system took all of it.
  bool SendTo(uint32_t address, uint16_t port, const void* data, size_t length);

  // Reads one datagram into `buffer`. Yields its length (0 for an empty
  // datagram), or -1 when nothing could be read: no datagram waiting, a closed
  // socket, or a datagram longer than `capacity`, which is consumed and
  // dropped. The sender is written to `address`/`port` when given.
  long ReceiveFrom(void* buffer, size_t capacity, uint32_t* address = nullptr,
                   uint16_t* port = nullptr);

  // Bytes waiting to be read (for UDP on Linux: the size of the next
  // datagram); 0 when none or on failure.
  size_t PendingBytes() const;

  // The last failure as text ("bind: Address already in use"), "" if none.
  std::string LastError() const;

 private:
  // Notes a failure without building text, so failed reads allocate nothing.
  void Fail(const char* what, int error, std::string* out = nullptr);

  int fd_ = -1;
  const char* failedCall_ = nullptr;
  int failedErrno_ = 0;  // 0: `failedCall_` is the whole text
};

// Whether a read on descriptor `fd` would not block: data, or a pending error
// (which the read clears). Does not wait; false for -1.
bool Readable(int fd);

}  // namespace linnet
