/*
 * Exercises the reader that fills a CallRecord from one "CALL:" text line and the view builder
 * that turns a record into display rows. ParseLine parses a line into a record and returns the
 * line's key. MakeLine builds a line from LineFields defaults, and each test overrides only the
 * fields it cares about. The view tests then call ComputeViews with a family number and a RAS
 * switch. They check which Out, In and In/Out rows come out, with status text taken from
 * StateNameTable. The last suites check the state name table and the length, time and date text
 * helpers.
 */
#include "calls/call_record.h"

#include <gtest/gtest.h>

#include <string>

#include "calls/call_line_builder.h"
#include "calls/call_time_text.h"
#include "calls/state_name_table.h"

namespace linnet {
namespace {

using testing::LineFields;
using testing::MakeLine;
using testing::ParseLine;

// A complete outgoing line in the reader's field order. Later tests rely on its values: key 17.3,
// A name "Reception", A ref 201, time 4000 and A state 7.
constexpr const char* kOutgoingSample =
    "CALL: 17.3 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Line 1\" [] (2.0) "
    "xxxxxxxxx=9012345 () xxxxxxxxxx=201 (Reception) xxxxxxxx=0 Time=4000 xxxxxx=7";

// Checks every field against the sample. The key has no third part, so its flag is false, and the
// empty B target "[]" reads as an empty text. After this single line both the connected and the
// deleted marks are still clear.
TEST(CallRecordTest, ReadsEveryFieldOfAnOutgoingLine) {
  CallRecord record(CallKey{}, 0);
  CallKey key = ParseLine(kOutgoingSample, &record);
  EXPECT_EQ(key, (CallKey{17, 3, false}));
  EXPECT_EQ(record.stateB, 1u);
  EXPECT_EQ(record.holdCode, 0u);
  EXPECT_EQ(record.extraNumber, 0u);
  EXPECT_EQ(record.musicOn, 0u);
  EXPECT_EQ(record.aName.View(), "Reception");
  EXPECT_EQ(record.aKind, 0);
  EXPECT_EQ(record.aRef, 201u);
  EXPECT_EQ(record.bName.View(), "Line 1");
  EXPECT_EQ(record.bTarget.View(), "");
  EXPECT_EQ(record.bKind, 2);
  EXPECT_EQ(record.bRef, 0u);
  EXPECT_EQ(record.calledNumber.View(), "9012345");
  EXPECT_EQ(record.calledName.View(), "");
  EXPECT_EQ(record.callingNumber.View(), "201");
  EXPECT_EQ(record.callingName.View(), "Reception");
  EXPECT_EQ(record.inFlag, 0);
  EXPECT_EQ(record.elapsedMs, 4000u);
  EXPECT_EQ(record.stateA, 7u);
  EXPECT_FALSE(record.everConnected);
  EXPECT_FALSE(record.deleted);
}

// One key text and the key it must parse to.
struct KeyCase {
  const char* head;
  CallKey key;
};

class ParseKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Only the key text differs from the defaults. If the reader stopped in the wrong place inside the
// key, every later field would shift, and the A name check would catch it.
TEST_P(ParseKeyTest, ReadsTheKey) {
  LineFields fields;
  fields.key = GetParam().head;
  CallRecord record(CallKey{}, 0);
  EXPECT_EQ(ParseLine(MakeLine(fields), &record), GetParam().key) << GetParam().head;
  // The rest of the line is read from the blank after the key.
  EXPECT_EQ(record.aName.View(), "Reception");
}

// Key parts take C number prefixes: "0x10" is hex 16 and "010" is octal 8. Any non-zero third part
// gives true, so "1" and "2" are true. "0", "00" and a missing third part all give false.
INSTANTIATE_TEST_SUITE_P(
    Keys, ParseKeyTest,
    ::testing::Values(KeyCase{"5.7", {5, 7, false}}, KeyCase{"5.7.0", {5, 7, false}},
                      KeyCase{"5.7.00", {5, 7, false}}, KeyCase{"5.7.1", {5, 7, true}},
                      KeyCase{"5.7.2", {5, 7, true}}, KeyCase{"0x10.010.0x1", {16, 8, true}}));

// Text always writes three parts with the flag as 0 or 1, so a key parsed from "5.7" comes back as
// "5.7.0".
TEST(CallRecordTest, KeyTextIsWhatTheStealRequestCarries) {
  EXPECT_EQ((CallKey{17, 3, true}).Text(), "17.3.1");
  EXPECT_EQ((CallKey{5, 7, false}).Text(), "5.7.0");
}

// The In flag follows the same prefix rules. "010" is octal 8 and the cursor lands right after it,
// so Time and the A state still read their normal values.
TEST(CallRecordTest, OctalEightLeavesTheCursorOnTheEightAndLaterSkipsCountFromThere) {
  LineFields fields;
  fields.inFlag = "010";
  CallRecord octal(CallKey{}, 0);
  ParseLine(MakeLine(fields), &octal);
  EXPECT_EQ(octal.inFlag, 8);
  EXPECT_EQ(octal.elapsedMs, 4000u);
  EXPECT_EQ(octal.stateA, 7u);

  // "08" starts like an octal number, but 8 is not an octal digit, so the number ends before it.
  fields.inFlag = "08";
  fields.elapsedMs = "1234";
  CallRecord shifted(CallKey{}, 0);
  ParseLine(MakeLine(fields), &shifted);
  // "08" reads 0 and stops on the 8, so " Time=" is not seen; the skip of
  // eight passes "8 Time=1" and the A state reads the rest of the time.
  EXPECT_EQ(shifted.inFlag, 0);
  EXPECT_EQ(shifted.elapsedMs, 0u);
  EXPECT_EQ(shifted.stateA, 234u);
}

// The first line sets the time to 4000. The second line has no Time= field and carries A state 5.
// Time is optional and keeps its old value, while the A state after it is still read.
TEST(CallRecordTest, LineWithoutTimeKeepsTheElapsedTimeAndStillReadsTheAState) {
  LineFields fields;
  CallRecord record(CallKey{}, 0);
  ParseLine(MakeLine(fields), &record);
  fields.elapsedMs.reset();
  fields.stateA = "5";
  ParseLine(MakeLine(fields), &record);
  EXPECT_EQ(record.elapsedMs, 4000u);
  EXPECT_EQ(record.stateA, 5u);
}

// A carriage return right after the time ends the line. For a fresh record the missing A state
// stays at its zero start. The text after "\r\n" is never parsed, so the B state keeps 1 from the
// first line rather than the appended 2.
TEST(CallRecordTest, CarriageReturnAfterTheTimeKeepsTheAState) {
  LineFields fields;
  fields.elapsedMs = "9000";
  fields.stateA.reset();
  CallRecord fresh(CallKey{}, 0);
  ParseLine(MakeLine(fields) + "\r\nCALL: 1.2 xxxxx=2", &fresh);
  EXPECT_EQ(fresh.elapsedMs, 9000u);
  EXPECT_EQ(fresh.stateA, 0u);  // Idle for a new record
  EXPECT_EQ(fresh.stateB, 1u);  // the following line is not read

  // A record that already has A state 7 keeps it when the line stops at "\r" just after the time.
  CallRecord known(CallKey{}, 0);
  known.stateA = 7;
  ParseLine(MakeLine(fields) + "\r", &known);
  EXPECT_EQ(known.stateA, 7u);
}

// The word "Deleted" after the key only sets the mark, and every field from the earlier line
// survives. The match is case-sensitive, so "deleted" leaves the mark clear.
TEST(CallRecordTest, DeletedLineChangesNothingButTheMark) {
  CallRecord record(CallKey{}, 0);
  ParseLine(kOutgoingSample, &record);
  ParseLine("CALL: 17.3 Deleted", &record);
  EXPECT_TRUE(record.deleted);
  EXPECT_EQ(record.stateB, 1u);
  EXPECT_EQ(record.aName.View(), "Reception");
  EXPECT_EQ(record.elapsedMs, 4000u);

  CallRecord lower(CallKey{}, 0);
  ParseLine("CALL: 17.3 deleted", &lower);
  EXPECT_FALSE(lower.deleted);
}

// B state 2 and then 3 on the same record leaves everConnected set once the second line has been
// read.
TEST(CallRecordTest, ConnectedStateIsRememberedForGood) {
  LineFields fields;
  fields.stateB = "2";
  CallRecord record(CallKey{}, 0);
  ParseLine(MakeLine(fields), &record);
  fields.stateB = "3";
  ParseLine(MakeLine(fields), &record);
  EXPECT_TRUE(record.everConnected);
}

// Every prefix of a line, each in a buffer that ends exactly there: the reader
// must stop at the end (AddressSanitizer reports any read beyond it).
TEST(CallRecordTest, LineCutAnywhereIsReadUpToItsEndOnly) {
  std::string line = kOutgoingSample;
  // Each length from 0 up to the full line is parsed into a fresh record. The loop passes if
  // nothing crashes.
  for (size_t length = 0; length <= line.size(); ++length) {
    CallRecord record(CallKey{}, 0);
    ParseLine(line.substr(0, length), &record);
  }
  // Fields the cut line no longer reaches read as zero or empty; the
  // optional ones keep their values.
  std::string cut = line.substr(0, line.find("ception\""));
  // The values set beforehand show what a cut line resets. The B name and B ref lie past the cut
  // and are cleared. The optional time and A state keep 1500 and 3.
  CallRecord record(CallKey{}, 0);
  record.bRef = 9;
  record.bName.Assign("Old");
  record.elapsedMs = 1500;
  record.stateA = 3;
  ParseLine(cut, &record);
  EXPECT_EQ(record.stateB, 1u);
  EXPECT_EQ(record.aName.View(), "Re");
  EXPECT_EQ(record.bName.View(), "");
  EXPECT_EQ(record.bRef, 0u);
  EXPECT_EQ(record.elapsedMs, 1500u);
  EXPECT_EQ(record.stateA, 3u);
}

// Texts are cut to 511 characters. The rest of an over-long text is skipped, so the fields after
// it (A ref, B name, time, A state) still read correctly.
TEST(CallRecordTest, OverLongTextsAreCutAndTheLineReadsOn) {
  LineFields fields;
  fields.aName = std::string(600, 'A');
  fields.callingName = std::string(1000, 'C');
  CallRecord record(CallKey{}, 0);
  ParseLine(MakeLine(fields), &record);
  EXPECT_EQ(record.aName.View(), std::string(511, 'A'));
  EXPECT_EQ(record.callingName.View(), std::string(511, 'C'));
  EXPECT_EQ(record.aRef, 201u);
  EXPECT_EQ(record.bName.View(), "Line 1");
  EXPECT_EQ(record.elapsedMs, 4000u);
  EXPECT_EQ(record.stateA, 7u);
}

// --- Views -----------------------------------------------------------------

class CallViewsTest : public ::testing::Test {
 protected:
  // Each views test starts from key 17.3 with a false flag.
  CallViewsTest() : record(CallKey{17, 3, false}, 0) {}

