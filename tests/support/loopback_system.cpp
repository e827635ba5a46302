#include "support/loopback_system.h"

namespace linnet::testsupport {

LoopbackSystem::LoopbackSystem() {
  ok_ = event_.open(kLoopbackAddress, 0, &error_) && tftp_.open(kLoopbackAddress, 0, &error_) &&
        data_.open(kLoopbackAddress, 0, &error_);
}

LinkPorts LoopbackSystem::ports() const {
  LinkPorts ports;
  ports.tftp = tftp_.localPort();
  ports.event = event_.localPort();
  return ports;
}

void LoopbackSystem::sendEvent(uint16_t linkPort, const Bytes& frame) {
  event_.sendTo(kLoopbackAddress, linkPort, frame.data(), frame.size());
}

void LoopbackSystem::sendData(uint16_t linkPort, const Bytes& block) {
  data_.sendTo(kLoopbackAddress, linkPort, block.data(), block.size());
}

std::vector<Datagram> LoopbackSystem::drain(UdpSocket& socket) {
  std::vector<Datagram> received;
  uint8_t buffer[2048];
  for (;;) {
    uint16_t port = 0;
    const long got = socket.receiveFrom(buffer, sizeof buffer, nullptr, &port);
    if (got < 0) break;
    received.push_back({Bytes(buffer, buffer + got), port});
  }
  return received;
}

}  // namespace linnet::testsupport
