#include "link/who_is_request.h"

#include <cstring>

namespace linnet {

OutgoingPacket BuildWhoIsRequest() {
  OutgoingPacket packet;
  uint8_t* p = packet.bytes.data();
  p[0] = 0x00;
  p[1] = 0x01;  // read request
  std::memcpy(p + 2, kWhoIsFileName, 15);
  // p[17] stays 0
  std::memcpy(p + 18, "octet", 5);
  // p[23] stays 0
  packet.length = kWhoIsRequestLength;
  return packet;
}

}  // namespace linnet
