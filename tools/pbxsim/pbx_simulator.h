#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "call_table.h"
#include "event_frame.h"
#include "faulty_wire.h"
#include "scenario.h"
#include "sim_random.h"
#include "sim_socket.h"
#include "system_identity.h"
#include "tftp_transfer.h"

// The simulated telephone system: the system's side of every datagram on a
// loopback address. It accepts logins on its event port (checking the
// scrambled password), numbers each session's frames from 1, answers
// keepalives, serves "mgsystem/who_is" and "mgsystem/call_list" as DATA
// transfers from fresh ports, sends the sync line when a call list has been
// delivered and then streams the CALL lines of every change. Faults can be
// injected on its wire. It never blocks: the owner calls Poll() when one of
// Fds() is readable or MillisecondsToNextTimer() has passed. All timing comes
// from the injected clock. Single-threaded; owned by a test or by main().
namespace linnet::pbxsim {

struct SimulatorOptions {
  std::string address = "127.0.0.1";
  bool allowNonLoopback = false;  // binding anything but 127.0.0.0/8 must be asked for
  uint16_t tftpPort = 0;          // 0: an ephemeral port, see TftpPort()
  uint16_t eventPort = 0;
  std::string password = "lanterns";
  SystemIdentity identity;
  uint32_t seed = 1;
  TransferTiming transfer;
  uint32_t heartbeatMs = 20000;  // status frame to each session after this much quiet; 0: none
  uint32_t sessionTimeoutMs = 180000;  // a client not heard from for this long is forgotten
  std::function<uint32_t()> clock;     // milliseconds, wrapping; default: the monotonic clock
};

struct SimulatorStats {
  uint64_t loginsAccepted = 0;
  uint64_t loginsRefused = 0;
  uint64_t keepAlives = 0;
  uint64_t logouts = 0;
  uint64_t framesSent = 0;  // numbered frames, whether or not the wire lost them
  uint64_t whoIsRequests = 0;
  uint64_t callListRequests = 0;
  uint64_t requestsRefused = 0;  // wrong password or unknown file
  uint64_t transfersCompleted = 0;
  uint64_t transfersAbandoned = 0;
  uint64_t retransmissions = 0;
  uint64_t unreadable = 0;  // datagrams that were no frame or request
};

enum class SyncState {
  None,     // logged in, not subscribed
  Pending,  // a call list is on its way; changes wait behind the sync line
  Live,     // sync line sent; changes are streamed
};

struct SessionInfo {
  uint32_t address = 0;
  uint16_t port = 0;
  uint32_t nextSequence = 1;
  SyncState sync = SyncState::None;
  std::string tag;
};

class PbxSimulator {
 public:
  explicit PbxSimulator(SimulatorOptions options = {});
  ~PbxSimulator();
  PbxSimulator(const PbxSimulator&) = delete;
  PbxSimulator& operator=(const PbxSimulator&) = delete;

  // Binds both ports; false with the reason in `error`.
  bool Start(std::string* error = nullptr);
  uint32_t Address() const { return address_; }
  uint16_t TftpPort() const;
  uint16_t EventPort() const;
  uint32_t Now() const;

  // Handles every waiting datagram and every due timer; never blocks.
  void Poll();
  std::vector<int> Fds() const;
  // Milliseconds until the next timer (0: due now), -1 when none is set.
  int MillisecondsToNextTimer() const;

  // Calls. Changes are streamed to subscribed clients at once.
  CallTable& Calls() { return calls_; }
  void AddCall(const SimCall& call, std::optional<uint32_t> elapsedMs = {});
  bool DeleteCall(const SimCallKey& key);
  // Adds `count` filler calls (see filler_calls.h) after the existing ones,
  // each reported in a call-list line of `lineBytes`; the first id used.
  uint32_t FillCalls(size_t count, size_t lineBytes);

  // Sends "REFRESH:" to every subscribed client.
  void SendRefresh();

  // Faults.
  FaultSettings& Faults() { return wire_.Settings(); }
  const FaultSettings& Faults() const { return wire_.Settings(); }
  void Silence(uint32_t ms);
  bool Silent() const;
  // Cold: every session and transfer is dropped, so clients must log in
  // again. Warm: sessions survive, but their numbering starts again at 1 and
  // a status frame with sequence 1 goes to each at once.
  void Restart(bool warm = false);
  // `count` unreadable datagrams to every session from the event port, and as
  // many non-DATA packets from the file-transfer port.
  void InjectGarbage(int count);
  void Reseed(uint32_t seed);

  void SetIdentity(const SystemIdentity& identity) { options_.identity = identity; }
  const SystemIdentity& Identity() const { return options_.identity; }
  void SetPassword(const std::string& password) { options_.password = password; }
  const std::string& Password() const { return options_.password; }
  void SetHeartbeat(uint32_t ms) { options_.heartbeatMs = ms; }

  // Replaces the traffic source; the calls of the old one are deleted first.
  void SetScenario(std::unique_ptr<Scenario> scenario);
  Scenario* GetScenario() { return scenario_.get(); }

  std::vector<SessionInfo> Sessions() const;
  const SimulatorStats& Stats() const { return stats_; }
  const WireStats& GetWireStats() const { return wire_.Stats(); }
  // Receives one line per notable event (logins, requests, transfers).
  void SetLogger(std::function<void(const std::string&)> logger) { logger_ = std::move(logger); }

 private:
  using Peer = std::pair<uint32_t, uint16_t>;
  struct Session {
    uint32_t nextSequence = 1;
    SyncState sync = SyncState::None;
    std::string tag;
    std::vector<std::string> queued;  // changes behind a pending sync line
    uint32_t lastHeardMs = 0;
    uint32_t lastSentMs = 0;
  };

  uint32_t Refresh();  // reads the clock into now_
  void Log(const std::string& text);
  void DrainEventPort();
  void DrainTftpPort();
  void DrainTransfers();
  void HandleEventDatagram(const uint8_t* data, size_t length, const Peer& peer);
  void HandleTftpDatagram(const uint8_t* data, size_t length, const Peer& peer);
  void StartTransfer(TftpTransfer::Kind kind, const Peer& peer, std::string content,
                     std::string tag);
  void FinishTransfers();
  void RunSessionTimers();
  void SendFrame(const Peer& peer, Session& session, uint32_t type, uint32_t subtype,
                 const std::string& text = {});
  void SendText(const Peer& peer, Session& session, const std::string& line);
  void Broadcast(const std::string& line);
  CountedForm NextCountedForm();

  SimulatorOptions options_;
  std::function<uint32_t()> clock_;
  uint32_t now_ = 0;
  uint32_t address_ = 0;
  std::shared_ptr<SimSocket> eventSocket_;
  std::shared_ptr<SimSocket> tftpSocket_;
  FaultyWire wire_;
  SimRandom random_;
  CallTable calls_;
  std::map<Peer, Session> sessions_;
  std::vector<std::unique_ptr<TftpTransfer>> transfers_;
  std::unique_ptr<Scenario> scenario_;
  uint32_t formCounter_ = 0;
  SimulatorStats stats_;
  std::function<void(const std::string&)> logger_;
};

// Milliseconds from the monotonic clock, wrapping at 2^32.
uint32_t MonotonicMilliseconds();

}  // namespace linnet::pbxsim
