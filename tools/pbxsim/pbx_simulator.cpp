/*
 * Implements the simulated telephone system as a non-blocking loop. Poll reads the clock once into
 * now_, flushes the faulty wire, drains the event port, the file-transfer port and each transfer's
 * own socket, runs transfer timers, retires finished transfers, checks session timers, advances
 * the scenario and flushes again. Sessions are keyed by peer address and port: a login creates
 * one, a call-list request makes it Pending, and the end of that transfer makes it Live and
 * releases the changes Broadcast queued meanwhile. Frames and packets go out through wire_, so
 * injected faults apply to them. Public mutators call Refresh first so their timestamps match the
 * clock.
 */
#include "pbx_simulator.h"

#include <time.h>

#include <algorithm>

#include "event_frame.h"
#include "filler_calls.h"
#include "system_password.h"
#include "tftp_packet.h"

namespace linnet::pbxsim {

namespace {

// Larger than any datagram a client sends; longer ones are dropped unread.
constexpr size_t kReceiveCapacity = 2048;
// Datagrams taken from one socket per Poll, so a flood cannot starve the timers.
constexpr int kReadsPerPoll = 256;
// Mixed into the seed so the garbage source differs from the wire's.
constexpr uint32_t kGarbageSeedMix = 0x9E3779B9u;

std::string PeerText(uint32_t address, uint16_t port) {
  return FormatIpv4(address) + ":" + std::to_string(port);
}

}  // namespace

// Converts seconds and nanoseconds to milliseconds in 64 bits, then truncates to 32 bits, so the
// value wraps about every 49.7 days; the deadline comparisons below use signed 32-bit differences
// so that ordering survives the wrap.
uint32_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The garbage source is seeded with the seed XORed with a fixed mix, so its bytes never follow the
// wire's random stream; scenario_ starts as IdleScenario so it is never null, and every call-table
// change is routed to Broadcast.
PbxSimulator::PbxSimulator(SimulatorOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : MonotonicMilliseconds),
      wire_(options_.seed),
      random_(options_.seed ^ kGarbageSeedMix),
      scenario_(std::make_unique<IdleScenario>()) {
  now_ = clock_();
  calls_.SetListener([this](const std::string& line) { Broadcast(line); });
}

PbxSimulator::~PbxSimulator() = default;

bool PbxSimulator::Start(std::string* error) {
  if (!ParseIpv4(options_.address, &address_)) {
    if (error) *error = "not an IPv4 address: " + options_.address;
    return false;
  }
  if (!IsLoopback(address_) && !options_.allowNonLoopback) {
    if (error) {
      *error = "refusing to bind " + options_.address +
               ": not a loopback address (allow it explicitly to serve a network)";
    }
    return false;
  }
  std::string reason;
  auto event = SimSocket::Open(address_, options_.eventPort, &reason);
  if (!event) {
    if (error) *error = "event port: " + reason;
    return false;
  }
  auto tftp = SimSocket::Open(address_, options_.tftpPort, &reason);
  if (!tftp) {
    if (error) *error = "file-transfer port: " + reason;
    return false;
  }
  // The sockets are stored only after both have opened, so a failed Start leaves eventSocket_ null
  // and Poll returns at once.
  eventSocket_ = std::move(event);
  tftpSocket_ = std::move(tftp);
  Refresh();
  // The scenario begins only once the ports are bound; SetScenario relies on this when called
  // before Start.
  scenario_->Begin(calls_, now_);
  return true;
}

uint16_t PbxSimulator::TftpPort() const { return tftpSocket_ ? tftpSocket_->Port() : 0; }

uint16_t PbxSimulator::EventPort() const { return eventSocket_ ? eventSocket_->Port() : 0; }

uint32_t PbxSimulator::Now() const { return clock_(); }

uint32_t PbxSimulator::Refresh() {
  now_ = clock_();
  return now_;
}

void PbxSimulator::Log(const std::string& text) {
  if (logger_) logger_(text);
}

// The first flush releases datagrams the wire was holding until now; the timers run after every
// datagram has been handled, so a reply received in this Poll is seen before its transfer's timer
// is checked; the scenario advances last and the final flush sends what its changes broadcast.
void PbxSimulator::Poll() {
  if (!eventSocket_) return;
  Refresh();
  wire_.Flush(now_);
  DrainEventPort();
  DrainTftpPort();
  DrainTransfers();
  for (auto& transfer : transfers_) {
    // Retransmissions is a running total per transfer, so only the difference across this OnTimer
    // is added to the stats.
    const uint64_t before = transfer->Retransmissions();
    transfer->OnTimer(wire_, now_, options_.transfer);
    stats_.retransmissions += transfer->Retransmissions() - before;
  }
  FinishTransfers();
  RunSessionTimers();
  scenario_->Advance(calls_, now_);
  wire_.Flush(now_);
}

std::vector<int> PbxSimulator::Fds() const {
  std::vector<int> fds;
  if (eventSocket_) fds.push_back(eventSocket_->Fd());
  if (tftpSocket_) fds.push_back(tftpSocket_->Fd());
  for (const auto& transfer : transfers_) fds.push_back(transfer->Fd());
  return fds;
}

// Uses a fresh clock reading rather than now_, since it is called between Polls. A deadline wins
// only if its signed difference from the current best is negative; for example, with best
// 0xFFFFFFF0 and due 0x10, the difference is +32, so the later, wrapped deadline is correctly not
// chosen. An overdue deadline gives 0.
int PbxSimulator::MillisecondsToNextTimer() const {
  const uint32_t now = clock_();
  std::optional<uint32_t> next;
  auto consider = [&next](std::optional<uint32_t> due) {
    if (!due) return;
    if (!next || static_cast<int32_t>(*due - *next) < 0) next = *due;
  };
  consider(wire_.NextDue());
  consider(wire_.SilenceEnd());
  for (const auto& transfer : transfers_) consider(transfer->Deadline());
  for (const auto& [peer, session] : sessions_) {
    // The heartbeat deadline counts only when heartbeats are enabled; the session timeout always
    // counts.
    if (options_.heartbeatMs > 0) consider(session.lastSentMs + options_.heartbeatMs);
    consider(session.lastHeardMs + options_.sessionTimeoutMs);
  }
  consider(scenario_->NextDue(now));
  if (!next) return -1;
  const int32_t wait = static_cast<int32_t>(*next - now);
  return wait < 0 ? 0 : wait;
}

// At most kReadsPerPoll datagrams per Poll; a negative count ends the drain. A datagram the wire
// refuses to admit is dropped unread but still counts against the limit.
void PbxSimulator::DrainEventPort() {
  uint8_t buffer[kReceiveCapacity];
  for (int i = 0; i < kReadsPerPoll; ++i) {
    Peer peer;
    const long n = eventSocket_->ReceiveFrom(buffer, sizeof buffer, &peer.first, &peer.second);
    if (n < 0) return;
    if (!wire_.Admit(now_)) continue;
    HandleEventDatagram(buffer, static_cast<size_t>(n), peer);
  }
}

void PbxSimulator::DrainTftpPort() {
  uint8_t buffer[kReceiveCapacity];
  for (int i = 0; i < kReadsPerPoll; ++i) {
    Peer peer;
    const long n = tftpSocket_->ReceiveFrom(buffer, sizeof buffer, &peer.first, &peer.second);
    if (n < 0) return;
    if (!wire_.Admit(now_)) continue;
    HandleTftpDatagram(buffer, static_cast<size_t>(n), peer);
  }
}

// Each transfer reads from its own socket; break, not return, so one idle transfer does not stop
// the others from being drained.
void PbxSimulator::DrainTransfers() {
  uint8_t buffer[kReceiveCapacity];
  for (auto& owned : transfers_) {
    TftpTransfer& transfer = *owned;
    for (int i = 0; i < kReadsPerPoll; ++i) {
      uint32_t address = 0;
      uint16_t port = 0;
      const long n = transfer.Socket().ReceiveFrom(buffer, sizeof buffer, &address, &port);
      if (n < 0) break;
      if (!wire_.Admit(now_)) continue;
      transfer.OnDatagram(buffer, static_cast<size_t>(n), address, port, wire_, now_,
                          options_.transfer);
    }
  }
}

void PbxSimulator::HandleEventDatagram(const uint8_t* data, size_t length, const Peer& peer) {
  const auto frame = ParseClientFrame(data, length);
  if (!frame) {
    ++stats_.unreadable;
    return;
  }
  // Looked up before the switch; the login case does not use it, because it replaces the session
  // anyway.
  auto it = sessions_.find(peer);
  switch (frame->type) {
    case kFrameLogin: {
      if (!PasswordMatches(frame->payload, options_.password)) {
        // A wrong password gets no answer at all; the client's wait runs out.
        ++stats_.loginsRefused;
        Log("login refused from " + PeerText(peer.first, peer.second) + ": wrong password");
        return;
      }
      // A login always starts a new session, numbered from 1 again.
      Session& session = sessions_[peer] = Session{};
      session.lastHeardMs = now_;
      ++stats_.loginsAccepted;
      Log("login from " + PeerText(peer.first, peer.second));
      SendFrame(peer, session, kFrameLoginAccepted, 0);
      return;
    }
    case kFrameKeepAlive:
      if (it == sessions_.end()) return;  // not logged in: nothing to keep alive
      ++stats_.keepAlives;
      it->second.lastHeardMs = now_;
      SendFrame(peer, it->second, kFrameStatus, 0);
      return;
    case kFrameLogout:
      if (it == sessions_.end()) return;
      ++stats_.logouts;
      Log("logout from " + PeerText(peer.first, peer.second));
      // The logout reply is sent before the erase because it takes its sequence number from the
      // session.
      SendFrame(peer, it->second, kFrameLogout, 0);
      sessions_.erase(it);
      return;
    default:
      ++stats_.unreadable;
      return;
  }
}

void PbxSimulator::HandleTftpDatagram(const uint8_t* data, size_t length, const Peer& peer) {
  const auto request = ParseReadRequest(data, length);
  if (!request) {
    ++stats_.unreadable;
    return;
  }
  auto session = sessions_.find(peer);
  // Any readable request keeps the sender's session alive, although it arrives on the other port.
  if (session != sessions_.end()) session->second.lastHeardMs = now_;
  const FileRequest file = ClassifyFileName(request->filename);
  switch (file.kind) {
    // who_is needs no password; its content is the discovery line built from the identity and the
    // bound address.
    case FileRequest::Kind::WhoIs:
      ++stats_.whoIsRequests;
      Log("who_is from " + PeerText(peer.first, peer.second));
      StartTransfer(TftpTransfer::Kind::WhoIs, peer,
                    FormatDiscoveryLine(options_.identity, FormatIpv4(address_)), {});
      return;
    case FileRequest::Kind::CallList: {
      if (!PasswordMatches(file.scrambledPassword, options_.password)) {
        ++stats_.requestsRefused;
        Log("call_list refused from " + PeerText(peer.first, peer.second) + ": wrong password");
        return;
      }
      ++stats_.callListRequests;
      Log("call_list from " + PeerText(peer.first, peer.second) + " tag " + file.tag);
      // A new request replaces the client's running call-list transfer, so
      // two lists never interleave in its buffer.
      std::erase_if(transfers_, [&peer](const std::unique_ptr<TftpTransfer>& t) {
        return t->GetKind() == TftpTransfer::Kind::CallList && t->PeerAddress() == peer.first &&
               t->PeerPort() == peer.second;
      });
      // A requester without a session still gets the list, but no sync line follows, because
      // FinishTransfers opens the stream only for a Pending session.
      if (session != sessions_.end()) {
        session->second.sync = SyncState::Pending;
        session->second.tag = file.tag;
        session->second.queued.clear();
      }
      // The list is a snapshot taken now; changes after this moment are queued in the session, so
      // the client sees the list, then the sync line, then the changes in order.
      StartTransfer(TftpTransfer::Kind::CallList, peer, calls_.CallListText(now_), file.tag);
      return;
    }
    case FileRequest::Kind::Unknown:
      ++stats_.requestsRefused;
      // Unknown names get a file-not-found error from the main file-transfer port and start no
      // transfer.
      wire_.Send(tftpSocket_, peer.first, peer.second, EncodeError(1, "File not found"), now_);
      return;
  }
}

void PbxSimulator::StartTransfer(TftpTransfer::Kind kind, const Peer& peer, std::string content,
                                 std::string tag) {
  std::string reason;
  // Port 0 gives each transfer its own ephemeral port. If the socket cannot be opened, the request
  // gets no reply at all.
  std::shared_ptr<SimSocket> socket = SimSocket::Open(address_, 0, &reason);
  if (!socket) {
    Log("cannot start a transfer: " + reason);
    return;
  }
  auto transfer = std::make_unique<TftpTransfer>(kind, std::move(socket), peer.first, peer.second,
                                                 std::move(content), std::move(tag));
  // Begin runs before the transfer is stored, so the transfer starts in the same Poll.
  transfer->Begin(wire_, now_, options_.transfer);
  transfers_.push_back(std::move(transfer));
}

void PbxSimulator::FinishTransfers() {
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    TftpTransfer& transfer = **it;
    // Running transfers stay; every other outcome is counted, logged and erased below.
    if (transfer.GetOutcome() == TftpTransfer::Outcome::Running) {
      ++it;
      continue;
    }
    const bool completed = transfer.GetOutcome() == TftpTransfer::Outcome::Completed;
    if (completed) {
      ++stats_.transfersCompleted;
      Log(std::string(transfer.GetKind() == TftpTransfer::Kind::CallList ? "call list" : "who_is") +
          " delivered to " + PeerText(transfer.PeerAddress(), transfer.PeerPort()) + " in " +
          std::to_string(transfer.BlockCount()) + " block(s)");
    } else {
      ++stats_.transfersAbandoned;
      Log("transfer to " + PeerText(transfer.PeerAddress(), transfer.PeerPort()) +
          " abandoned: no ACK");
    }
    // After a call list the live stream begins with the sync line. An
    // abandoned list still opens the stream, so the client is not left
    // waiting for a sync line that never comes; its next request mends the
    // list.
    if (transfer.GetKind() == TftpTransfer::Kind::CallList) {
      const Peer peer{transfer.PeerAddress(), transfer.PeerPort()};
      auto session = sessions_.find(peer);
      // The stream opens only if the session still waits for this very tag; a session that has
      // logged in again meanwhile is back at None and is left alone.
      if (session != sessions_.end() && session->second.sync == SyncState::Pending &&
          session->second.tag == transfer.Tag()) {
        Session& s = session->second;
        SendText(peer, s, "CALLSYNC: " + s.tag + "\r\n");
        // Queued lines already carry their CRLF and go out in the order Broadcast queued them,
        // directly after the sync line.
        for (const std::string& line : s.queued) SendText(peer, s, line);
        s.queued.clear();
        s.sync = SyncState::Live;
      }
    }
    it = transfers_.erase(it);
  }
}

