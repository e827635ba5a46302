/*
 * Tests the simulator's call lines. FormatCallLine is checked against the label lengths a client
 * skips and read back field by field through GrammarReader. The tests also cover removal of
 * characters that would end a field early, deleted lines, parsing of key text, and how CallTable
 * reports changes and keeps each call's start time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar_reader.h"
#include "pbxsim/call_table.h"
#include "pbxsim/sim_call.h"

namespace linnet::pbxsim::test {
namespace {

// A key flag of 0 gives a two-part id, "17.3"; InternalSample's flag of 1 gives "17.3.1".
SimCall OutgoingSample() {
  SimCall c;
  c.key = {17, 3, 0};
  c.stateB = 1;
  c.aName = "Reception";
  c.aRef = 201;
  c.bName = "Line 1";
  c.bKind = 2;
  c.calledNumber = "9012345";
  c.callingNumber = "201";
  c.callingName = "Reception";
  c.stateA = 7;
  return c;
}

SimCall InternalSample() {
  SimCall c;
  c.key = {17, 3, 1};
  c.stateB = 2;
  c.aName = "Reception";
  c.aRef = 201;
  c.bName = "Sales";
  c.bTarget = "Stores";
  c.bRef = 305;
  c.calledNumber = "305";
  c.calledName = "Stores";
  c.callingNumber = "201";
  c.callingName = "Reception";
  c.stateA = 2;
  return c;
}

// Replaces every label with x's of the same length, which is all a client
// sees of it.
std::string MaskLabels(std::string line) {
  // Each label is looked for as a space, the label and an equals sign. Only the first match is
  // masked, and a label that is missing fails the test without stopping the loop.
  for (std::string_view label : {kLabelStateB, kLabelHold, kLabelMedia, kLabelFrom, kLabelDest,
                                 kLabelCalled, kLabelCalling, kLabelIncoming, kLabelStateA}) {
    const std::string needle = " " + std::string(label) + "=";
    const size_t at = line.find(needle);
    EXPECT_NE(at, std::string::npos) << label;
    // The replacement keeps the same length, so field positions and values stay as formatted.
    if (at != std::string::npos) line.replace(at + 1, label.size(), label.size(), 'x');
  }
  return line;
}

TEST(CallLine, LabelsHaveTheSkipLengthsOfTheGrammar) {
  // Time is left out of the mask list, so it keeps its name. The parenthesised pairs come from
  // kind and ref, e.g. aKind 0 and aRef 201 give (0.201), and an empty target or called name gives
  // [] or ().
  EXPECT_EQ(MaskLabels(FormatCallLine(OutgoingSample(), 4000)),
            "CALL: 17.3 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Line 1\" [] "
            "(2.0) xxxxxxxxx=9012345 () xxxxxxxxxx=201 (Reception) xxxxxxxx=0 Time=4000 "
            "xxxxxx=7");
  EXPECT_EQ(MaskLabels(FormatCallLine(InternalSample(), 65000)),
            "CALL: 17.3.1 xxxxx=2 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Sales\" "
            "[Stores] (0.305) xxxxxxxxx=305 (Stores) xxxxxxxxxx=201 (Reception) xxxxxxxx=0 "
            "Time=65000 xxxxxx=2");
}

TEST(CallLine, ReadsBackFieldForField) {
  SimCall full;
  // Edge values: the largest uint32 key part, a negative kind, and names that contain a space, a
  // high byte, an unbalanced parenthesis, an ampersand or a plus sign.
  full.key = {4294967295u, 0, 2};
  full.stateB = 12;
  full.holdCode = 1;
  full.extraNumber = 77;
  full.musicOn = 1;
  full.aName = "A \xBB name";
  full.aKind = -1;
  full.aRef = 99999;
  full.bName = "Sales 2";
  full.bTarget = "Sales Team";
  full.bKind = 11;
  full.bRef = 7;
  full.calledNumber = "0800123456";
  full.calledName = "Parts (UK";
  full.callingNumber = "+441632960123";
  full.callingName = "Harper & Sons";
  full.inFlag = 1;
  full.stateA = 11;

  SimCall empty;
  // Every field except the key is left at its default, so empty texts and zero codes must read
  // back too, and a Time of 0 still counts as present.
  empty.key = {1, 2, 0};

  struct Case {
    SimCall call;
    uint32_t elapsed;
  };
  for (const Case& t : {Case{OutgoingSample(), 4000}, Case{InternalSample(), 65000},
                        Case{full, 6005000}, Case{empty, 0}}) {
    const std::string line = FormatCallLine(t.call, t.elapsed);
    SCOPED_TRACE(line);
    GrammarReader reader(line);
    const ReadCall r = reader.Read();
    // The reader must end exactly at the line's end: it may neither run past it nor leave text
    // behind.
    EXPECT_FALSE(r.ranPastEnd);
    EXPECT_EQ(reader.Rest(), "");
    EXPECT_EQ(r.idFirst, t.call.key.first);
    EXPECT_EQ(r.idSecond, t.call.key.second);
    // hasThird follows the flag, so a zero flag writes no third part and reads back as 0.
    EXPECT_EQ(r.hasThird, t.call.key.flag != 0);
    EXPECT_EQ(r.idThird, t.call.key.flag);
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(r.stateB, t.call.stateB);
    EXPECT_EQ(r.holdCode, t.call.holdCode);
    EXPECT_EQ(r.extraNumber, t.call.extraNumber);
    EXPECT_EQ(r.musicOn, t.call.musicOn);
    EXPECT_EQ(r.aName, t.call.aName);
    // The reader's kind is cast to int32_t before the comparison, so the -1 is checked through
    // that cast.
    EXPECT_EQ(static_cast<int32_t>(r.aKind), t.call.aKind);
    EXPECT_EQ(r.aRef, t.call.aRef);
    EXPECT_EQ(r.bName, t.call.bName);
    EXPECT_EQ(r.bTarget, t.call.bTarget);
    EXPECT_EQ(static_cast<int32_t>(r.bKind), t.call.bKind);
    EXPECT_EQ(r.bRef, t.call.bRef);
    EXPECT_EQ(r.calledNumber, t.call.calledNumber);
    EXPECT_EQ(r.calledName, t.call.calledName);
    EXPECT_EQ(r.callingNumber, t.call.callingNumber);
    EXPECT_EQ(r.callingName, t.call.callingName);
    EXPECT_EQ(r.inFlag, t.call.inFlag);
    EXPECT_TRUE(r.hasTime);
    EXPECT_EQ(r.elapsedMs, t.elapsed);
    EXPECT_TRUE(r.hasStateA);
    EXPECT_EQ(r.stateA, t.call.stateA);
  }
}

TEST(CallLine, LeavesOutCharactersThatWouldEndAFieldEarly) {
  SimCall c = OutgoingSample();
  // Quotes, CR, LF, ']' and the space inside a number are dropped. In the bracketed names only ')'
  // is dropped, so "Dr (x) Who" reads back as "Dr (x Who", with its spaces kept.
  c.aName = "Re\"cep\rtion";
  c.bName = "Line\n1\"";
  c.bTarget = "Gr]oup";
  c.calledNumber = "901 2345";
  c.calledName = "Dr (x) Who";
  c.callingNumber = " 201";
  c.callingName = "Front)Desk";
  const ReadCall r = ReadCallLine(FormatCallLine(c, 0));
  EXPECT_EQ(r.aName, "Reception");
  EXPECT_EQ(r.bName, "Line1");
  EXPECT_EQ(r.bTarget, "Group");
  EXPECT_EQ(r.calledNumber, "9012345");
  EXPECT_EQ(r.calledName, "Dr (x Who");
  EXPECT_EQ(r.callingNumber, "201");
  EXPECT_EQ(r.callingName, "FrontDesk");
  EXPECT_EQ(r.stateA, 7u);
}

TEST(CallLine, DeletedLineAndKeys) {
  // A zero flag leaves out the third part of the key here as well.
  EXPECT_EQ(FormatDeletedLine({17, 3, 1}), "CALL: 17.3.1 Deleted");
  EXPECT_EQ(FormatDeletedLine({5, 7, 0}), "CALL: 5.7 Deleted");
  EXPECT_TRUE(ReadCallLine(FormatDeletedLine({17, 3, 1})).deleted);

  struct Case {
    const char* text;
    bool ok;
    SimCallKey key;
  };
  for (const Case& t :
       {Case{"17.3", true, {17, 3, 0}}, Case{"17.3.1", true, {17, 3, 1}},
        Case{"5.7.0", true, {5, 7, 0}}, Case{"17", false, {}}, Case{"17.", false, {}},
        Case{"17.3.", false, {}}, Case{"17.3.1.4", false, {}}, Case{"a.b", false, {}},
        Case{"17.3x", false, {}}}) {
    const auto key = ParseKeyText(t.text);
    EXPECT_EQ(key.has_value(), t.ok) << t.text;
    if (key && t.ok) {
      EXPECT_EQ(*key, t.key) << t.text;
    }
  }
}

TEST(CallTable, ReportsEveryChangeAndKeepsTheStartTime) {
  CallTable table;
  std::vector<std::string> lines;
  table.SetListener([&lines](const std::string& line) { lines.push_back(line); });

  SimCall c = OutgoingSample();
  // At 10000 with 4000 elapsed the start is fixed at 6000. The later upsert without an elapsed
  // time keeps it, so the line at 15000 shows 9000, and ElapsedMs at 20000 gives 14000.
  table.Upsert(c, 10000, 4000);  // began at 6000
  c.stateA = 2;
  table.Upsert(c, 15000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ReadCallLine(lines[0]).elapsedMs, 4000u);
  EXPECT_EQ(ReadCallLine(lines[1]).elapsedMs, 9000u);
  EXPECT_EQ(ReadCallLine(lines[1]).stateA, 2u);
  EXPECT_EQ(table.ElapsedMs(c.key, 20000), 14000u);

  table.Upsert(InternalSample(), 15000);
  // The internal call began at 15000, so at 16000 it shows 1000. Each line in the list text ends
  // in CRLF.
  EXPECT_EQ(table.CallListText(16000),
            FormatCallLine(c, 10000) + "\r\n" + FormatCallLine(InternalSample(), 1000) + "\r\n");

  EXPECT_TRUE(table.Remove(c.key));
  // A second Remove of the same key returns false.
  EXPECT_FALSE(table.Remove(c.key));
  EXPECT_EQ(lines.back(), "CALL: 17.3 Deleted");
  // Clear reports each call still held as deleted, and the list text becomes empty.
  table.Clear();
  EXPECT_EQ(lines.back(), "CALL: 17.3.1 Deleted");
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.CallListText(0), "");
}

}  // namespace
}  // namespace linnet::pbxsim::test
