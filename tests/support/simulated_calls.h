#pragma once

#include <cstdint>
#include <string>

#include "pbxsim/sim_call.h"

// Two calls the tests play through the simulator: reception dialling out on
// line 1, and an outside caller ringing at Sales (a missed call if nobody
// answers). Numbers follow the id, so each call of a test is told apart.
namespace linnet::testsupport {

inline pbxsim::SimCall OutgoingCall(uint32_t id) {
  pbxsim::SimCall c;
  c.key = {id, 1, 0};
  c.stateB = 1;
  c.stateA = 7;
  c.aName = "Reception";
  c.aKind = 0;
  c.aRef = 201;
  c.bName = "Line 1";
  c.bKind = 2;
  c.calledNumber = "01632960" + std::to_string(100 + id);
  c.callingNumber = "201";
  c.callingName = "Reception";
  return c;
}

// `callerName` as the system sends it (Windows-1252).
inline pbxsim::SimCall IncomingCall(uint32_t id, const std::string& callerName = "Smith") {
  pbxsim::SimCall c;
  c.key = {id, 2, 1};
  c.stateB = 1;
  c.stateA = 2;
  c.aName = "Line 2";
  c.aKind = 2;
  c.bName = "Sales";
  c.bKind = 1;
  c.calledNumber = "305";
  c.callingNumber = "0301234" + std::to_string(id);
  c.callingName = callerName;
  return c;
}

}  // namespace linnet::testsupport