void PbxSimulator::RunSessionTimers() {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session& session = it->second;
    // The timeout is checked first, so a forgotten session gets no heartbeat.
    if (Reached(now_, session.lastHeardMs + options_.sessionTimeoutMs)) {
      Log("session " + PeerText(it->first.first, it->first.second) + " timed out");
      it = sessions_.erase(it);
      continue;
    }
    if (options_.heartbeatMs > 0 && Reached(now_, session.lastSentMs + options_.heartbeatMs)) {
      // SendFrame updates lastSentMs, so the next heartbeat is due heartbeatMs after this one or
      // after any other frame.
      SendFrame(it->first, session, kFrameStatus, 0);
    }
    ++it;
  }
}

CountedForm PbxSimulator::NextCountedForm() {
  // The counter is shared by all sessions, so frames cycle through Label, LongValue and Empty
  // across the whole system; the fourth frame sent is a Label again.
  switch (formCounter_++ % 3) {
    case 0:
      return CountedForm::Label;
    case 1:
      return CountedForm::LongValue;
    default:
      return CountedForm::Empty;
  }
}

void PbxSimulator::SendFrame(const Peer& peer, Session& session, uint32_t type, uint32_t subtype,
                             const std::string& text) {
  SystemFrame frame;
  // Post-increment: a new session's first frame carries 1.
  frame.sequence = session.nextSequence++;
  frame.type = type;
  frame.subtype = subtype;
  frame.form = NextCountedForm();
  frame.label = options_.identity.name.substr(0, 32);
  // An empty identity name cannot fill a Label form, so that frame falls back to Empty.
  if (frame.form == CountedForm::Label && frame.label.empty()) frame.form = CountedForm::Empty;
  frame.text = text;
  session.lastSentMs = now_;
  // Counted here even if the wire then loses the frame.
  ++stats_.framesSent;
  wire_.Send(eventSocket_, peer.first, peer.second, EncodeSystemFrame(frame), now_);
}

