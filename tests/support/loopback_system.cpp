#include "support/loopback_system.h"

namespace linnet::testsupport {

LoopbackSystem::LoopbackSystem() {
  // The && chain stops at the first socket that fails, leaving its reason in error_ and ok_ false.
  ok_ = event_.Open(kLoopbackAddress, 0, &error_) && tftp_.Open(kLoopbackAddress, 0, &error_) &&
        data_.Open(kLoopbackAddress, 0, &error_);
}

LinkPorts LoopbackSystem::Ports() const {
  LinkPorts ports;
  ports.tftp = tftp_.LocalPort();
  ports.event = event_.LocalPort();
  return ports;
}

void LoopbackSystem::SendEvent(uint16_t linkPort, const Bytes& frame) {
  event_.SendTo(kLoopbackAddress, linkPort, frame.data(), frame.size());
}

void LoopbackSystem::SendData(uint16_t linkPort, const Bytes& block) {
  data_.SendTo(kLoopbackAddress, linkPort, block.data(), block.size());
}

std::vector<Datagram> LoopbackSystem::Drain(UdpSocket& socket) {
  std::vector<Datagram> received;
  uint8_t buffer[2048];
  for (;;) {
    uint16_t port = 0;
    const long got = socket.ReceiveFrom(buffer, sizeof buffer, nullptr, &port);
    // A negative count ends the drain; only the sender's port is kept.
    if (got < 0) break;
    received.push_back({Bytes(buffer, buffer + got), port});
  }
  return received;
}

}  // namespace linnet::testsupport
