#pragma once

#include "calls/in_memory_row_list.h"
#include "manager_check.h"
#include "session/session.h"
#include "support/fake_link_host.h"

// The session as the program runs it (its link wired to the call model over
// two in-memory lists), with a subscriber that checks the events against the
// lists, for the targets that feed the link datagrams. Members are destroyed
// in reverse order, so the session (whose link may log out and clear the
// calls) goes before the lists.
namespace linnet::fuzz {

struct LinkHarness {
  // `socket`: whether the link gets a real socket (ReceivePending) or is fed
  // by hand (HandleEventFrame, HandleDataPacket).
  LinkHarness(bool showRasCalls, double now, LinkPorts ports = {},
              LinkSocket socket = LinkSocket::None)
      : session(host, active, missed, Setup(showRasCalls, ports)) {
    host.Clock().SetDateTimeOrigin(now);
    session.Subscribe(events);
    std::string error;
    Require(session.OpenLink(&error, socket), "cannot open the link's socket");
  }
  ~LinkHarness() { session.Unsubscribe(events); }

  MgNIC& Link() { return *session.Link(); }
  CallRecordMgr& Manager() { return session.Calls(); }
  void Check() const { CheckManager(session.Calls(), active, missed, &events); }

  static SessionSetup Setup(bool showRasCalls, LinkPorts ports) {
    SessionSetup setup;
    setup.ports = ports;
    setup.showRasCalls = [showRasCalls] { return showRasCalls; };
    return setup;
  }

  testsupport::FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  EventCheck events{active, missed};
  Session session;
};

}  // namespace linnet::fuzz
