#pragma once

#include <cstdint>

// The two ports of the telephone system: read requests go to `tftp`, event
// frames to `event`, and incoming datagrams from `event` are event frames.
// The environment may replace them (LINNET_TFTP_PORT, LINNET_EVENT_PORT) so a
// simulator can run without privileges; the link owns its copy.
namespace linnet {

struct LinkPorts {
  uint16_t tftp = 69;
  uint16_t event = 50794;

  // The defaults, with each port replaced by its environment variable when that
  // holds a whole decimal number from 1 to 65535; other values are ignored.
  static LinkPorts FromEnvironment();
};

}  // namespace linnet
