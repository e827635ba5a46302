#pragma once

#include "calls/call_context.h"
#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"
#include "integration/simulated_system.h"

// The call model (the call record manager and its two in-memory lists) fed
// by the simulated system through the link, wired as the window wires them;
// the manager reads the link's family and a fixed clock. Members go in
// reverse order, so the link (which logs out and clears) goes first.
namespace linnet::integration {

struct CallModelOverLoopback {
  InMemoryRowList active;
  InMemoryRowList missed;
  double now = MakeDateTime(2024, 3, 5, 10, 0, 0);
  CallRecordMgr mgr{active, missed,
                    CallContext{[this] { return system.link().SystemFamily(); },
                                [] { return false; }, [this] { return now; }}};
  SimulatedSystem system{mgr};
};

}  // namespace linnet::integration
