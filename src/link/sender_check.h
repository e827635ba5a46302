#pragma once

#include <cstdint>
#include <vector>

// Which senders the link takes event frames and DATA blocks from. The
// protocol itself checks no sender, but the link knows the system's address:
// everything the system sends comes from that address (transfers from fresh
// ports, so any port). Anyone else's datagram is dropped, or one stranger's
// empty call list would sweep every call.
// The exception: when the system's address names more than one machine, or
// this one, the answers come from an address the link cannot know
// beforehand, so every sender is taken as before.
namespace linnet {

// True when answers to datagrams sent to `address` (host order) may come
// from another address: 0.0.0.0 (this machine, which answers from one of its
// own addresses), the broadcast 255.255.255.255, a multicast address
// (224.0.0.0 to 239.255.255.255), or one of `localBroadcasts`, the broadcast
// addresses of this machine's networks.
bool AnswersComeFromElsewhere(uint32_t address, const std::vector<uint32_t>& localBroadcasts);

}  // namespace linnet
