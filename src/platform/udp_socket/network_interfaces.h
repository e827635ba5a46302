#pragma once

#include <cstdint>
#include <vector>

// What the machine's own IPv4 interfaces are, as far as the link needs it.
namespace linnet {

// The broadcast addresses of this machine's IPv4 interfaces that are up, in
// host order (192.168.42.255 = 0xC0A82AFF); empty when there are none or
// they cannot be listed.
std::vector<uint32_t> LocalBroadcastAddresses();

}  // namespace linnet
