/*
 * Generates a simulated office day in a CallTable. Calls arrive at random with exponentially
 * distributed gaps, and each arrival schedules its whole life in advance as steps in steps_, keyed
 * by scenario milliseconds: creation, state changes, holds, transfers and removal. Advance turns
 * elapsed wall-clock time into scenario time through options_.speed and plays arrivals and due
 * steps in time order. NextDue maps the next scenario event back to a wall-clock time for the
 * caller's timer. Begin must run before Advance, and every choice comes from one seeded SimRandom,
 * so a seed reproduces the same day.
 */
#include "office_day_scenario.h"

#include <cmath>

#include "office_directory.h"

namespace linnet::pbxsim {

namespace {

// The index is drawn from Range(0, size - 1), so each element of the array can be picked.
template <typename Array>
const auto& Pick(SimRandom& random, const Array& array) {
  return array[random.Range(0, static_cast<uint32_t>(array.size() - 1))];
}

}  // namespace

OfficeDayScenario::OfficeDayScenario(OfficeDayOptions options)
    : options_(options), random_(options.seed) {}

// nextId_ and callsStarted_ are not reset here, so a second Begin continues the numbering; the two
// opening calls are created at scenario time 0 by the Advance call at the end.
void OfficeDayScenario::Begin(CallTable& calls, uint32_t now) {
  lastNow_ = now;
  scenarioExact_ = 0;
  scenarioMs_ = 0;
  steps_.clear();
  // Open on a working office rather than an empty one.
  OutgoingCall(0, nextId_++);
  IncomingCall(0, nextId_++);
  callsStarted_ += 2;
  nextArrival_ = Seconds(2, 6);
  Advance(calls, now);
}

void OfficeDayScenario::Advance(CallTable& calls, uint32_t now) {
  // The unsigned subtraction wraps correctly. scenarioExact_ is a double, so fractions accumulate:
  // at speed 0.5, 3 ms adds 1.5, scenarioMs_ gains 1, and the remaining 0.5 is kept for the next
  // call.
  const uint32_t delta = now - lastNow_;
  lastNow_ = now;
  if (options_.speed > 0) scenarioExact_ += delta * options_.speed;
  scenarioMs_ = static_cast<uint64_t>(scenarioExact_);
  for (;;) {
    const bool stepDue = !steps_.empty() && steps_.begin()->first <= scenarioMs_;
    const bool arrivalDue = nextArrival_ <= scenarioMs_;
    // On a tie the arrival is processed before the step. An arrival beyond maxCalls starts no
    // call, but the next arrival is still scheduled, so the rate holds once calls end.
    if (arrivalDue && (!stepDue || nextArrival_ <= steps_.begin()->first)) {
      if (calls.Size() < options_.maxCalls) StartCall(nextArrival_);
      nextArrival_ += NextArrivalGap();
      continue;
    }
    if (!stepDue) break;
    // The step is copied before erase, because erase destroys the element the iterator points to.
    const Step step = steps_.begin()->second;
    steps_.erase(steps_.begin());
    Apply(calls, step, now);
  }
}

std::optional<uint32_t> OfficeDayScenario::NextDue(uint32_t now) const {
  if (options_.speed <= 0) return std::nullopt;
  uint64_t earliest = nextArrival_;
  if (!steps_.empty() && steps_.begin()->first < earliest) earliest = steps_.begin()->first;
  // This projects the time since the last Advance without changing any state.
  const double atNow = scenarioExact_ + static_cast<uint32_t>(now - lastNow_) * options_.speed;
  // ceil keeps the answer from being early: earliest 1000, atNow 995 and speed 10 give 0.5, which
  // becomes 1 ms.
  const double wait = std::ceil((static_cast<double>(earliest) - atNow) / options_.speed);
  if (wait <= 0) return now;
  // The wait is capped at one hour of wall-clock time.
  return now + static_cast<uint32_t>(std::min(wait, 3600000.0));
}

void OfficeDayScenario::At(uint64_t ms, Step step) { steps_.emplace(ms, std::move(step)); }

void OfficeDayScenario::Create(uint64_t ms, const SimCall& call) {
  Step step;
  step.key = call.key;
  step.kind = Step::Kind::Create;
  step.created = call;
  At(ms, std::move(step));
}

void OfficeDayScenario::Modify(uint64_t ms, const SimCallKey& key, Change change) {
  Step step;
  step.key = key;
  step.kind = Step::Kind::Change;
  step.change = std::move(change);
  At(ms, std::move(step));
}

void OfficeDayScenario::Remove(uint64_t ms, const SimCallKey& key) {
  Step step;
  step.key = key;
  step.kind = Step::Kind::Remove;
  At(ms, std::move(step));
}

void OfficeDayScenario::Apply(CallTable& calls, const Step& step, uint32_t now) {
  switch (step.kind) {
    case Step::Kind::Create:
      calls.Upsert(step.created, now);
      break;
    case Step::Kind::Change: {
      // The call may have been deleted from outside (a command); then its
      // script has nothing left to change.
      const SimCall* current = calls.Find(step.key);
      // Remove steps are passed to calls.Remove even when a command has already deleted the call.
      if (current == nullptr) break;
      SimCall changed = *current;
      step.change(changed);
      calls.Upsert(changed, now);
      break;
    }
    case Step::Kind::Remove:
      calls.Remove(step.key);
      break;
  }
}

void OfficeDayScenario::StartCall(uint64_t at) {
  ++callsStarted_;
  const uint32_t id = nextId_++;
  // The call mix is about 45% incoming, 35% outgoing and 20% internal.
  const double kind = random_.Uniform();
  if (kind < 0.45) {
    IncomingCall(at, id);
  } else if (kind < 0.8) {
    OutgoingCall(at, id);
  } else {
    InternalCall(at, id);
  }
}

// An outside caller rings an extension, directly or through a hunt group.
// Some give up before anyone answers (missed calls); some are transferred.
void OfficeDayScenario::IncomingCall(uint64_t at, uint32_t id) {
  const Extension& ext = Pick(random_, kExtensions);
  const Contact& caller = Pick(random_, kContacts);
  SimCall call;
  call.key = {id, 2, 1};
  call.stateB = 1;
  call.stateA = 1;
  call.aName = Pick(random_, kLines);
  call.aKind = kKindLine;
  call.bName = ext.name;
  call.bTarget = random_.Chance(0.25) ? std::string(Pick(random_, kGroups)) : std::string();
  call.bKind = kKindExtension;
  call.bRef = ext.number;
  call.calledNumber = kMainNumber;
  call.callingNumber = caller.number;
  call.callingName = caller.name;
  call.inFlag = 1;
  Create(at, call);
  const SimCallKey key = call.key;

  // In 30% of cases the caller hangs up while it rings; of the answered calls, 15% are transferred
  // after a consultation hold. The rest talk, with a hold a third of the way through in 20% of
  // them.
  uint64_t t = at + Seconds(4, 25);
  if (random_.Chance(0.3)) {
    Remove(t, key);  // the caller hung up while it rang
    return;
  }
  Modify(t, key, [](SimCall& c) {
    c.stateB = 2;
    c.stateA = 2;
  });
  if (random_.Chance(0.15)) {
    // Consult on hold, then hand the caller to a colleague.
    t += Seconds(10, 40);
    Modify(t, key, [](SimCall& c) {
      c.holdCode = 1;
      c.musicOn = 1;
    });
    const Extension& other = Pick(random_, kExtensions);
    t += Seconds(4, 12);
    Modify(t, key, [other](SimCall& c) {
      c.holdCode = 0;
      c.musicOn = 0;
      c.bName = other.name;
      c.bRef = other.number;
      c.bTarget.clear();
      c.stateB = 1;
    });
    t += Seconds(3, 10);
    Modify(t, key, [](SimCall& c) { c.stateB = 2; });
    Remove(t + Seconds(20, 180), key);
    return;
  }
  uint64_t talk = random_.Chance(0.25) ? Seconds(90, 420) : Seconds(20, 90);
  if (random_.Chance(0.2)) {
    const uint64_t holdAt = t + talk / 3;
    const uint64_t holdFor = Seconds(10, 40);
    Modify(holdAt, key, [](SimCall& c) {
      c.holdCode = 1;
      c.musicOn = 1;
    });
    Modify(holdAt + holdFor, key, [](SimCall& c) {
      c.holdCode = 0;
      c.musicOn = 0;
    });
    // The hold lengthens the call, so the removal moves back by the time spent on hold.
    talk += holdFor;
  }
  Remove(t + talk, key);
}

// An extension dials out on a line; the far end answers or not. Answered
// calls may be held (with or without music) or parked and picked up again.
void OfficeDayScenario::OutgoingCall(uint64_t at, uint32_t id) {
  const Extension& ext = Pick(random_, kExtensions);
  const Contact& dest = Pick(random_, kContacts);
  SimCall call;
  call.key = {id, 1, 0};
  call.stateA = 7;
  call.aName = ext.name;
  call.aKind = kKindExtension;
  call.aRef = ext.number;
  call.bName = Pick(random_, kLines);
  call.bKind = kKindLine;
  call.calledNumber = dest.number;
  call.calledName = dest.name;
  call.callingNumber = std::to_string(ext.number);
  call.callingName = ext.name;
  Create(at, call);
  const SimCallKey key = call.key;

  // The call rings 2 to 6 s after creation. In 20% of cases it is removed 15 to 30 s later
  // unanswered; otherwise it is answered 3 to 20 s after ringing starts.
  uint64_t t = at + Seconds(2, 6);
  Modify(t, key, [](SimCall& c) {
    c.stateA = 1;
    c.stateB = 1;
  });
  if (random_.Chance(0.2)) {
    Remove(t + Seconds(15, 30), key);  // nobody answered
    return;
  }
  t += Seconds(3, 20);
  Modify(t, key, [](SimCall& c) {
    c.stateA = 2;
    c.stateB = 2;
  });
  uint64_t talk = random_.Chance(0.25) ? Seconds(120, 480) : Seconds(15, 120);
  if (random_.Chance(0.2)) {
    const uint32_t music = random_.Chance(0.5) ? 1 : 0;
    const uint64_t holdAt = t + talk / 2;
    const uint64_t holdFor = Seconds(10, 45);
    Modify(holdAt, key, [music](SimCall& c) {
      c.holdCode = 1;
      c.musicOn = music;
    });
    Modify(holdAt + holdFor, key, [](SimCall& c) {
      c.holdCode = 0;
      c.musicOn = 0;
    });
    talk += holdFor;
  } else if (random_.Chance(0.12)) {
    const uint64_t parkAt = t + Seconds(10, 40);
    const uint64_t parkFor = Seconds(15, 60);
    Modify(parkAt, key, [](SimCall& c) {
      c.holdCode = 1;
      c.stateA = 11;
    });
    Modify(parkAt + parkFor, key, [](SimCall& c) {
      c.holdCode = 0;
      c.stateA = 2;
    });
    // The talk time is recomputed from the pickup: with t 0, parkAt 30 s, parkFor 40 s and 60 s
    // drawn, talk is 130 s, so the removal comes 60 s after the call is picked up again.
    talk = parkAt + parkFor - t + Seconds(20, 120);
  }
  Remove(t + talk, key);
}

// One extension calls another; unanswered ones become missed calls.
void OfficeDayScenario::InternalCall(uint64_t at, uint32_t id) {
  // b is drawn from one value fewer and shifted up past a, so it never equals a and stays uniform.
  // With five extensions and a = 2, the draws 0, 1, 2, 3 map to 0, 1, 3, 4.
  const uint32_t a = random_.Range(0, kExtensions.size() - 1);
  uint32_t b = random_.Range(0, kExtensions.size() - 2);
  if (b >= a) ++b;
  const Extension& from = kExtensions[a];
  const Extension& to = kExtensions[b];
  SimCall call;
  call.key = {id, 3, 1};
  call.stateB = 1;
  call.stateA = 1;
  call.aName = from.name;
  call.aKind = kKindExtension;
  call.aRef = from.number;
  call.bName = to.name;
  call.bKind = kKindExtension;
  call.bRef = to.number;
  call.calledNumber = std::to_string(to.number);
  call.calledName = to.name;
  call.callingNumber = std::to_string(from.number);
  call.callingName = from.name;
  Create(at, call);
  const SimCallKey key = call.key;

  const uint64_t t = at + Seconds(3, 12);
  // In 25% of cases the internal call is never answered and is removed 5 to 10 s after it would
  // have been.
  if (random_.Chance(0.25)) {
    Remove(t + Seconds(5, 10), key);
    return;
  }
  Modify(t, key, [](SimCall& c) {
    c.stateB = 2;
    c.stateA = 2;
  });
  Remove(t + Seconds(10, 180), key);
}

// The gap is exponential, found by inverting its distribution, with a mean of 60000 /
// callsPerMinute ms; 2 calls per minute gives a 30000 ms mean. Gaps are clamped to between 1 s and
// ten means, and a rate of 0 or less counts as 1.
uint64_t OfficeDayScenario::NextArrivalGap() {
  const double mean = 60000.0 / (options_.callsPerMinute > 0 ? options_.callsPerMinute : 1);
  double gap = -std::log(1.0 - random_.Uniform()) * mean;
  if (gap < 1000) gap = 1000;
  if (gap > 10 * mean) gap = 10 * mean;
  return static_cast<uint64_t>(gap);
}

// Returns a random duration in milliseconds, drawn from Range between low and high seconds.
uint64_t OfficeDayScenario::Seconds(uint32_t low, uint32_t high) {
  return uint64_t{random_.Range(low * 1000, high * 1000)};
}

}  // namespace linnet::pbxsim
