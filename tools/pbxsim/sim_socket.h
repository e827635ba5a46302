#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A non-blocking UDP/IPv4 socket bound to one address and port: the
// simulator's event port, its file-transfer port and one per transfer.
namespace linnet::pbxsim {

class SimSocket {
 public:
  // Binds to `address` (host order) and `port` (0: the kernel picks one).
  // Nothing, with a readable reason in `error`, when it fails.
  static std::unique_ptr<SimSocket> Open(uint32_t address, uint16_t port, std::string* error);
  ~SimSocket();
  SimSocket(const SimSocket&) = delete;
  SimSocket& operator=(const SimSocket&) = delete;

  int Fd() const { return fd_; }
  uint16_t Port() const { return port_; }

  void SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length);
  // One pending datagram into `buffer`; its length, 0 for an empty datagram,
  // -1 when nothing is waiting. Datagrams longer than `capacity` are dropped.
  long ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t* address, uint16_t* port);

 private:
  SimSocket(int fd, uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  uint16_t port_;
};

// "127.0.0.1" to 0x7F000001; false for anything that is not a dotted IPv4 address.
bool ParseIpv4(const std::string& text, uint32_t* address);
std::string FormatIpv4(uint32_t address);
inline bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

}  // namespace linnet::pbxsim
