#include "link/mgnic.h"

#include <cstring>

#include "base/string_table.h"
#include "link/ack_packet.h"
#include "link/call_list_request.h"
#include "link/data_block.h"
#include "link/event_frame.h"
#include "link/event_frame_decoder.h"
#include "link/password_limit.h"
#include "link/password_scrambler.h"
#include "link/sender_check.h"
#include "link/system_family.h"
#include "link/transfer_buffer.h"
#include "link/who_is_request.h"
#include "platform/udp_socket/network_interfaces.h"

namespace linnet {

namespace {

// Process-wide, beside the link objects.
bool fullListPending = false;

constexpr int kGapGrace = 10;
constexpr int kSyncPatience = 10;

bool BeginsWith(const char* text, size_t length, const char* prefix, size_t prefixLength) {
  return length >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

}  // namespace

// "CALLSYNC: %s\r\n" with the client tag, compared whole, without building it.
bool MgNIC::IsSyncLine(const char* text, size_t length) const {
  constexpr size_t kPrefix = 10;  // "CALLSYNC: "
  const size_t tagLength = strnlen(state_.ClientTag, sizeof state_.ClientTag);
  return length == kPrefix + tagLength + 2 && std::memcmp(text, "CALLSYNC: ", kPrefix) == 0 &&
         std::memcmp(text + kPrefix, state_.ClientTag, tagLength) == 0 &&
         text[kPrefix + tagLength] == '\r' && text[kPrefix + tagLength + 1] == '\n';
}

bool MgNIC::FullListPending() { return fullListPending; }

MgNIC::MgNIC(LinkHost& host, CallLineSink& calls, LinkPorts ports)
    : host_(host), calls_(calls), ports_(ports) {}

MgNIC::~MgNIC() {
  if (state_.LoggedIn) Logout();
}

bool MgNIC::OpenSocket(std::string* error) { return Socket.Open(kAnyAddress, 0, error); }

int MgNIC::SocketHandle() const { return Socket.Fd(); }

bool MgNIC::SendTo(const uint8_t* data, size_t length, uint16_t port) {
  if (!Socket.IsOpen()) return false;
  return Socket.SendTo(state_.Address, port, data, length);
}

bool MgNIC::SendFrame(uint32_t type, uint32_t second, uint8_t single, size_t payloadLength,
                      const void* payload) {
  const OutgoingPacket frame = BuildEventFrame(type, second, single, payloadLength, payload);
  if (!frame.Ok()) return false;
  SendTo(frame.Data(), frame.length, ports_.event);
  return true;
}

void MgNIC::SendAck(uint16_t block, uint16_t port) {
  const OutgoingPacket ack = BuildAck(block);
  SendTo(ack.Data(), ack.length, port);
}

// A password the system cannot be given whole is not sent at all: a cut one
// would be refused as wrong, and one that fits the login frame but not the
// call-list request would log in and never subscribe.
bool MgNIC::SendLoginFrame() {
  UpdateSenderCheck();
  if (!PasswordFitsRequests(state_.Password, state_.ClientTag)) return false;
  char scrambled[sizeof state_.Password];
  std::memcpy(scrambled, state_.Password, sizeof scrambled);
  ScramblePassword(scrambled);
  if (!SendFrame(kFrameLogin, 0, 0, std::strlen(scrambled), scrambled)) return false;
  host_.ReportLinkEvent(LinkEvent::LoginSent);
  return true;
}

// Worked out at every login, before any answer can come, since the machine's
// networks (and so its broadcast addresses) come and go.
void MgNIC::UpdateSenderCheck() {
  senderCheckAddress_ = state_.Address;
  anySender_ = AnswersComeFromElsewhere(state_.Address, LocalBroadcastAddresses());
}

void MgNIC::StorePassword(const char* password) {
  std::strncpy(state_.Password, password, sizeof state_.Password - 1);
  state_.Password[sizeof state_.Password - 1] = '\0';
}

// Polls the clock while serving window messages, so the answer can arrive
// through ReceivePending inside the wait. The timer is off meanwhile so that
// Tick never starts a second wait inside this one. The elapsed time is taken
// as a difference so the wait also ends when the tick count wraps.
template <typename Condition>
void MgNIC::Wait(uint32_t limit, uint32_t step, Condition done) {
  const bool timerWasEnabled = host_.TimerEnabled();
  host_.SetTimerEnabled(false);
  const uint32_t start = host_.TickCount();
  while (static_cast<uint32_t>(host_.TickCount() - start) < limit && !done()) {
    host_.Sleep(step);
    host_.ProcessMessages();
  }
  host_.SetTimerEnabled(timerWasEnabled);
}

bool MgNIC::LoginAtStartup(uint32_t address, const char* password) {
  state_.Address = address;
  StorePassword(password != nullptr ? password : "");
  const bool sent = SendLoginFrame();
  state_.LoggedIn = false;
  if (sent) Wait(kStartupLoginLimit, kStartupLoginStep, [this] { return state_.LoggedIn; });
  if (!state_.LoggedIn) host_.ReportLinkEvent(LinkEvent::NoAnswer);
  return state_.LoggedIn;
}

bool MgNIC::Login(uint32_t address, const char* password) {
  if (address != 0) state_.Address = address;
  if (password != nullptr) StorePassword(password);
  const bool sent = SendLoginFrame();
  state_.LoggedIn = false;
  if (sent) Wait(kLoginLimit, kLoginStep, [this] { return state_.LoggedIn; });
  if (!state_.LoggedIn) host_.ReportLinkEvent(LinkEvent::NoAnswer);
  if (!state_.LoggedIn && !host_.firstRun()) {
    host_.Beep(BeepKind::Stop);
    host_.MessageBox(loadResString(kStrNoResponse).value_or(""), host_.ApplicationTitle(),
                     MessageBoxButtons::Ok, MessageBoxIcon::Stop);
  }
  return state_.LoggedIn;
}

bool MgNIC::Relogin() {
  Logout();
  if (SendLoginFrame()) Wait(kLoginLimit, kLoginStep, [this] { return state_.LoggedIn; });
  if (!state_.LoggedIn) host_.ReportLinkEvent(LinkEvent::NoAnswer);
  return state_.LoggedIn;
}

void MgNIC::Logout() {
  host_.SetCaption(host_.ApplicationTitle());
  state_.LoggedIn = false;
  calls_.ClearAll();
  SendFrame(kFrameLogout, 0, 0, 0, nullptr);
  host_.ReportLinkEvent(LinkEvent::LoggedOut);
  host_.Sleep(kLogoutPause);  // blocks without serving messages
}

void MgNIC::SendKeepAlive() { SendFrame(kFrameKeepAlive, 0, 0, 0, nullptr); }

void MgNIC::RequestCallList() {
  state_.SubscribeTicks = 0;
  state_.SyncWait = 1;
  const OutgoingPacket request =
      BuildCallListRequest(kCallListFileName, state_.Password, state_.ClientTag);
  if (!request.Ok()) return;  // the password cannot fit; a cut one would be refused
  SendTo(request.Data(), request.length, ports_.tftp);
  host_.ReportLinkEvent(LinkEvent::CallListRequested);
}

int MgNIC::WhoIs() {
  const OutgoingPacket request = BuildWhoIsRequest();
  SendTo(request.Data(), request.length, ports_.tftp);
  state_.SystemFamily = kFamilyUnknown;
  Wait(kWhoIsLimit, kWhoIsStep, [this] { return state_.SystemFamily != kFamilyUnknown; });
  return state_.SystemFamily;
}

bool MgNIC::ReloadCalls() {
  if (!state_.LoggedIn) return false;
  calls_.ClearAll();
  RequestCallList();
  return state_.LoggedIn;
}

void MgNIC::ReceivePending() {
  if (!Socket.IsOpen()) return;
  for (int reads = 0; reads < 2;) {
    uint32_t sender = 0;
    uint16_t port = 0;
    // A failed read, or a datagram longer than the buffer, yields -1 and is
    // dropped; it still counts as one of the two reads.
    const long got = Socket.ReceiveFrom(receiveBuffer_, kReceiveBufferSize, &sender, &port);
    ++reads;
    if (senderCheckAddress_ != state_.Address) UpdateSenderCheck();
    if (got >= 0 && !anySender_ && sender != state_.Address) {
      // Not the system: a stranger's empty call list would sweep every call.
      ++strangerDatagrams_;
    } else if (got >= 0) {
      receiveBuffer_[got] = 0;
      if (port == ports_.event) {
        HandleEventFrame(receiveBuffer_, got);
      } else {
        HandleDataPacket(receiveBuffer_, got, port);
      }
    }
    if (reads >= 2 || Socket.PendingBytes() == 0) break;
  }
}

void MgNIC::HandleEventFrame(const uint8_t* data, long length) {
  if (data == nullptr || length <= 0) return;
  // Any datagram from the event port is a sign of life, even one too short to
  // read: the system is there, whatever it sent.
  state_.SilenceTicks = 0;
  ++state_.EventDatagrams;

  const DecodedEventFrame frame = DecodeEventFrame(data, length);
  if (!frame.Ok()) return;
  if (frame.type == kIncomingLogout) return;

  // A lost frame: fetch the call list again, except shortly after a request.
  if (state_.LastSequence + 1 != frame.sequence && state_.SubscribeTicks > kGapGrace) {
    RequestCallList();
  }
  state_.LastSequence = frame.sequence;
  // The system numbers the frames of a new session from 1: that alone
  // confirms a login.
  if (frame.sequence == 1) {
    state_.LoggedIn = true;
    host_.ReportLinkEvent(LinkEvent::LoggedIn);
  }

  if (frame.type != kIncomingText || frame.subtype != kSubtypeTextLine) return;
  // The text is read as a C string: it ends at its first NUL.
  const char* text = frame.text;
  const size_t textLength = strnlen(text, frame.textLength);

  if (state_.SyncWait != 0) {
    if (IsSyncLine(text, textLength)) {
      state_.SyncWait = 0;
      host_.ReportLinkEvent(LinkEvent::Synchronised);
      return;
    }
    // Lines before the sync line belong to no list: dropped.
    ++state_.SyncWait;
    if (state_.SyncWait > kSyncPatience) RequestCallList();
    return;
  }

  if (BeginsWith(text, textLength, "CALL:", 5)) {
    calls_.HandleCallLine(text, textLength);
  } else if (BeginsWith(text, textLength, "REFRESH:", 8)) {
    RequestCallList();
  }
}

void MgNIC::HandleDataPacket(const uint8_t* data, long length, uint16_t sourcePort) {
  const DataBlock block = AcceptDataBlock(data, length);
  if (!block.Ok()) return;

  if (block.block == 1) {
    fullListPending = true;
    calls_.BeginFullList();
  }
  // Every DATA block is acknowledged, also one that cannot be stored (block 0,
  // or beyond the buffer), so the system finishes its transfer and goes on.
  TransferBuffer& buffer = TransferBuffer::Shared();
  const TransferStore store =
      buffer.Store(block.block, block.payload, block.payloadLength, sourcePort);
  SendAck(block.block, sourcePort);

  // The end of a transfer that lost blocks, or overran the buffer, is not
  // read: its text would be partly an older transfer's. Its stale marks stay,
  // as for a transfer that never ends.
  if (store.tooLong) ++tooLongTransfers_;
  if (!store.ends || !store.complete) return;
  ScanTransfer(buffer.Text(), store.textLength);
}

void MgNIC::ScanTransfer(const char* text, size_t length) {
  bool discoveryReply = false;
  size_t at = 0;
  while (at < length) {
    const char* line = text + at;
    const size_t available = length - at;
    if (BeginsWith(line, available, "CALL:", 5)) {
      calls_.HandleCallLine(line, available);
    } else if (BeginsWith(line, available, "mac=", 4)) {
      discoveryReply = true;
      HandleDiscoveryLine(line, available);
    }
    const void* lineFeed = std::memchr(line, '\n', available);
    if (lineFeed == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(lineFeed) - text) + 1;
  }
  if (fullListPending && !discoveryReply) {
    calls_.EndFullList();
    fullListPending = false;
  }
}

void MgNIC::HandleDiscoveryLine(const char* line, size_t available) {
  WhoIsID id;
  ParseWhoIsLine(id, line, available);
  lastIdentity_ = id;
  state_.SystemFamily = ClassifySystemFamily(id.type, state_.SystemFamily);
  if (state_.SystemFamily == kFamilyUnknown) return;
  host_.SetCaption(SystemCaption(host_.ApplicationTitle(), id));
  host_.ReportLinkEvent(LinkEvent::SystemIdentified);
}

int MgNIC::TicksUntilRelogin() const {
  // Past a limit means a re-login of this very tick: it failed when anyone
  // asks while it runs, so the retry value is what the count becomes.
  const int silence = state_.SilenceTicks > kSilenceLimit ? kSilenceRetry : state_.SilenceTicks;
  const int subscribe =
      state_.SubscribeTicks > kSubscribeLimit ? kSubscribeRetry : state_.SubscribeTicks;
  const int untilSilence = kSilenceLimit + 1 - silence;
  const int untilRenewal = kSubscribeLimit + 1 - subscribe;
  return untilSilence < untilRenewal ? untilSilence : untilRenewal;
}

void MgNIC::Tick() {
  if (state_.LoggedIn) {
    ++state_.KeepAliveTicks;
    if (state_.KeepAliveTicks >= kKeepAliveEvery) {
      SendKeepAlive();
      state_.KeepAliveTicks = 0;
    }
  }

  ++state_.SilenceTicks;
  if (state_.SilenceTicks > kSilenceLimit) {
    host_.ReportLinkEvent(LinkEvent::ReloginStarted);
    if (Relogin()) {
      RequestCallList();
      state_.SilenceTicks = 0;
    } else {
      state_.SilenceTicks = kSilenceRetry;
    }
  }

  ++state_.SubscribeTicks;
  if (state_.SubscribeTicks > kSubscribeLimit) {
    host_.ReportLinkEvent(LinkEvent::ReloginStarted);
    if (Relogin()) {
      RequestCallList();
      state_.SubscribeTicks = 0;
    } else {
      state_.SubscribeTicks = kSubscribeRetry;
    }
  }
}

}  // namespace linnet
