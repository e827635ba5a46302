/*
 * Decides, from the system's address alone, whether the link must take datagrams from any sender.
 */
#include "link/sender_check.h"

#include <algorithm>

namespace linnet {

bool AnswersComeFromElsewhere(uint32_t address, const std::vector<uint32_t>& localBroadcasts) {
  constexpr uint32_t kThisMachine = 0;
  constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
  const bool multicast = (address >> 28) == 0xE;
  return address == kThisMachine || address == kBroadcast || multicast ||
         std::find(localBroadcasts.begin(), localBroadcasts.end(), address) !=
             localBroadcasts.end();
}

}  // namespace linnet
