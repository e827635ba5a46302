#pragma once

#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "support/loopback_rig.h"

// The call model (the call record manager and its two in-memory lists) fed
// by the simulated system through the session's link, wired as the window
// wires them, with RAS calls hidden; the lists' clock starts at a fixed
// moment and moves with the rig's virtual clock.
namespace linnet::integration {

struct CallModelOverLoopback {
  static testsupport::RigOptions Options(double now) {
    testsupport::RigOptions options;
    options.showRasCalls = false;
    options.dateTimeOrigin = now;
    return options;
  }

  double now = MakeDateTime(2024, 3, 5, 10, 0, 0);
  testsupport::LoopbackRig system{Options(now)};
  InMemoryRowList& active = system.Active();
  InMemoryRowList& missed = system.Missed();
  CallRecordMgr& mgr = system.Calls();
};

}  // namespace linnet::integration
