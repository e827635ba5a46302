#include "filler_calls.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "office_directory.h"

namespace linnet::pbxsim {

namespace {

// Texts never longer than the 511 bytes a client keeps of a field.
constexpr size_t kFieldRoom = 511;
constexpr std::string_view kPadding =
    "Harbour Freight Forwarding, accounts payable, second floor, north building; ";

// Pads `text` with the padding sentence until it is `length` long.
void PadTo(std::string& text, size_t length) {
  while (text.size() < length) {
    text += kPadding.substr(0, std::min(kPadding.size(), length - text.size()));
  }
}

}  // namespace

SimCall FillerCall(uint32_t id, size_t lineBytes) {
  SimCall call =
      ConnectedOutgoingCall(id, kExtensions[id % kExtensions.size()], kLines[id % kLines.size()],
                            kContacts[id % kContacts.size()]);

  // The elapsed time's digits count too: measure with a typical one.
  const size_t plain = FormatCallLine(call, 60000).size() + 2;
  size_t missing = lineBytes > plain ? lineBytes - plain : 0;
  for (std::string* text : {&call.calledName, &call.callingName, &call.bTarget, &call.aName}) {
    const size_t grow = std::min(missing, kFieldRoom - std::min(kFieldRoom, text->size()));
    PadTo(*text, text->size() + grow);
    missing -= grow;
  }
  return call;
}

uint32_t FillCalls(CallTable& calls, size_t count, size_t lineBytes, uint32_t now,
                   uint32_t elapsedMs) {
  uint32_t first = 1;
  for (const SimCallKey& key : calls.Keys()) first = std::max(first, key.first + 1);
  for (size_t i = 0; i < count; ++i) {
    calls.Upsert(FillerCall(first + static_cast<uint32_t>(i), lineBytes), now, elapsedMs);
  }
  return first;
}

}  // namespace linnet::pbxsim