void PbxSimulator::SendText(const Peer& peer, Session& session, const std::string& line) {
  SendFrame(peer, session, kFrameText, kSubtypeTextLine, line);
}

void PbxSimulator::Broadcast(const std::string& line) {
  const std::string text = line + "\r\n";
  for (auto& [peer, session] : sessions_) {
    // Live sessions get the line now, Pending ones hold it until their sync line, and sessions at
    // None get nothing.
    if (session.sync == SyncState::Live) {
      SendText(peer, session, text);
    } else if (session.sync == SyncState::Pending) {
      session.queued.push_back(text);
    }
  }
}

void PbxSimulator::AddCall(const SimCall& call, std::optional<uint32_t> elapsedMs) {
  Refresh();
  // The table's listener broadcasts the change, so subscribed clients see it within this call.
  calls_.Upsert(call, now_, elapsedMs);
}

bool PbxSimulator::DeleteCall(const SimCallKey& key) {
  Refresh();
  return calls_.Remove(key);
}

uint32_t PbxSimulator::FillCalls(size_t count, size_t lineBytes) {
  Refresh();
  return pbxsim::FillCalls(calls_, count, lineBytes, now_);
}

void PbxSimulator::SendRefresh() {
  Refresh();
  for (auto& [peer, session] : sessions_) {
    // Pending sessions get REFRESH at once, ahead of the sync line and their queued changes, since
    // it is not queued.
    if (session.sync != SyncState::None) SendText(peer, session, "REFRESH:\r\n");
  }
}

