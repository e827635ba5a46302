/*
 * Fills a CallTable with one fixed set of six calls. The set covers connected, held, ringing,
 * group-routed, internal and parked calls. Begin upserts each call with the given time and its own
 * fixed millisecond value. Incoming builds a connected outside call keyed {id, 2, 1}, so it is
 * reported from its B end. Begin alters copies of that call and of ConnectedOutgoingCall results
 * for the other states.
 */
#include "static_scenario.h"

#include "office_directory.h"

namespace linnet::pbxsim {

namespace {

SimCall Incoming(uint32_t id, std::string_view line, const Contact& caller, const Extension& to,
                 std::string_view group) {
  SimCall call;
  call.key = {id, 2, 1};
  call.stateB = 2;
  call.stateA = 2;
  call.aName = line;
  call.aKind = kKindLine;
  call.bName = to.name;
  call.bTarget = group;
  call.bKind = kKindExtension;
  call.bRef = to.number;
  call.calledNumber = kMainNumber;
  call.callingNumber = caller.number;
  call.callingName = caller.name;
  call.inFlag = 1;
  return call;
}

}  // namespace

void StaticScenario::Begin(CallTable& calls, uint32_t now) {
  calls.Upsert(ConnectedOutgoingCall(21, kExtensions[0], kLines[0], kContacts[3]), now, 241000);

  SimCall held = ConnectedOutgoingCall(22, kExtensions[1], kLines[1], kContacts[0]);
  // Hold code 1 with music on marks this connected call as held with music.
  held.holdCode = 1;
  held.musicOn = 1;
  calls.Upsert(held, now, 95000);

  SimCall ringing = Incoming(23, kLines[2], kContacts[1], kExtensions[6], "");
  // Both ends at state 1 turn the connected template into a ringing call.
  ringing.stateB = 1;
  ringing.stateA = 1;
  calls.Upsert(ringing, now, 6000);

  // kGroups[0] is passed as the B target, so this call shows the group it came through in
  // brackets.
  calls.Upsert(Incoming(24, kLines[3], kContacts[2], kExtensions[2], kGroups[0]), now, 48000);

  SimCall internal;
  // An extension-to-extension call, with the kinds left at 0.
  internal.key = {25, 3, 1};
  internal.stateB = 2;
  internal.stateA = 2;
  internal.aName = kExtensions[4].name;
  internal.aRef = kExtensions[4].number;
  internal.bName = kExtensions[5].name;
  internal.bRef = kExtensions[5].number;
  internal.calledNumber = std::to_string(kExtensions[5].number);
  internal.calledName = kExtensions[5].name;
  internal.callingNumber = std::to_string(kExtensions[4].number);
  internal.callingName = kExtensions[4].name;
  calls.Upsert(internal, now, 130000);

  SimCall parked = ConnectedOutgoingCall(26, kExtensions[7], kLines[0], kContacts[7]);
  parked.holdCode = 1;
  // A hold code of 1 and an A end state of 11, which Help lists as Park.
  parked.stateA = 11;
  calls.Upsert(parked, now, 62000);
}

}  // namespace linnet::pbxsim
