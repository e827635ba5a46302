#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One call as the simulated telephone system knows it, and the "CALL:" line
// that reports it. The line's labels have exactly the lengths a client skips,
// so every field lands where the client reads it.
namespace linnet::pbxsim {

struct SimCallKey {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t flag = 0;  // non-zero: the call is reported from its B end

  auto operator<=>(const SimCallKey&) const = default;
};

// "17.3" when the flag is 0, "17.3.1" otherwise.
std::string FormatKey(const SimCallKey& key);
// Reads "17.3" or "17.3.1" (decimal); nothing for anything else.
std::optional<SimCallKey> ParseKeyText(std::string_view text);

struct SimCall {
  SimCallKey key;
  uint32_t stateB = 0;
  uint32_t holdCode = 0;
  uint32_t extraNumber = 0;
  uint32_t musicOn = 0;
  std::string aName;
  int32_t aKind = 0;
  uint32_t aRef = 0;
  std::string bName;
  std::string bTarget;
  int32_t bKind = 0;
  uint32_t bRef = 0;
  std::string calledNumber;
  std::string calledName;
  std::string callingNumber;
  std::string callingName;
  uint32_t inFlag = 0;
  uint32_t stateA = 0;
};

// The label texts, chosen so their lengths match what a client skips.
inline constexpr std::string_view kLabelStateB = "state";        // 6 with '='
inline constexpr std::string_view kLabelHold = "hld";            // " hld=" is 5
inline constexpr std::string_view kLabelMedia = "media";         // " media=" is 7
inline constexpr std::string_view kLabelFrom = "from";           // " from=\"" is 7
inline constexpr std::string_view kLabelDest = "dest";           // ") dest=\"" is 8
inline constexpr std::string_view kLabelCalled = "calledNum";    // ") calledNum=" is 12
inline constexpr std::string_view kLabelCalling = "callingNum";  // ") callingNum=" is 13
inline constexpr std::string_view kLabelIncoming = "incoming";   // ") incoming=" is 11
inline constexpr std::string_view kLabelStateA = "stateA";       // " stateA=" is 8

// "CALL: <key> state=.. hld=.. media=<extra>.<music> from=\"<aName>\" (<aKind>.<aRef>)
// dest=\"<bName>\" [<bTarget>] (<bKind>.<bRef>) calledNum=<number> (<name>)
// callingNum=<number> (<name>) incoming=<inFlag> Time=<elapsedMs> stateA=<stateA>",
// without the line end. Characters that would end a text field early (its
// stop character, CR, LF, NUL; blanks inside numbers) are left out.
std::string FormatCallLine(const SimCall& call, uint32_t elapsedMs);

// "CALL: <key> Deleted".
std::string FormatDeletedLine(const SimCallKey& key);

}  // namespace linnet::pbxsim
