#include "link/link_ports.h"

#include <cstdlib>

namespace linnet {

uint16_t LinkPorts::parsePort(const char* text, uint16_t fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  uint32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return fallback;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (value > 65535) return fallback;
  }
  if (value == 0) return fallback;
  return static_cast<uint16_t>(value);
}

LinkPorts LinkPorts::fromEnvironment() {
  LinkPorts ports;
  ports.tftp = parsePort(std::getenv("LINNET_TFTP_PORT"), ports.tftp);
  ports.event = parsePort(std::getenv("LINNET_EVENT_PORT"), ports.event);
  return ports;
}

}  // namespace linnet
