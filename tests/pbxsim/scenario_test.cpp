/*
 * Tests the scenarios that script call traffic over a CallTable: the seeded office day, the fixed
 * static set and the factory that makes them by name. RunScenario plays a scenario the way a poll
 * loop would. It calls Begin once, then repeatedly asks NextDue for the next timer and calls
 * Advance at that clock, until the clock time is used up. The table's listener records every line
 * the scenario causes. The tests then read those lines back with GrammarReader to count kinds of
 * calls and to check their format.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "grammar_reader.h"
#include "pbxsim/call_table.h"
#include "pbxsim/office_day_scenario.h"
#include "pbxsim/scenario_factory.h"
#include "pbxsim/static_scenario.h"

namespace linnet::pbxsim::test {
namespace {

// Runs a scenario over a call table for `clockMs` of clock time, stepping
// from timer to timer as a poll loop would, and records every line.
std::vector<std::string> RunScenario(Scenario& scenario, uint32_t clockMs,
                                     CallTable* tableOut = nullptr) {
  CallTable local;
  // A caller-supplied table is filled in place, so the test can look at the calls left afterwards.
  CallTable& table = tableOut ? *tableOut : local;
  std::vector<std::string> lines;
  table.SetListener([&lines](const std::string& line) { lines.push_back(line); });
  // The clock starts at 5000, so a run of clockMs ends at 5000 + clockMs: for one hour that is
  // 3605000.
  uint32_t now = 5000;
  const uint32_t end = now + clockMs;
  scenario.Begin(table, now);
  // The differences are taken as signed 32-bit values, so the comparisons still hold if the clock
  // wraps.
  while (static_cast<int32_t>(end - now) > 0) {
    const auto due = scenario.NextDue(now);
    // A scenario with no more timers ends the run early.
    if (!due) break;
    EXPECT_TRUE(static_cast<int32_t>(*due - now) >= 0);
    // A timer due after the end is clamped to the end, so the last Advance never runs past the
    // asked time.
    now = static_cast<int32_t>(*due - end) < 0 ? *due : end;
    scenario.Advance(table, now);
  }
  return lines;
}

TEST(OfficeDay, SameSeedSameDayOtherSeedOtherDay) {
  OfficeDayScenario a({.seed = 3}), b({.seed = 3}), c({.seed = 4});
  const auto lines = RunScenario(a, 3600000);
  // The same seed gives exactly the same lines, and another seed gives different ones.
  EXPECT_EQ(lines, RunScenario(b, 3600000));
  EXPECT_NE(lines, RunScenario(c, 3600000));
}

TEST(OfficeDay, AnHourOfRealisticTraffic) {
  OfficeDayScenario day({.seed = 11});
  const auto lines = RunScenario(day, 3600000);
  // About 2.5 calls a minute.
  EXPECT_GT(day.CallsStarted(), 100u);
  // About 2.5 calls a minute over 60 minutes is about 150; the bounds allow for the seed's spread.
  EXPECT_LT(day.CallsStarted(), 220u);

  struct Seen {
    bool incoming = false;
    bool connected = false;
    bool deleted = false;
  };
  std::map<std::pair<uint32_t, uint32_t>, Seen> calls;
  int missed = 0, held = 0, music = 0, parked = 0, outgoing = 0, internal = 0, viaGroup = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    GrammarReader reader(line);
    const ReadCall r = reader.Read();
    EXPECT_FALSE(r.ranPastEnd);
    Seen& seen = calls[{r.idFirst, r.idSecond}];
    if (r.deleted) {
      EXPECT_FALSE(seen.deleted) << "deleted twice";
      seen.deleted = true;
      // A missed call is an incoming one deleted without ever reaching stateB 2.
      if (seen.incoming && !seen.connected) ++missed;
      continue;
    }
    // A full read leaves nothing, so these listener lines carry no \r\n ending and no trailing
    // text.
    EXPECT_EQ(reader.Rest(), "");
    EXPECT_FALSE(seen.deleted) << "changed after deletion";
    EXPECT_TRUE(r.hasTime);
    EXPECT_TRUE(r.hasStateA);
    // Incoming calls are those with a nonzero third id part.
    seen.incoming = r.hasThird && r.idThird != 0;
    if (r.stateB == 2) seen.connected = true;
    // A call counts as held only while both sides are in state 2 and holdCode is neither 0 nor 3.
    if (r.holdCode != 0 && r.holdCode != 3 && r.stateA == 2 && r.stateB == 2) {
      ++held;
      if (r.musicOn) ++music;
    }
    if (r.stateA == 11) ++parked;
    if (!seen.incoming) ++outgoing;
    if (r.idSecond == 3) ++internal;
    if (!r.bTarget.empty()) ++viaGroup;
    // Texts a client shows stay clean of line breaks.
    EXPECT_EQ(r.aName.find('\r'), std::string::npos);
  }
  EXPECT_GT(missed, 5);
  EXPECT_GT(held, 3);
  EXPECT_GT(music, 0);
  EXPECT_GT(parked, 0);
  EXPECT_GT(outgoing, 0);
  EXPECT_GT(internal, 0);
  EXPECT_GT(viaGroup, 0);
}

TEST(OfficeDay, SpeedCompressesTime) {
  // Speed 10 over 60 s of clock time covers the same scenario time as speed 1 over 600 s, so both
  // runs give the same lines in the same order.
  OfficeDayScenario slow({.seed = 5, .speed = 1}), fast({.seed = 5, .speed = 10});
  CallTable slowTable, fastTable;
  const auto slowLines = RunScenario(slow, 600000, &slowTable);
  const auto fastLines = RunScenario(fast, 60000, &fastTable);
  EXPECT_EQ(fast.ScenarioMs(), slow.ScenarioMs());
  ASSERT_EQ(fastLines.size(), slowLines.size());
  for (size_t i = 0; i < fastLines.size(); ++i) {
    const ReadCall s = ReadCallLine(slowLines[i]);
    const ReadCall f = ReadCallLine(fastLines[i]);
    EXPECT_EQ(f.idFirst, s.idFirst);
    EXPECT_EQ(f.stateB, s.stateB);
    EXPECT_EQ(f.deleted, s.deleted);
  }
  // Lengths are clock time: the fast day's calls are ten times shorter.
  ASSERT_EQ(fastTable.Keys(), slowTable.Keys());
  ASSERT_FALSE(fastTable.Keys().empty());
  for (const SimCallKey& key : fastTable.Keys()) {
    // 605000 and 65000 are the end clocks of the two runs, each 5000 plus its run length. Each
    // fast call's age should be a tenth of the slow one, within 10 ms.
    const uint32_t slowMs = slowTable.ElapsedMs(key, 605000);
    const uint32_t fastMs = fastTable.ElapsedMs(key, 65000);
    EXPECT_NEAR(fastMs, slowMs / 10.0, 10.0);
  }
}

TEST(OfficeDay, StepsOfACallDeletedFromOutsideAreSkipped) {
  OfficeDayScenario day({.seed = 2});
  CallTable table;
  // Begin at clock 0 creates at least two calls at once. Clearing the table removes them while the
  // scenario still has steps planned for them.
  day.Begin(table, 0);
  ASSERT_GE(table.Size(), 2u);
  table.Clear();
  std::vector<std::string> lines;
  table.SetListener([&lines](const std::string& line) { lines.push_back(line); });
  day.Advance(table, 30000);
  // Only calls started after the clear appear.
  for (const std::string& line : lines) {
    EXPECT_GE(ReadCallLine(line).idFirst, 19u) << line;
  }
}

TEST(StaticScenario, SixCallsOfEveryKind) {
  StaticScenario scenario;
  CallTable table;
  scenario.Begin(table, 100000);
  EXPECT_EQ(table.Size(), 6u);
  // NextDue is empty, so the static scenario plans no later changes.
  EXPECT_FALSE(scenario.NextDue(100000));
  std::set<uint32_t> statesA;
  for (const std::string& line : table.Lines(100000)) {
    const ReadCall r = ReadCallLine(line);
    statesA.insert(r.stateA);
  }
  EXPECT_TRUE(statesA.count(11));
  EXPECT_TRUE(statesA.count(2));
}

TEST(ScenarioFactory, KnowsThreeNames) {
  EXPECT_EQ(MakeScenario("office-day", 1, 1)->Name(), "office-day");
  EXPECT_EQ(MakeScenario("idle", 1, 1)->Name(), "idle");
  EXPECT_EQ(MakeScenario("static", 1, 1)->Name(), "static");
  // An unknown name gives nullptr rather than a fallback scenario.
  EXPECT_EQ(MakeScenario("rush-hour", 1, 1), nullptr);
}

}  // namespace
}  // namespace linnet::pbxsim::test
