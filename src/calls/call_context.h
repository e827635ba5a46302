#pragma once

#include <functional>

// What the call model reads from the rest of the program, wired when the
// manager is built. Empty functions read as family 0, RAS calls hidden and
// the date-time 0.
namespace linnet {

struct CallContext {
  std::function<int()> systemFamily;   // the link's SystemFamily (0 when no link)
  std::function<bool()> showRasCalls;  // AppSettings::showRasCalls
  std::function<double()> now;         // local date-time as days since 1899-12-30
};

}  // namespace linnet
