#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A raw UDP socket on 127.0.0.1 that plays the program's side in the
// simulator's tests: it sends hand-built datagrams and reads what comes back,
// noting the source port.
namespace linnet::pbxsim::test {

struct Datagram {
  uint16_t sourcePort = 0;
  std::vector<uint8_t> bytes;

  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

class UdpTestClient {
 public:
  UdpTestClient();
  ~UdpTestClient();
  UdpTestClient(const UdpTestClient&) = delete;
  UdpTestClient& operator=(const UdpTestClient&) = delete;

  uint16_t Port() const { return port_; }
  void Send(uint16_t port, const std::vector<uint8_t>& bytes);
  // The next datagram, waiting at most `waitMs` for one to arrive (loopback
  // delivery is normally immediate; the wait only bounds a slow machine).
  std::optional<Datagram> Receive(int waitMs = 1000);
  // Every datagram already waiting, without waiting for more.
  std::vector<Datagram> ReceiveAll();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace linnet::pbxsim::test
