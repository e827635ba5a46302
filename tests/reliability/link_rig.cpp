/*
 * Drives the program's link and call manager against the simulated telephone system on one virtual
 * clock, and checks what the program shows against a fresh rendering of the system's calls. Start
 * builds the simulator first, then the link over the manager on the simulator's ports, and routes
 * the host's sleeps and message serving into the simulator's Poll and into Pump, so a blocking
 * wait inside the link still lets the system answer. Run advances host_.now in steps that stop at
 * each simulator timer, pumping after every step; Second adds Tick, which runs the link's Tick and
 * then the manager's TickSecond. Difference builds a second CallRecordMgr from the system's call
 * lines and compares records, rows and cells with it.
 */
#include "link_rig.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "calls/call_time_text.h"
#include "pbxsim/office_day_scenario.h"

namespace linnet::reliability {

namespace {

// Monday 4 March 2024, 08:00, when the virtual clock reads kStartMs.
const double kStartDate = MakeDateTime(2024, 3, 4, 8, 0, 0);

std::string KeyText(const CallKey& key) { return key.Text(); }

// "h:nn" as minutes of the day; -1 when unreadable.
int MinutesOf(const std::string& time) {
  // Text after the minutes is ignored by sscanf, so "9:05" gives 9 * 60 + 5 = 545.
  int hours = 0;
  int minutes = 0;
  if (std::sscanf(time.c_str(), "%d:%d", &hours, &minutes) != 2) return -1;
  return hours * 60 + minutes;
}

// "mm:ss" (minutes may have more digits) as seconds; -1 when unreadable.
long SecondsOf(const std::string& length) {
  // "12:30" gives 750 and "123:04" gives 7384.
  long minutes = 0;
  long seconds = 0;
  if (std::sscanf(length.c_str(), "%ld:%ld", &minutes, &seconds) != 2) return -1;
  return minutes * 60 + seconds;
}

// Every text gets a bar before it and one closes the end, so {"a", ""} gives "|a|||" and an empty
// cell stays visible in a message.
std::string Join(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += "|" + text;
  return out + "|";
}

}  // namespace

// A zero timeout makes poll return at once; a negative handle counts as not readable, so the pump
// stops reading from a link without a socket.
bool Readable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// The callbacks capture this, which is why copying is deleted; context_ is filled before mgr_ is
// built because the manager is given it, and systemFamily answers 0 until Start has made the link.
LinkRig::LinkRig(RigOptions options) : options_(options) {
  host_.now = kStartMs;
  context_.systemFamily = [this] { return link_ ? link_->SystemFamily() : 0; };
  context_.showRasCalls = [this] { return options_.showRasCalls; };
  context_.now = [this] {
    // Milliseconds since kStartMs become a fraction of a day: host_.now = kStartMs + 43,200,000
    // adds 0.5 and reads 20:00.
    return kStartDate + static_cast<double>(host_.now - kStartMs) / 86400000.0;
  };
  mgr_ = std::make_unique<CallRecordMgr>(active_, missed_, context_);
  host_.onEvent = [this](LinkEvent event) {
    ++counts_[event];
    // ticks_ grows only after the link's Tick returns, so an event raised inside it is credited to
    // the tick being run, ticks_ + 1.
    if (onEvent) onEvent(event, inTick_ ? ticks_ + 1 : ticks_);
  };
}

LinkRig::~LinkRig() {
  // The link logs out on its way; the system may still answer into nothing.
  host_.onSleep = nullptr;
  host_.onProcessMessages = nullptr;
  onEvent = nullptr;
  // The link goes before the manager because it was built over *mgr_.
  link_.reset();
  mgr_.reset();
}

// error may be null; false when the simulator does not start, the socket does not open or the
// login is not confirmed. The simulator reads host_.now as its clock, so both sides share one
// time.
bool LinkRig::Start(std::string* error) {
  pbxsim::SimulatorOptions options;
  options.seed = options_.seed;
  options.heartbeatMs = options_.heartbeatMs;
  options.password = kPassword;
  options.clock = [this] { return host_.now; };
  sim_ = std::make_unique<pbxsim::PbxSimulator>(options);
  if (options_.officeDay) {
    pbxsim::OfficeDayOptions office;
    office.seed = options_.seed;
    office.callsPerMinute = options_.callsPerMinute;
    sim_->SetScenario(std::make_unique<pbxsim::OfficeDayScenario>(office));
  }
  if (!sim_->Start(error)) return false;

  LinkPorts ports;
  ports.tftp = sim_->tftpPort();
  ports.event = sim_->eventPort();
  // Only now are the ports known, since they come from the running simulator.
  link_ = std::make_unique<MgNIC>(host_, *mgr_, ports);
  if (!link_->OpenSocket(error)) return false;
  // The link's sleeps block the program but not the system; serving window
  // messages is where the program reads its socket.
  host_.onSleep = [this](uint32_t) { sim_->Poll(); };
  host_.onProcessMessages = [this] { Pump(); };

  // The login may sleep or serve messages, which is why both hooks are set just before it.
  if (!link_->LoginAtStartup(kLoopbackAddress, kPassword)) {
    if (error) *error = "the start-up login was not confirmed";
    return false;
  }
  Run(350);
  link_->WhoIs();
  link_->RequestCallList();
  Pump();
  return true;
}

void LinkRig::Pump() {
  // Each round polls the simulator, then drains every datagram on the link's socket; a round that
  // moved data repeats, otherwise the pump returns once none of the simulator's handles is
  // readable. The round cap ends a pair that keeps answering each other.
  for (int round = 0; round < 100000; ++round) {
    sim_->Poll();
    bool moved = false;
    while (Readable(link_->SocketHandle())) {
      link_->ReceivePending();
      moved = true;
    }
    if (moved) continue;
    bool waiting = false;
    for (int fd : sim_->Fds()) waiting = waiting || Readable(fd);
    if (!waiting) return;
  }
}

void LinkRig::Run(uint32_t milliseconds) {
  uint32_t left = milliseconds;
  Pump();
  while (left > 0) {
    const int next = sim_->MillisecondsToNextTimer();
    uint32_t step = left;
    // With 1000 ms left and a timer due in 300, the clock moves 300, pumps, and asks again; a next
    // of zero or less moves by all that is left.
    if (next > 0 && static_cast<uint32_t>(next) < left) step = static_cast<uint32_t>(next);
    host_.now += step;
    left -= step;
    Pump();
  }
}

void LinkRig::Second() {
  Run(1000);
  Tick();
}

void LinkRig::Tick() {
  // Only the link's Tick is bracketed, so events from TickSecond or the pump count in the tick
  // already added to ticks_.
  inTick_ = true;
  link_->Tick();
  inTick_ = false;
  ++ticks_;
  mgr_->TickSecond();
  Pump();
  host_.clearRecords();
}

void LinkRig::Seconds(int count) {
  for (int i = 0; i < count; ++i) Second();
}

int LinkRig::SecondsUntilEqual(int limit) {
  // The check comes before each second, so a limit of 0 checks once and runs nothing, and a limit
  // of n runs at most n seconds.
  for (int second = 0; second <= limit; ++second) {
    if (Difference().empty()) return second;
    if (second < limit) Second();
  }
  return -1;
}

uint64_t LinkRig::count(LinkEvent event) const {
  // An event never seen reads as 0 without adding an entry.
  auto it = counts_.find(event);
  return it == counts_.end() ? 0 : it->second;
}

std::string LinkRig::Difference() {
  std::string out;
  int reported = 0;
  // Only the first eight problems are written; the rest are counted for the closing "(n more)".
  auto note = [&out, &reported](const std::string& text) {
    if (++reported <= 8) out += text + "\n";
  };

  // What the system holds now, rendered by a manager of its own.
  InMemoryRowList expectedActive;
  InMemoryRowList expectedMissed;
  // The expected manager shares context_, so it renders with the same clock and the same
  // showRasCalls.
  CallRecordMgr expected(expectedActive, expectedMissed, context_);
  for (const std::string& line : sim_->calls().Lines(sim_->Now())) {
    expected.HandleCallLine(line.data(), line.size());
  }
  // A parked call keeps showing its In view after the park ends, and the
  // system's call list carries no history: the park the program has seen is
  // the one piece of the past the expected rendering takes over.
  for (size_t i = 0; i < expected.RecordCount(); ++i) {
    CallRecord& want = expected.RecordAt(i);
    const CallRecord* have = mgr_->FindRecord(want.key);
    // Parking is only ever added to the expected record, never taken away, and the record is
    // rendered again so its row follows.
    if (have != nullptr && have->parked && !want.parked) {
      want.parked = true;
      want.Render(expected);
    }
  }

  std::set<std::string> wanted;
  for (size_t i = 0; i < expected.RecordCount(); ++i) {
    const CallRecord& want = expected.RecordAt(i);
    wanted.insert(KeyText(want.key));
    const CallRecord* have = mgr_->FindRecord(want.key);
    if (have == nullptr) {
      note("missing call " + KeyText(want.key));
      continue;
    }
    Row wantRow = want.GetRow();
    Row haveRow = have->GetRow();
    if (wantRow == nullptr || haveRow == nullptr) {
      // A row missing on both sides counts as equal; missing on one side only is reported.
      if ((wantRow == nullptr) != (haveRow == nullptr)) {
        note("call " + KeyText(want.key) +
             (haveRow ? " has a row it should not have" : " has no row"));
      }
      continue;
    }
    const std::vector<std::string> w = expectedActive.Texts(wantRow);
    const std::vector<std::string> h = active_.Texts(haveRow);
    // Cells 1 to 5 must match exactly; the time in cell 0 and the length in cell 6 are compared
    // with slack below, and a row not of seven cells always differs.
    bool same = w.size() == 7 && h.size() == 7;
    for (size_t c = 1; same && c <= 5; ++c) same = w[c] == h[c];
    if (same) {
      const int minutes = std::abs(MinutesOf(w[0]) - MinutesOf(h[0]));
      // Within a minute, or 1439 minutes apart across midnight: 23:59 against 0:00 passes. A
      // program time that cannot be read fails.
      same = MinutesOf(h[0]) >= 0 && (minutes <= 1 || minutes >= 24 * 60 - 1);
    }
    if (same) {
      const long seconds = std::labs(SecondsOf(w[6]) - SecondsOf(h[6]));
      // 01:10 against 01:20 is 10 s, and 10,000 ms is within the 15,000 ms slack.
      same = SecondsOf(h[6]) >= 0 && seconds * 1000 <= static_cast<long>(kLengthSlackMs);
    }
    if (same) same = expectedActive.ImageIndex(wantRow) == active_.ImageIndex(haveRow);
    if (!same) {
      note("call " + KeyText(want.key) + " shows " + Join(h) + " image " +
           std::to_string(active_.ImageIndex(haveRow)) + ", expected " + Join(w) + " image " +
           std::to_string(expectedActive.ImageIndex(wantRow)));
    }
  }
  // The reverse check: any record the program still holds that the system no longer has.
  for (size_t i = 0; i < mgr_->RecordCount(); ++i) {
    const CallKey& key = mgr_->RecordAt(i).key;
    if (wanted.count(KeyText(key)) == 0) note("call " + KeyText(key) + " is gone from the system");
  }
  // The row counts must agree as well, apart from the checks made record by record.
  if (active_.RowCount() != expectedActive.RowCount()) {
    note(std::to_string(active_.RowCount()) + " active rows, expected " +
         std::to_string(expectedActive.RowCount()));
  }
  if (reported > 8) out += "(" + std::to_string(reported - 8) + " more)\n";
  return out;
}

}  // namespace linnet::reliability