void PbxSimulator::Silence(uint32_t ms) {
  Refresh();
  // A length of 0 ends a silence, as the log line shows.
  wire_.Silence(now_, ms);
  Log(ms > 0 ? "silent for " + std::to_string(ms) + " ms" : "silence ended");
}

bool PbxSimulator::Silent() const { return wire_.Silent(clock_()); }

void PbxSimulator::Restart(bool warm) {
  Refresh();
  if (!warm) {
    // A cold restart sends nothing and keeps the call table; clients notice only by their own
    // timeouts.
    sessions_.clear();
    transfers_.clear();
    Log("restarted: every session dropped");
    return;
  }
  for (auto& [peer, session] : sessions_) {
    // Resetting before SendFrame makes this login-accepted frame carry sequence 1; sync state and
    // queued lines are kept.
    session.nextSequence = 1;
    SendFrame(peer, session, kFrameLoginAccepted, 0);
  }
  Log("restarted warm: numbering from 1");
}

void PbxSimulator::InjectGarbage(int count) {
  Refresh();
  for (const auto& [peer, session] : sessions_) {
    for (int i = 0; i < count; ++i) {
      // Random lengths of 1 to 48 bytes on the event port and 2 to 24 on the file-transfer port,
      // sent to each session's own peer.
      std::vector<uint8_t> junk(random_.Range(1, 48));
      for (uint8_t& byte : junk) byte = static_cast<uint8_t>(random_.Next());
      wire_.Send(eventSocket_, peer.first, peer.second, std::move(junk), now_);

      // From the file-transfer side: anything but a DATA block.
      std::vector<uint8_t> other(random_.Range(2, 24));
      for (uint8_t& byte : other) byte = static_cast<uint8_t>(random_.Next());
      // If the first two bytes spell the DATA opcode, it is turned into ERROR, so these packets
      // are never taken as a data block.
      if (other[0] == 0 && other[1] == kOpData) other[1] = kOpError;
      wire_.Send(tftpSocket_, peer.first, peer.second, std::move(other), now_);
    }
  }
}

void PbxSimulator::Reseed(uint32_t seed) {
  options_.seed = seed;
  wire_.Seed(seed);
  // The same mix as in the constructor, so reseeding with the starting seed reproduces both
  // streams.
  random_.Seed(seed ^ kGarbageSeedMix);
}

void PbxSimulator::SetScenario(std::unique_ptr<Scenario> scenario) {
  Refresh();
  // The old scenario's calls go before the new one takes over, so Begin sees an empty table as
  // Scenario expects.
  calls_.Clear();
  scenario_ = scenario ? std::move(scenario) : std::make_unique<IdleScenario>();
  // A null scenario means idle. Before Start there are no ports yet, so Begin is left to Start.
  if (eventSocket_) scenario_->Begin(calls_, now_);
}

std::vector<SessionInfo> PbxSimulator::Sessions() const {
  std::vector<SessionInfo> out;
  for (const auto& [peer, session] : sessions_) {
    out.push_back(
        SessionInfo{peer.first, peer.second, session.nextSequence, session.sync, session.tag});
  }
  return out;
}

}  // namespace linnet::pbxsim
