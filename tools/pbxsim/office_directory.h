#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim_call.h"

// The simulated office: its extensions, its outside lines, hunt groups and
// the outside parties who call it. Shared by the scenarios.
namespace linnet::pbxsim {

struct Extension {
  uint32_t number;
  std::string_view name;
};

struct Contact {
  std::string_view number;
  std::string_view name;  // empty: the caller's name is not known
};

inline constexpr std::array<Extension, 8> kExtensions{{
    {201, "Reception"},
    {202, "Sales"},
    {203, "Stores"},
    {204, "Accounts"},
    {205, "Workshop"},
    {206, "Manager"},
    {207, "Support"},
    {208, "Dispatch"},
}};

inline constexpr std::array<std::string_view, 4> kLines{{"Line 1", "Line 2", "Line 3", "Line 4"}};

inline constexpr std::array<std::string_view, 3> kGroups{{"Sales Team", "Service", "Front"}};

inline constexpr std::array<Contact, 12> kContacts{{
    {"01632960123", "Harper & Sons"},
    {"01632960456", "Northwind Ltd"},
    {"07700900311", ""},
    {"02079460871", "Dr Okafor"},
    {"01134960555", "Blue Fern Cafe"},
    {"01632960999", "City Council"},
    {"07700900742", "M. Lindqvist"},
    {"02890180444", "Kestrel Freight"},
    {"01314960200", ""},
    {"0800123456", "Parts Direct"},
    {"07700900158", "A. Moreau"},
    {"01632960777", "Greenway School"},
}};

// The office's own number, dialled by outside callers.
inline constexpr std::string_view kMainNumber = "4000";

// Kind codes of a call end, as the system reports them.
inline constexpr int32_t kKindExtension = 0;
inline constexpr int32_t kKindLine = 2;

// Call `id`.1: an extension talking to an outside party on one of the lines.
inline SimCall ConnectedOutgoingCall(uint32_t id, const Extension& from, std::string_view line,
                                     const Contact& to) {
  SimCall call;
  call.key = {id, 1, 0};
  call.stateB = 2;
  call.stateA = 2;
  call.aName = from.name;
  call.aKind = kKindExtension;
  call.aRef = from.number;
  call.bName = line;
  call.bKind = kKindLine;
  call.calledNumber = to.number;
  call.calledName = to.name;
  call.callingNumber = std::to_string(from.number);
  call.callingName = from.name;
  return call;
}

}  // namespace linnet::pbxsim
