#pragma once

// The sibling telephony applications the steal and call-back commands talk to, and the
// fixed names of their conversations. The same table serves every brand.
namespace linnet {

// Tried in this order; the empty entry ends the table.
inline constexpr const char* DdeServiceNames[] = {
    "SwitchboardDesk", "TandryDialDesk", "MarrowgatePhoneStatus", "Dialpoint", "",
};

// Topics of the two requests.
inline constexpr const char* kDdeTopicRecall = "Recall";  // steal: "%d.%d.%d" of the call key
inline constexpr const char* kDdeTopicDial = "Dial";      // call back: the number as shown

}  // namespace linnet
