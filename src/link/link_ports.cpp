/*
 * Builds the link's two ports from the defaults, letting each environment variable replace its own
 * port independently of the other.
 */
#include "link/link_ports.h"

#include <cstdlib>

#include "base/port_text.h"

namespace linnet {

namespace {

uint16_t PortFromEnvironment(const char* name, uint16_t fallback) {
  const char* text = std::getenv(name);
  // An unset variable and one that ParsePort rejects both keep the fallback.
  return text != nullptr ? ParsePort(text).value_or(fallback) : fallback;
}

}  // namespace

LinkPorts LinkPorts::FromEnvironment() {
  LinkPorts ports;
  ports.tftp = PortFromEnvironment("LINNET_TFTP_PORT", ports.tftp);
  ports.event = PortFromEnvironment("LINNET_EVENT_PORT", ports.event);
  return ports;
}

}  // namespace linnet
