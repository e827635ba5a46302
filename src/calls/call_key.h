#pragma once

#include <cstdint>
#include <string>

// The identity of one call as the telephone system reports it. Keys are
// compared field by field; the manager never holds two records with equal keys.
namespace linnet {

struct CallKey {
  uint32_t idFirst = 0;
  uint32_t idSecond = 0;
  // True when the key's third number is present and not zero: the call is
  // seen from its B end and can become a missed call.
  bool idFlag = false;

  bool operator==(const CallKey&) const = default;

  // "%d.%d.%d" with idFlag as 0 or 1: the form the steal-call request carries.
  std::string Text() const;
};

}  // namespace linnet
