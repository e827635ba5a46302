/*
 * Drives the program's Session and the simulator against each other over loopback UDP on one
 * virtual clock. The constructor sets ok_ only after the simulator starts and the link opens. From
 * then on, every ProcessMessages pumps datagrams both ways. Run advances the clock in steps that
 * stop at each simulator timer, and Second and Tick add the program's one-second timer. Difference
 * renders the system's current call list in a separate CallRecordMgr and compares it with the
 * program's records and active rows.
 */
#include "support/loopback_rig.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "calls/call_time_text.h"
#include "pbxsim/office_day_scenario.h"
#include "platform/udp_socket/udp_socket.h"

namespace linnet::testsupport {

namespace {

// "h:nn" as minutes of the day; -1 when unreadable.
int MinutesOf(const std::string& time) {
  int hours = 0;
  int minutes = 0;
  // Example: "8:05" gives 485; text without two numbers gives -1.
  if (std::sscanf(time.c_str(), "%d:%d", &hours, &minutes) != 2) return -1;
  return hours * 60 + minutes;
}

// "mm:ss" (minutes may have more digits) as seconds; -1 when unreadable.
long SecondsOf(const std::string& length) {
  long minutes = 0;
  long seconds = 0;
  // Example: "125:07" gives 7507.
  if (std::sscanf(length.c_str(), "%ld:%ld", &minutes, &seconds) != 2) return -1;
  return minutes * 60 + seconds;
}

std::string Join(const std::vector<std::string>& texts) {
  std::string out;
  // Bars around every cell keep empty cells visible: {"a","b"} gives "|a|b|", and an empty list
  // gives "|".
  for (const std::string& text : texts) out += "|" + text;
  return out + "|";
}

}  // namespace

LoopbackRig::LoopbackRig(RigOptions options) : options_(std::move(options)) {
  clock_.SetDateTimeOrigin(options_.dateTimeOrigin != 0 ? options_.dateTimeOrigin
                                                        : MakeDateTime(2024, 3, 4, 8, 0, 0));
  // A week of traffic must not grow the host's records.
  host_.keepEvents = false;
  host_.onEvent = [this](LinkEvent event) {
    ++counts_[event];
    // An event raised inside Session::Tick belongs to the tick being run, which ticks_ only counts
    // after Tick returns.
    if (onEvent) onEvent(event, inTick_ ? ticks_ + 1 : ticks_);
  };

  pbxsim::SimulatorOptions simulator;
  simulator.seed = options_.seed;
  simulator.heartbeatMs = options_.heartbeatMs;
  simulator.password = options_.password;
  simulator.identity = options_.identity;
  simulator.clock = [this] { return clock_.Now(); };
  sim_ = std::make_unique<pbxsim::PbxSimulator>(simulator);
  if (options_.officeDay) {
    pbxsim::OfficeDayOptions office;
    office.seed = options_.seed;
    office.callsPerMinute = options_.callsPerMinute;
    sim_->SetScenario(std::make_unique<pbxsim::OfficeDayScenario>(office));
  }
  // Each early return leaves ok_ false with the reason in error_ for Start and Error, and the
  // pumping hooks below are never installed.
  if (!sim_->Start(&error_)) return;

  SessionSetup setup;
  setup.ports.tftp = sim_->TftpPort();
  setup.ports.event = sim_->EventPort();
  setup.showRasCalls = [this] { return options_.showRasCalls; };
  session_ = std::make_unique<Session>(host_, active_, missed_, std::move(setup));
  if (!session_->OpenLink(&error_)) return;
  // The program's sleeps block the program but not the system; serving
  // events is where the program reads its socket.
  clock_.AddStepHook([this] { sim_->Poll(); });
  // Every ProcessMessages the link makes, including those inside its waits, hands datagrams over
  // both ways.
  host_.onProcessMessages = [this] { Pump(); };
  ok_ = true;
}

LoopbackRig::~LoopbackRig() {
  // The link logs out on its way; the system may still answer into nothing.
  host_.onProcessMessages = nullptr;
  host_.onEvent = nullptr;
  onEvent = nullptr;
  clock_.ClearStepHooks();
  session_.reset();
  sim_.reset();
}

bool LoopbackRig::Start(std::string* error) {
  if (!ok_) {
    if (error) *error = error_;
    return false;
  }
  if (!session_->Start(kLoopbackAddress, options_.password.c_str())) {
    if (error) *error = "the start-up login was not confirmed";
    return false;
  }
  Pump();
  return true;
}

bool LoopbackRig::Connect(const char* password) {
  if (!ok_) return false;
  // Start's result is not used; Synchronised after the hand-over decides.
  session_->Start(kLoopbackAddress, password ? password : options_.password.c_str());
  Pump();
  return session_->Synchronised();
}

void LoopbackRig::Pump() {
  if (!ok_) return;
  // Bounded, so a fault that makes the two sides ping-pong forever shows as
  // a failing test rather than a hang.
  for (int round = 0; round < 100000; ++round) {
    sim_->Poll();
    bool moved = false;
    while (Readable(session_->SocketHandle())) {
      session_->ReceiveAll();
      moved = true;
    }
    // What the session read may have made the simulator answer, so another round runs before the
    // simulator's sockets are checked.
    if (moved) continue;
    bool waiting = false;
    for (int fd : sim_->Fds()) waiting = waiting || Readable(fd);
    if (!waiting) return;
  }
}

void LoopbackRig::Run(uint32_t milliseconds) {
  uint32_t left = milliseconds;
  Pump();
  while (left > 0) {
    const int next = sim_->MillisecondsToNextTimer();
    uint32_t step = left;
    // Steps stop at the simulator's next timer when it falls inside the span; 0 or less takes the
    // rest at once. Example: Run(1000) with a timer due in 300 advances 300, pumps, then asks
    // again for the remaining 700.
    if (next > 0 && static_cast<uint32_t>(next) < left) step = static_cast<uint32_t>(next);
    clock_.Advance(step);
    left -= step;
    Pump();
  }
}

void LoopbackRig::Second() {
  Run(1000);
  Tick();
}

void LoopbackRig::Seconds(int count) {
  for (int i = 0; i < count; ++i) Second();
}

void LoopbackRig::Tick() {
  inTick_ = true;
  session_->Tick();
  inTick_ = false;
  // Counted after the tick, which is why events inside it were numbered ticks_ + 1.
  ++ticks_;
  Pump();
  // Clearing each tick keeps a soak from growing the host's records.
  host_.ClearRecords();
}

int LoopbackRig::SecondsUntilEqual(int limit) {
  for (int second = 0; second <= limit; ++second) {
    if (Difference().empty()) return second;
    // Checks before each second and once after the last. Limit 2 checks three times over two run
    // seconds, and no second runs after a match.
    if (second < limit) Second();
  }
  return -1;
}

uint64_t LoopbackRig::Count(LinkEvent event) const {
  auto it = counts_.find(event);
  return it == counts_.end() ? 0 : it->second;
}

std::string LoopbackRig::Difference() {
  std::string out;
  int reported = 0;
  auto note = [&out, &reported](const std::string& text) {
    // Every difference is counted, but only the first eight are written; the tail says how many
    // were dropped.
    if (++reported <= 8) out += text + "\n";
  };

  // What the system holds now, rendered by a manager of its own.
  InMemoryRowList expectedActive;
  InMemoryRowList expectedMissed;
  CallRecordMgr expected(
      expectedActive, expectedMissed,
      CallContext{[this] { return session_->SystemFamily(); },
                  [this] { return options_.showRasCalls; }, [this] { return clock_.DateTime(); }});
  for (const std::string& line : sim_->Calls().Lines(sim_->Now())) {
    expected.HandleCallLine(line.data(), line.size());
  }
  // A parked call keeps showing its In view after the park ends, and the
  // system's call list carries no history: the park the program has seen is
  // the one piece of the past the expected rendering takes over.
  CallRecordMgr& have = session_->Calls();
  for (size_t i = 0; i < expected.RecordCount(); ++i) {
    CallRecord& want = expected.RecordAt(i);
    const CallRecord* record = have.FindRecord(want.key);
    if (record != nullptr && record->parked && !want.parked) {
      want.parked = true;
      want.Render(expected);
    }
  }

  std::set<std::string> wanted;
  for (size_t i = 0; i < expected.RecordCount(); ++i) {
    const CallRecord& want = expected.RecordAt(i);
    const std::string key = want.key.Text();
    wanted.insert(key);
    const CallRecord* record = have.FindRecord(want.key);
    if (record == nullptr) {
      note("missing call " + key);
      continue;
    }
    Row wantRow = want.GetRow();
    Row haveRow = record->GetRow();
    if (wantRow == nullptr || haveRow == nullptr) {
      if ((wantRow == nullptr) != (haveRow == nullptr)) {
        note("call " + key + (haveRow ? " has a row it should not have" : " has no row"));
      }
      continue;
    }
    const std::vector<std::string> w = expectedActive.Texts(wantRow);
    const std::vector<std::string> h = active_.Texts(haveRow);
    // Cells 1 to 5 must match exactly; cells 0 and 6 are checked with slack below.
    bool same = w.size() == 7 && h.size() == 7;
    for (size_t c = 1; same && c <= 5; ++c) same = w[c] == h[c];
    if (same) {
      const int minutes = std::abs(MinutesOf(w[0]) - MinutesOf(h[0]));
      // Within a minute either way, also across midnight: 23:59 against 0:00 differs by 1439 and
      // passes.
      same = MinutesOf(h[0]) >= 0 && (minutes <= 1 || minutes >= 24 * 60 - 1);
    }
    if (same) {
      const long seconds = std::labs(SecondsOf(w[6]) - SecondsOf(h[6]));
      // With 15000 ms of slack, "01:20" against "01:06" passes.
      same = SecondsOf(h[6]) >= 0 && seconds * 1000 <= static_cast<long>(kLengthSlackMs);
    }
    if (same) same = expectedActive.ImageIndex(wantRow) == active_.ImageIndex(haveRow);
    if (!same) {
      note("call " + key + " shows " + Join(h) + " image " +
           std::to_string(active_.ImageIndex(haveRow)) + ", expected " + Join(w) + " image " +
           std::to_string(expectedActive.ImageIndex(wantRow)));
    }
  }
  for (size_t i = 0; i < have.RecordCount(); ++i) {
    const CallKey& key = have.RecordAt(i).key;
    // A record the program still holds that the system no longer lists.
    if (wanted.count(key.Text()) == 0) note("call " + key.Text() + " is gone from the system");
  }
  if (active_.RowCount() != expectedActive.RowCount()) {
    note(std::to_string(active_.RowCount()) + " active rows, expected " +
         std::to_string(expectedActive.RowCount()));
  }
  if (reported > 8) out += "(" + std::to_string(reported - 8) + " more)\n";
  return out;
}

}  // namespace linnet::testsupport
