#pragma once

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "link/mgnic.h"
#include "manager_check.h"
#include "support/fake_link_host.h"

// A link wired to a call record manager and two in-memory lists the way the
// window wires them, for the targets that feed the link datagrams. Members
// are destroyed in reverse order, so the link (which may log out and clear
// the calls) goes before the manager and the lists.
namespace linnet::fuzz {

struct LinkHarness {
  LinkHarness(bool showRasCalls, double now, LinkPorts ports = {})
      : manager(active, missed,
                CallContext{[this] { return link.SystemFamily(); },
                            [showRasCalls] { return showRasCalls; }, [now] { return now; }}),
        link(host, manager, ports) {}

  void Check() const { CheckManager(manager, active, missed); }

  testsupport::FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr manager;
  MgNIC link;
};

}  // namespace linnet::fuzz
