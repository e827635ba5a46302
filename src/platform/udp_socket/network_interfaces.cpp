/*
 * Walks the getifaddrs list and keeps the broadcast address of each IPv4 interface that is up and
 * can broadcast.
 */
#include "platform/udp_socket/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace linnet {

std::vector<uint32_t> LocalBroadcastAddresses() {
  std::vector<uint32_t> addresses;
  ifaddrs* list = nullptr;
  // A failed listing leaves list unset, so returning before freeifaddrs frees nothing it should.
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_BROADCAST) == 0) continue;
    if (entry->ifa_broadaddr == nullptr) continue;
    const auto* broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
    addresses.push_back(ntohl(broadcast->sin_addr.s_addr));
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace linnet