  // ParseLine only returns the key, so Read stores it back into the record; the In checks depend
  // on that flag.
  void Read(const LineFields& fields) { record.key = ParseLine(MakeLine(fields), &record); }
  // The defaults are family 2 with RAS calls hidden. Each call recomputes into the same views set,
  // and the tests read count and rows from it.
  CallViewSet& Views(int family = 2, bool showRas = false) {
    record.ComputeViews(family, showRas, names, views);
    return views;
  }

  StateNameTable names;
  CallRecord record;
  CallViewSet views;
};

// One B name and target pair with the expected Out other party and In label.
struct BracketCase {
  const char* bName;
  const char* bTarget;
  const char* outOther;
  const char* inLabel;
};

class BracketRuleTest : public CallViewsTest, public ::testing::WithParamInterface<BracketCase> {};

// With the key flag false, the single view is the Out view. With the flag true and In flag 1, the
// first view is the In view.
TEST_P(BracketRuleTest, OutOtherPartyAndInLabel) {
  const BracketCase& c = GetParam();
  LineFields fields;
  fields.bName = c.bName;
  fields.bTarget = c.bTarget;
  fields.key = "17.3";
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_EQ(views.views[0].otherParty, c.outOther);

  fields.key = "17.3.1";
  fields.inFlag = "1";
  Read(fields);
  ASSERT_GE(Views().count, 1);
  EXPECT_EQ(views.views[0].direction, "In");
  EXPECT_EQ(views.views[0].extension, c.inLabel);
}

// Unrelated names bracket the other side: Sales and Stores give "Sales [Stores]" Out and "Stores
// [Sales]" In. When one name starts with the other, the Out side shows only the B name. The In
// label is "Sales 2 [Sales]" for target "Sales 2" but only the name "Sales 2" for target "Sales".
// An empty name still leaves "[]" on the In side.
INSTANTIATE_TEST_SUITE_P(
    Brackets, BracketRuleTest,
    ::testing::Values(BracketCase{"Sales", "Sales 2", "Sales", "Sales 2 [Sales]"},
                      BracketCase{"Sales 2", "Sales", "Sales 2", "Sales 2"},
                      BracketCase{"Sales", "Stores", "Sales [Stores]", "Stores [Sales]"},
                      BracketCase{"", "Stores", "", "Stores []"}));

// A non-empty called name is used as the whole Out other party, and the B target is not added to
// it.
TEST_F(CallViewsTest, CalledNameWinsTheOutOtherParty) {
  LineFields fields;
  fields.bTarget = "Stores";
  fields.calledName = "Mr Smith";
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_EQ(views.views[0].otherParty, "Mr Smith");
}

struct HoldCase {
  const char* holdCode;
  const char* musicOn;
  const char* stateA;
  const char* stateB;
  const char* status;
  int image;
};

class HoldRuleTest : public CallViewsTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldRuleTest, OutViewStatus) {
  const HoldCase& c = GetParam();
  LineFields fields;
  fields.holdCode = c.holdCode;
  fields.musicOn = c.musicOn;
  fields.stateA = c.stateA;
  fields.stateB = c.stateB;
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_EQ(views.views[0].status, c.status);
  EXPECT_EQ(views.views[0].image, c.image);
}

// Only hold code 1 with both states 2 turns the status into Held (music off) or Music (music on),
// with image 12. Otherwise the status is the A state's name and the image is the A state. A state
// 20 lies past the name table and shows as "20". "-1" wraps to the largest unsigned value, which
// the table prints as "-1".
INSTANTIATE_TEST_SUITE_P(Hold, HoldRuleTest,
                         ::testing::Values(HoldCase{"0", "1", "2", "2", "Conn", 2},
                                           HoldCase{"3", "1", "2", "2", "Conn", 2},
                                           HoldCase{"1", "0", "2", "2", "Held", 12},
                                           HoldCase{"1", "1", "2", "2", "Music", 12},
                                           HoldCase{"7", "0", "2", "1", "Conn", 2},
                                           HoldCase{"1", "0", "20", "2", "20", 20},
                                           HoldCase{"0", "0", "-1", "2", "-1", -1}));

// For the In view, hold codes 0 and 3 show the B state 12's name with image 12. Hold code 1 gives
// Park with image 11, the A state. With both states 2 and music on, the In view shows Music with
// image 12, as the Out view does.
TEST_F(CallViewsTest, InViewShowsHeldMusicAndParkOnlyForOtherHoldCodes) {
  LineFields fields;
  fields.key = "17.3.1";
  fields.bKind = "1";
  fields.stateA = "11";
  fields.stateB = "12";
  for (const char* hold : {"0", "3"}) {
    fields.holdCode = hold;
    Read(fields);
    ASSERT_EQ(Views().count, 1);
    EXPECT_EQ(views.views[0].status, "Held");  // the name of state 12
    EXPECT_EQ(views.views[0].image, 12);
  }
  fields.holdCode = "1";
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_EQ(views.views[0].status, "Park");
  EXPECT_EQ(views.views[0].image, 11);

  fields.stateA = "2";
  fields.stateB = "2";
  fields.musicOn = "1";
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_EQ(views.views[0].status, "Music");
  EXPECT_EQ(views.views[0].image, 12);
}

// B kind 1 with hold code 1 and A state 11 marks the record parked. The mark lasts after the A
// state moves to 2. The In view then shows the default B state 1 as Ring.
TEST_F(CallViewsTest, ParkedCallShowsItsInViewFromThenOn) {
  LineFields fields;
  fields.bKind = "1";
  fields.holdCode = "1";
  fields.stateA = "11";
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_TRUE(record.parked);
  EXPECT_EQ(views.views[0].direction, "In");
  EXPECT_EQ(views.views[0].status, "Park");
  EXPECT_EQ(views.views[0].image, 11);

  fields.stateA = "2";
  Read(fields);
  ASSERT_EQ(Views().count, 1);
  EXPECT_TRUE(record.parked);
  EXPECT_EQ(views.views[0].direction, "In");
  EXPECT_EQ(views.views[0].status, "Ring");

  // With RAS calls shown the Out view of a parked call is passed on too.
  ASSERT_EQ(Views(2, true).count, 2);
  EXPECT_EQ(views.views[0].direction, "Out");
  EXPECT_EQ(views.views[1].direction, "In");
}

// A kind 1 counts as RAS in family 2, so the Out view appears only when RAS calls are shown, with
// the bare A name as extension. In family 3 the same kind is a local end, and the A ref 201 is
// added in brackets.
TEST_F(CallViewsTest, RasCallsOutViewFollowsTheSetting) {
  LineFields fields;
  fields.aKind = "1";
  Read(fields);
  EXPECT_EQ(Views(2, false).count, 0);
  ASSERT_EQ(Views(2, true).count, 1);
  EXPECT_EQ(views.views[0].extension, "Reception");  // kind 1 is not local in family 2
  // Family 3 calls kind 11 RAS; kind 1 is a local end there.
  ASSERT_EQ(Views(3, false).count, 1);
  EXPECT_EQ(views.views[0].extension, "Reception [201]");
  fields.aKind = "11";
  Read(fields);
  EXPECT_EQ(Views(3, false).count, 0);
  EXPECT_EQ(Views(2, false).count, 1);
  EXPECT_EQ(Views(4, false).count, 1);  // an unknown family has no RAS ends
}

// The same kind goes on both ends, so the loop also checks that A and B follow one rule per
// family. In family 3, kinds 1 and -5 are local, 11 is RAS and 2 is neither. Family 4 has neither
// kind of end.
TEST_F(CallViewsTest, EndTestsByFamily) {
  struct Case {
    int family;
    int32_t kind;
    bool ras;
    bool local;
  };
  for (const Case& c :
       {Case{0, 1, true, false}, Case{1, 0, false, true}, Case{2, -1, false, false},
        Case{3, 11, true, false}, Case{3, 1, false, true}, Case{3, -5, false, true},
        Case{3, 2, false, false}, Case{4, 0, false, false}, Case{4, 1, false, false}}) {
    record.aKind = c.kind;
    record.bKind = c.kind;
    for (CallEnd end : {CallEnd::A, CallEnd::B}) {
      EXPECT_EQ(record.IsRas(end, c.family), c.ras) << c.family << " " << c.kind;
      EXPECT_EQ(record.IsLocal(end, c.family), c.local) << c.family << " " << c.kind;
    }
  }
}

TEST_F(CallViewsTest, InViewConditionsByFamily) {
  LineFields fields;
  fields.key = "17.3.1";
  fields.bRef = "7";
  fields.aRef = "0";  // no In/Out view
  struct Case {
    const char* bKind;
    const char* bRef;
    int family;
    bool shown;
  };
  // Family 2 shows the In view for B kind 1 or B ref 0, but not for kind 0 with ref 7. Family 3
  // shows it for kind 2 or ref 0, but not for kind 1 with ref 7. Family 4 shows nothing for kind 5
  // with ref 0.
  for (const Case& c : {Case{"1", "7", 2, true}, Case{"0", "7", 2, false}, Case{"0", "0", 2, true},
                        Case{"1", "7", 3, false}, Case{"2", "7", 3, true}, Case{"0", "0", 3, true},
                        Case{"5", "0", 4, false}}) {
    fields.bKind = c.bKind;
    fields.bRef = c.bRef;
    Read(fields);
    EXPECT_EQ(Views(c.family).count, c.shown ? 1 : 0)
        << c.bKind << " " << c.bRef << " " << c.family;
  }
  // The In flag shows it in any family as long as the label is not empty.
  fields.bKind = "0";
  fields.bRef = "7";
  fields.inFlag = "0x101";  // low eight bits: 1
  Read(fields);
  EXPECT_EQ(record.inFlag, 1);
  EXPECT_EQ(Views(4).count, 1);
  // The low eight bits are 0 here, so the In flag is off and the view disappears.
  fields.inFlag = "0x100";
  Read(fields);
  EXPECT_EQ(Views(4).count, 0);
  fields.inFlag = "1";
  fields.bName = "";
  Read(fields);
  EXPECT_EQ(Views(4).count, 0);
}

// In flag 1 with B kind 0 and ref 305 gives both an In view and an In/Out view, with In/Out last.
TEST_F(CallViewsTest, InAndInOutViewsTogetherEndWithInOut) {
  LineFields fields;
  fields.key = "17.3.1";
  fields.stateB = "1";
  fields.bName = "Sales";
  fields.bKind = "0";
  fields.bRef = "305";
  fields.inFlag = "1";
  fields.callingName = "";
  Read(fields);
  ASSERT_EQ(Views().count, 2);
  const CallView& in = views.views[0];
  EXPECT_EQ(in.extension, "Sales");
  EXPECT_EQ(in.number, "201");
  EXPECT_EQ(in.otherParty, "Reception");  // A name when the calling name is empty
  EXPECT_EQ(in.direction, "In");
  const CallView& inOut = views.views[1];
  // The In/Out row joins the B name and the A name with the 0xBB byte. Its number is the called
  // number and its other party the calling number. The status comes from B state 1.
  EXPECT_EQ(inOut.extension, "Sales \xBB Reception");
  EXPECT_EQ(inOut.number, "9012345");
  EXPECT_EQ(inOut.otherParty, "201");
  EXPECT_EQ(inOut.direction, "In/Out");
  EXPECT_EQ(inOut.status, "Ring");
  EXPECT_EQ(inOut.image, 1);
}

// ComputeViews clears the stale mark even on a record that was never read.
TEST_F(CallViewsTest, RenderingClearsTheStaleMark) {
  record.stale = true;
  Views();
  EXPECT_FALSE(record.stale);
}

// States past the table (16, 20) print as plain numbers, and the largest unsigned value prints as
// "-1". State 15 has its own text in the table.
TEST(StateNameTableTest, NamesAndCodesOutsideTheTable) {
  StateNameTable names;
  names.Load();
  EXPECT_EQ(names.StateName(0), "Idle");
  EXPECT_EQ(names.StateName(10), "Queu");
  EXPECT_EQ(names.StateName(15), "??15");
  EXPECT_EQ(names.StateName(16), "16");
  EXPECT_EQ(names.StateName(20), "20");
  EXPECT_EQ(names.StateName(4294967295u), "-1");
  EXPECT_EQ(names.InOut(), "In/Out");
}

// Milliseconds are cut to whole seconds and written as minutes:seconds with two-digit seconds.
// Minutes are not capped: 4294967295 ms is 4294967 s, which is 71582 min 47 s.
TEST(CallTimeTextTest, LengthText) {
  EXPECT_EQ(LengthText(0), "00:00");
  EXPECT_EQ(LengthText(4000), "00:04");
  EXPECT_EQ(LengthText(59999), "00:59");
  EXPECT_EQ(LengthText(65000), "01:05");
  EXPECT_EQ(LengthText(6000000), "100:00");
  EXPECT_EQ(LengthText(6005000), "100:05");
  EXPECT_EQ(LengthText(4294967295u), "71582:47");
}

// MakeDateTime counts days from 1899-12-30, with the time of day as a fraction: noon on 1900-01-01
// is 2 days plus 0.5. TimeText writes the hour without a leading zero. Both texts drop the
// seconds, so 23:59:30 shows as 23:59.
TEST(CallTimeTextTest, TimeAndDateTimeTexts) {
  EXPECT_EQ(TimeText(MakeDateTime(2024, 3, 5, 9, 5)), "9:05");
  EXPECT_EQ(TimeText(MakeDateTime(2024, 3, 5, 0, 0)), "0:00");
  EXPECT_EQ(TimeText(MakeDateTime(2024, 3, 5, 23, 59, 59)), "23:59");
  EXPECT_EQ(MakeDateTime(1899, 12, 30, 0, 0), 0.0);
  EXPECT_EQ(MakeDateTime(1900, 1, 1, 12, 0), 2.5);
  // The C locale's short date.
  EXPECT_EQ(DateTimeText(MakeDateTime(2024, 3, 5, 9, 5)), "03/05/24 - 09:05");
  EXPECT_EQ(DateTimeText(MakeDateTime(2023, 12, 31, 23, 59, 30)), "12/31/23 - 23:59");
}

}  // namespace
}  // namespace linnet
