#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_ports.h"
#include "platform/udp_socket/udp_socket.h"
#include "support/system_packets.h"

// A stand-in for the telephone system's sockets on 127.0.0.1 only, each on an
// ephemeral port so tests can run in parallel: the event socket (its port is
// the link's event port), the file-transfer socket that receives read
// requests (the link's tftp port), and a data socket that sends DATA blocks
// and receives their ACKs, as a file-transfer server answers from a port of
// its own. It only moves bytes; what to answer is the test's business.
namespace linnet::testsupport {

struct Datagram {
  Bytes bytes;
  uint16_t sourcePort = 0;
};

class LoopbackSystem {
 public:
  LoopbackSystem();

  // True when all three sockets opened; `Error()` says why not.
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

  // The ports to give the link so it talks to this system.
  LinkPorts Ports() const;
  uint32_t Address() const { return kLoopbackAddress; }

  // Sends to the link at 127.0.0.1:`linkPort`.
  void SendEvent(uint16_t linkPort, const Bytes& frame);
  void SendData(uint16_t linkPort, const Bytes& block);

  // Every datagram waiting on the socket, in arrival order.
  std::vector<Datagram> ReceiveEvents() { return Drain(event_); }
  std::vector<Datagram> ReceiveRequests() { return Drain(tftp_); }
  std::vector<Datagram> ReceiveAcks() { return Drain(data_); }

  UdpSocket& EventSocket() { return event_; }
  UdpSocket& TftpSocket() { return tftp_; }
  UdpSocket& DataSocket() { return data_; }

 private:
  static std::vector<Datagram> Drain(UdpSocket& socket);

  UdpSocket event_;
  UdpSocket tftp_;
  UdpSocket data_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace linnet::testsupport
