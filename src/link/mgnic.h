#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/call_line_sink.h"
#include "link/link_host.h"
#include "link/link_ports.h"
#include "link/who_is_id.h"
#include "platform/udp_socket/udp_socket.h"

// The program's one connection to the telephone system. It owns the UDP
// socket and the session: login, keepalive, the call-list subscription,
// identification, and the repair of lost or stale sessions. It reaches the
// window only through LinkHost and the call record manager only through
// CallLineSink, both of which must outlive it. The main window creates one
// when shown and destroys it when hidden; everything runs on one thread.
namespace linnet {

// The session's plain fields, readable by tests and observers.
struct MgNICState {
  uint32_t Address = 0;     // the system, host order
  char Password[256] = {};  // plain text, at most 255 characters
  bool LoggedIn = false;
  uint32_t LastSequence = 0;
  int KeepAliveTicks = 0;
  int SilenceTicks = 0;
  int SubscribeTicks = 0;
  int SyncWait = 0;  // 0 when synchronised; else 1 + text frames seen without the sync line
  char ClientTag[32] = "ln02";
  int SystemFamily = 0;  // 0 = not identified, 1 to 3
  // Datagrams taken from the event port so far (wraps): tells a reader that
  // the system spoke since it last looked, without a clock on the receive path.
  uint32_t EventDatagrams = 0;
};

class MgNIC {
 public:
  // Waits: limit and polling step in milliseconds.
  static constexpr uint32_t kStartupLoginLimit = 1758;
  static constexpr uint32_t kStartupLoginStep = 175;
  static constexpr uint32_t kLoginLimit = 3500;
  static constexpr uint32_t kLoginStep = 250;
  static constexpr uint32_t kWhoIsLimit = 3500;
  static constexpr uint32_t kWhoIsStep = 250;
  static constexpr uint32_t kLogoutPause = 100;
  static constexpr size_t kReceiveBufferSize = 1600;
  // Tick's counters: a keepalive every 30 ticks; a re-login after more than
  // 70 ticks without a word (9 ticks after a failed one) and after more than
  // a day since the last call-list request (16 ticks after a failed one).
  static constexpr int kKeepAliveEvery = 30;
  static constexpr int kSilenceLimit = 70;
  static constexpr int kSilenceRetry = 62;
  static constexpr int kSubscribeLimit = 86400;
  static constexpr int kSubscribeRetry = 86385;

  MgNIC(LinkHost& host, CallLineSink& calls, LinkPorts ports = LinkPorts::FromEnvironment());
  ~MgNIC();  // logs out first when logged in
  MgNIC(const MgNIC&) = delete;
  MgNIC& operator=(const MgNIC&) = delete;

  // Creates the UDP socket, binds it to any address and port 0 and turns on
  // broadcast. False with the system's text in `error` when that fails; the
  // link then runs without a socket (nothing is sent or received).
  bool OpenSocket(std::string* error = nullptr);
  // The socket's descriptor for readiness notification, -1 if none.
  int SocketHandle() const;

  bool LoginAtStartup(uint32_t address, const char* password);
  // Address 0 keeps the current address, a null password the current one.
  bool Login(uint32_t address, const char* password);
  bool Relogin();
  void Logout();
  void SendKeepAlive();
  void RequestCallList();
  int WhoIs();
  bool ReloadCalls();
  bool IsLoggedIn() const { return state_.LoggedIn; }

  // On socket readiness: reads at most two datagrams.
  void ReceivePending();
  // Once a second, from the window's timer.
  void Tick();

  // Ticks until Tick starts the next re-login, from the counters: the silence
  // re-login or the daily renewal, whichever comes first. Inside a re-login
  // that has just failed, the retry it is about to schedule.
  int TicksUntilRelogin() const;

  int SystemFamily() const { return state_.SystemFamily; }
  const WhoIsID& LastIdentity() const { return lastIdentity_; }
  const MgNICState& State() const { return state_; }
  const LinkPorts& Ports() const { return ports_; }
  // The local port of the socket, 0 if none.
  uint16_t LocalPort() const { return Socket.LocalPort(); }
  // Datagrams ReceivePending dropped because they came from an address other
  // than the system's (see sender_check.h).
  uint64_t StrangerDatagrams() const { return strangerDatagrams_; }
  // Transfers that ended longer than the transfer buffer takes (8 MiB), so
  // were acknowledged but not read.
  uint64_t TooLongTransfers() const { return tooLongTransfers_; }

  // Act on one received datagram. ReceivePending calls them; tests may call
  // them directly. Neither writes to `data`.
  void HandleEventFrame(const uint8_t* data, long length);
  void HandleDataPacket(const uint8_t* data, long length, uint16_t sourcePort);

  // Process-wide: whether a transfer began with block 1 whose end was not yet
  // handled as a full call list.
  static bool FullListPending();

 private:
  bool SendTo(const uint8_t* data, size_t length, uint16_t port);
  bool SendFrame(uint32_t type, uint32_t second, uint8_t single, size_t payloadLength,
                 const void* payload);
  void SendAck(uint16_t block, uint16_t port);
  bool SendLoginFrame();
  template <typename Condition>
  void Wait(uint32_t limit, uint32_t step, Condition done);
  void StorePassword(const char* password);
  void ScanTransfer(const char* text, size_t length);
  void HandleDiscoveryLine(const char* line, size_t available);
  bool IsSyncLine(const char* text, size_t length) const;
  void UpdateSenderCheck();

  LinkHost& host_;
  CallLineSink& calls_;
  LinkPorts ports_;
  MgNICState state_;
  UdpSocket Socket;
  WhoIsID lastIdentity_;
  uint8_t receiveBuffer_[kReceiveBufferSize + 1] = {};  // one spare byte for a NUL
  uint32_t senderCheckAddress_ = 0;  // the Address the sender check was worked out for
  bool anySender_ = true;            // answers to that address may come from anywhere
  uint64_t strangerDatagrams_ = 0;
  uint64_t tooLongTransfers_ = 0;
};

}  // namespace linnet
