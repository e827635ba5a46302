#pragma once

#include "pbxsim/sim_call.h"

// Calls the monitor tests use, as the simulator reports them. With the
// system family 2 (the simulator's model) each shows one known view.
namespace linnet::monitor::testing {

// Out view: "Reception [201]", "9012345", "Line 1", "Out", "Dial", image 7.
inline pbxsim::SimCall OutgoingDialling() {
  pbxsim::SimCall call;
  call.key = {17, 3, 0};
  call.stateB = 1;
  call.aName = "Reception";
  call.aKind = 0;
  call.aRef = 201;
  call.bName = "Line 1";
  call.bKind = 2;
  call.calledNumber = "9012345";
  call.callingNumber = "201";
  call.callingName = "Reception";
  call.stateA = 7;
  return call;
}

// In/Out view: "Sales » Reception", "Stores", "Reception", "In/Out", "Conn", image 2.
inline pbxsim::SimCall InternalConnected() {
  pbxsim::SimCall call;
  call.key = {17, 3, 1};
  call.stateB = 2;
  call.aName = "Reception";
  call.aKind = 0;
  call.aRef = 201;
  call.bName = "Sales";
  call.bTarget = "Stores";
  call.bKind = 0;
  call.bRef = 305;
  call.calledNumber = "305";
  call.calledName = "Stores";
  call.callingNumber = "201";
  call.callingName = "Reception";
  call.stateA = 2;
  return call;
}

// In view while ringing: "Sales", "01632960456", the caller's name, "In",
// "Ring", image 1. The caller's name holds Windows-1252 bytes: "Café €".
inline pbxsim::SimCall IncomingRinging(uint32_t first) {
  pbxsim::SimCall call;
  call.key = {first, 2, 1};
  call.stateB = 1;
  call.aName = "Line 2";
  call.aKind = 2;
  call.aRef = 0;
  call.bName = "Sales";
  call.bKind = 0;
  call.bRef = 0;
  call.calledNumber = "305";
  call.callingNumber = "01632960456";
  call.callingName = "Caf\xE9 \x80";
  call.stateA = 1;
  return call;
}

inline pbxsim::SimCall Answered(pbxsim::SimCall call) {
  call.stateB = 2;
  call.stateA = 2;
  return call;
}

}  // namespace linnet::monitor::testing
