/*
 * Tests CallRecordMgr end to end. CALL lines go in through HandleCallLine and come out as rows in
 * two InMemoryRowList views, one for active calls and one for missed calls, and the tests check
 * their cell texts, image indexes and item data. The fixture builds the CallContext from mutable
 * members, so a test can change the family, the showRas flag or the clock between lines. Tests
 * cover the outgoing and incoming views, cut and NUL-ended lines, key spellings, missed-call rows,
 * the one-second tick, full-list sweeps, clearing, and column sorting for both lists.
 */
#include "calls/call_record_mgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_line_builder.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"

namespace linnet {
namespace {

using testing::ExactBuffer;
using testing::LineFields;
using testing::MakeLine;
using Texts = std::vector<std::string>;

// One second as a fraction of a day, the scale of the fixture's now value.
constexpr double kSecond = 1.0 / 86400.0;

class CallRecordMgrTest : public ::testing::Test {
 protected:
  // The copy through ExactBuffer makes any read past the line's bytes an error.
  void Line(const std::string& line) {
    ExactBuffer buffer(line);
    mgr.HandleCallLine(buffer.Data(), buffer.Size());
  }
  void Line(const LineFields& fields) { Line(MakeLine(fields)); }
  void Deleted(const std::string& key) { Line("CALL: " + key + " Deleted"); }

  // An unanswered incoming call ringing at extension Sales; its In view shows.
  static LineFields Ringing(const std::string& key) {
    LineFields f;
    f.key = key;
    f.stateB = "1";
    f.aName = "Line 3";
    f.aKind = "2";
    f.aRef = "0";
    f.bName = "Sales";
    f.bKind = "0";
    f.bRef = "0";
    f.calledNumber = "305";
    f.callingNumber = "0301234";
    f.callingName = "Smith";
    f.elapsedMs = "5000";
    f.stateA = "2";
    return f;
  }

  InMemoryRowList active;
  InMemoryRowList missed;
  int family = 2;
  bool showRas = false;
  double now = MakeDateTime(2024, 3, 5, 10, 0, 30);
  // The lambdas read family, showRas and now at each call, so changing them mid-test affects the
  // next line or deletion.
  CallRecordMgr mgr{
      active, missed,
      CallContext{[this] { return family; }, [this] { return showRas; }, [this] { return now; }}};
};

TEST_F(CallRecordMgrTest, OutgoingSampleShowsItsOutView) {
  // The words before each '=' differ from the builder's, yet the expected row matches the
  // builder's defaults, so the expectation does not hinge on those words.
  Line(
      "CALL: 17.3 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Line 1\" [] (2.0) "
      "xxxxxxxxx=9012345 () xxxxxxxxxx=201 (Reception) xxxxxxxx=0 Time=4000 xxxxxx=7");
  ASSERT_EQ(active.RowCount(), 1);
  // 4000 ms before 10:00:30 puts the start at 10:00:26, shown as 10:00, and the length shows as
  // 00:04.
  EXPECT_EQ(active.TextsAt(0),
            (Texts{"10:00", "Reception [201]", "9012345", "Line 1", "Out", "Dial", "00:04"}));
  // The image index equals the stateA value, here 7.
  EXPECT_EQ(active.ImageIndex(active.RowAt(0)), 7);
  ASSERT_EQ(mgr.RecordCount(), 1u);
  EXPECT_EQ(active.ItemData(active.RowAt(0)), &mgr.RecordAt(0));
  EXPECT_EQ(active.LastScrolledRow(), active.RowAt(0));
}

TEST_F(CallRecordMgrTest, IncomingSampleShowsItsInOutView) {
  Line(
      "CALL: 17.3.1 xxxxx=2 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Sales\" [Stores] "
      "(0.305) xxxxxxxxx=305 (Stores) xxxxxxxxxx=201 (Reception) xxxxxxxx=0 Time=65000 xxxxxx=2");
  ASSERT_EQ(active.RowCount(), 1);
  // 65000 ms before 10:00:30 puts the start at 9:59:25, shown as 9:59, and the length shows as
  // 01:05.
  EXPECT_EQ(active.TextsAt(0), (Texts{"9:59", "Sales \xBB Reception", "Stores", "Reception",
                                      "In/Out", "Conn", "01:05"}));
  EXPECT_EQ(active.ImageIndex(active.RowAt(0)), 2);
  // The third key number 1 gives the B-end flag.
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{17, 3, true}));
}

TEST_F(CallRecordMgrTest, LinesCutAnywhereNeverReadPastTheirEnd) {
  const std::string line =
      "CALL: 17.3.1 xxxxx=1 xxx=0 xxxxx=0.0 xxxx=\"Reception\" (0.201) xxxx=\"Sales\" [Stores] "
      "(1.305) xxxxxxxxx=305 (Stores) xxxxxxxxxx=201 (Reception) xxxxxxxx=1 Time=65000 xxxxxx=2";
  // Every prefix, from empty to whole, is fed, and each is expected to leave exactly one record
  // before ClearAll empties the list again.
  for (size_t length = 0; length <= line.size(); ++length) {
    Line(line.substr(0, length));
    EXPECT_EQ(mgr.RecordCount(), 1u) << length;
    mgr.ClearAll();
  }
  const std::string deleted = "CALL: 17.3.1 Deleted";
  // Each cut deletion follows a whole line, so the full "Deleted" word must be needed before a
  // deletion counts.
  for (size_t length = 0; length <= deleted.size(); ++length) {
    Line(line);
    Line(deleted.substr(0, length));
    mgr.ClearAll();
  }
  // Only the whole deletion made a missed call.
  ASSERT_EQ(missed.RowCount(), 1);
  EXPECT_EQ(missed.TextsAt(0)[1], "Stores [Sales]");
}

// A called name "\0abc" is empty, so the Out view's other party falls back to
// the B-end name; the fields behind the NUL are not read, and the transfer's
// next line is not part of this one.
TEST_F(CallRecordMgrTest, NulEndsTheLineWhereverItCameFrom) {
  LineFields f;
  f.calledName = std::string("\0abc", 4);
  const std::string line = MakeLine(f);
  const std::string cut = line.substr(0, line.find('\0'));           // as an event frame reads it
  const std::string transfer = line + "\r\nCALL: 18.3 Deleted\r\n";  // as a transfer holds it
  // Both byte forms must yield the same row.
  for (const std::string& bytes : {cut, transfer}) {
    mgr.ClearAll();
    Line(bytes);
    ASSERT_EQ(active.RowCount(), 1);
    EXPECT_EQ(active.TextsAt(0),
              (Texts{"10:00", "Reception []", "9012345", "Line 1", "Out", "Idle", "00:00"}))
        << bytes.size();
  }
}

TEST_F(CallRecordMgrTest, KeysNameTheSameCallOrAnother) {
  LineFields f;
  // Third numbers 0 and 000 name the same call as no third number, while 1 and 2 both name the
  // B-end call, so five lines make two records.
  for (const char* key : {"5.7", "5.7.0", "5.7.000", "5.7.1", "5.7.2"}) {
    f.key = key;
    Line(f);
  }
  ASSERT_EQ(mgr.RecordCount(), 2u);
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{5, 7, false}));
  EXPECT_EQ(mgr.RecordAt(1).key, (CallKey{5, 7, true}));
  EXPECT_NE(mgr.FindRecord(CallKey{5, 7, true}), nullptr);
  EXPECT_EQ(mgr.FindRecord(CallKey{5, 8, false}), nullptr);
}

TEST_F(CallRecordMgrTest, StateOutsideTheTableShowsItsNumber) {
  LineFields f;
  f.stateA = "20";
  Line(f);
  ASSERT_EQ(active.RowCount(), 1);
  // Cell indexes skip the caption, so cell 4 is the state column, which shows the bare number
  // because the table has no text for 20.
  EXPECT_EQ(active.Cell(active.RowAt(0), 4), "20");
  EXPECT_EQ(active.ImageIndex(active.RowAt(0)), 20);
}

TEST_F(CallRecordMgrTest, DeletedLineForAnUnknownCallLeavesNothing) {
  // An unknown call's deletion adds no record and no missed row.
  Deleted("9.9.1");
  EXPECT_EQ(mgr.RecordCount(), 0u);
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(missed.RowCount(), 0);
}

TEST_F(CallRecordMgrTest, UnansweredIncomingCallBecomesAMissedCall) {
  Line(Ringing("4.1.1"));
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0)[4], "In");
  // Three ticks add 3 s to the 5 s the line reported, so the length reads 00:08; moving now by 10
  // s changes neither the length nor the date.
  mgr.TickSecond();
  mgr.TickSecond();
  mgr.TickSecond();
  now += 10 * kSecond;
  Deleted("4.1.1");
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(mgr.RecordCount(), 0u);
  ASSERT_EQ(missed.RowCount(), 1);
  // Date/Time is when the call began: the first line came 5 s into the call.
  EXPECT_EQ(missed.TextsAt(0), (Texts{DateTimeText(MakeDateTime(2024, 3, 5, 10, 0, 25)), "Sales",
                                      "0301234", "Smith", "00:08"}));
  EXPECT_EQ(missed.TextsAt(0)[0], "03/05/24 - 10:00");
  EXPECT_EQ(missed.LastScrolledRow(), missed.RowAt(0));
}

TEST_F(CallRecordMgrTest, CallConnectedOnceIsNotMissed) {
  LineFields f = Ringing("4.1.1");
  Line(f);
  f.stateB = "2";
  Line(f);
  f.stateB = "1";
  // Once the call has reached state 2 it is not missed, even though it is ringing again when
  // deleted.
  Line(f);
  Deleted("4.1.1");
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(missed.RowCount(), 0);
}

TEST_F(CallRecordMgrTest, OutgoingCallIsNeverMissedEvenWhenParked) {
  LineFields f = Ringing("4.1");
  f.holdCode = "1";
  f.stateA = "11";
  Line(f);
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0)[5], "Park");
  // A key with no third number leaves no missed row, even with a parked state.
  Deleted("4.1");
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(missed.RowCount(), 0);
}

TEST_F(CallRecordMgrTest, InAndInOutViewsMakeTwoMissedRows) {
  LineFields f = Ringing("4.1.1");
  // inFlag 1 adds the In/Out view to the ringing call's In view, and each view gives its own
  // missed row.
  f.inFlag = "1";
  f.aName = "Front";
  f.aRef = "201";
  f.bRef = "305";
  f.calledName = "Sales desk";
  Line(f);
  ASSERT_EQ(active.RowCount(), 1);
  EXPECT_EQ(active.TextsAt(0)[1], "Sales \xBB Front");  // the later view wins the row
  Deleted("4.1.1");
  ASSERT_EQ(missed.RowCount(), 2);
  // Start 10:00:25 is now minus 5 s, shown to the minute; the length is 00:05.
  EXPECT_EQ(missed.TextsAt(0), (Texts{"03/05/24 - 10:00", "Sales", "0301234", "Smith", "00:05"}));
  EXPECT_EQ(missed.TextsAt(1),
            (Texts{"03/05/24 - 10:00", "Sales \xBB Front", "Sales desk", "Smith", "00:05"}));
}

TEST_F(CallRecordMgrTest, MissedCallNeverShownDatesFromItsRecordsCreation) {
  now = MakeDateTime(2024, 3, 5, 10, 0, 0);
  family = 3;  // bKind 0 with a reference shows no In view in family 3
  LineFields f = Ringing("4.1.1");
  f.bRef = "7";
  f.bKind = "1";
  f.elapsedMs = "65000";
  Line(f);
  // No view shows, yet the record exists and keeps counting.
  EXPECT_EQ(active.RowCount(), 0);
  ASSERT_EQ(mgr.RecordCount(), 1u);
  mgr.TickSecond();  // counts on, changes nothing on screen
  // One tick adds 1000 ms.
  EXPECT_EQ(mgr.RecordAt(0).elapsedMs, 66000u);
  EXPECT_EQ(active.RowCount(), 0);

  now = MakeDateTime(2024, 3, 5, 10, 5, 0);
  family = 2;
  Deleted("4.1.1");
  ASSERT_EQ(missed.RowCount(), 1);
  // The call was never shown, so the date is the clock at its record's creation, 10:00, not its
  // start of 9:58:55 and not the deletion at 10:05.
  EXPECT_EQ(missed.TextsAt(0)[0], "03/05/24 - 10:00");
  // 65 s from the line plus one tick gives 01:06.
  EXPECT_EQ(missed.TextsAt(0)[4], "01:06");
}

TEST_F(CallRecordMgrTest, TimeIsTheCallsStartAndNeverChanges) {
  now = MakeDateTime(2024, 3, 5, 10, 0, 30);
  LineFields f;
  f.elapsedMs = "65000";
  Line(f);
  CallRecord& record = mgr.RecordAt(0);
  // 10:00:30 less 65 s.
  EXPECT_DOUBLE_EQ(record.startTime, MakeDateTime(2024, 3, 5, 9, 59, 25));
  EXPECT_EQ(active.Caption(active.RowAt(0)), "9:59");
  now = MakeDateTime(2024, 3, 5, 11, 0, 0);
  f.elapsedMs = "0";
  // A later line at 11:00 with Time=0 must not move the start.
  Line(f);
  mgr.TickSecond();
  EXPECT_EQ(active.Caption(active.RowAt(0)), "9:59");
  EXPECT_DOUBLE_EQ(record.startTime, MakeDateTime(2024, 3, 5, 9, 59, 25));
}

TEST_F(CallRecordMgrTest, TickRewritesOnlyTheLengthCell) {
  LineFields f;
  Line(f);
  f.key = "17.4";
  f.elapsedMs = "59000";
  Line(f);
  Texts before = active.TextsAt(1);
  std::vector<Row> changed;
  // The observer records which rows a tick touches; every event must be a change.
  active.SetObserver([&](InMemoryRowList::Change change, Row row) {
    EXPECT_EQ(change, InMemoryRowList::Change::Changed);
    changed.push_back(row);
  });
  mgr.TickSecond();
  active.SetObserver(nullptr);
  // Each row gets exactly one change, in list order.
  EXPECT_EQ(changed, (std::vector<Row>{active.RowAt(0), active.RowAt(1)}));
  Texts after = active.TextsAt(1);
  // 59 s plus one tick rolls over to 01:00.
  EXPECT_EQ(after[6], "01:00");
  after[6] = before[6];
  // Apart from the length, every text is unchanged.
  EXPECT_EQ(after, before);
  // 4000 ms plus one tick shows 00:05.
  EXPECT_EQ(active.TextsAt(0)[6], "00:05");
}

TEST_F(CallRecordMgrTest, UpdateReplacesTheCellsOfTheSameRow) {
  LineFields f;
  Line(f);
  Row row = active.RowAt(0);
  f.stateA = "2";
  f.stateB = "2";
  f.elapsedMs = "12000";
  Line(f);
  ASSERT_EQ(active.RowCount(), 1);
  // The same Row handle: the update rewrites the cells in place, and the row still has six cells
  // after its caption.
  EXPECT_EQ(active.RowAt(0), row);
  EXPECT_EQ(active.CellCount(row), 6);
  EXPECT_EQ(active.Texts(row),
            (Texts{"10:00", "Reception [201]", "9012345", "Line 1", "Out", "Conn", "00:12"}));
  // The image index follows the new stateA.
  EXPECT_EQ(active.ImageIndex(row), 2);
}

TEST_F(CallRecordMgrTest, RasFilterHidesOutViewsUnlessShown) {
  LineFields f;
  f.aKind = "1";
  Line(f);
  // With aKind 1 and showRas off, no row shows, though the record is kept.
  EXPECT_EQ(active.RowCount(), 0);
  EXPECT_EQ(mgr.RecordCount(), 1u);
  showRas = true;
  // With showRas on, the next line for the same call makes its row.
  Line(f);
  EXPECT_EQ(active.RowCount(), 1);
}

TEST_F(CallRecordMgrTest, FullListSweepsStaleRecordsWithoutMissedRows) {
  for (const char* key : {"1.1.1", "2.1.1", "3.1", "4.1"}) Line(Ringing(key));
  ASSERT_EQ(active.RowCount(), 4);
  mgr.BeginFullList();
  // During a full list only the calls named again survive EndFullList, and the new 5.1 joins at
  // the end.
  Line(Ringing("3.1"));
  Line(Ringing("4.1"));
  Line(Ringing("5.1"));
  mgr.EndFullList();
  ASSERT_EQ(mgr.RecordCount(), 3u);
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{3, 1, false}));
  EXPECT_EQ(mgr.RecordAt(1).key, (CallKey{4, 1, false}));
  EXPECT_EQ(mgr.RecordAt(2).key, (CallKey{5, 1, false}));
  EXPECT_EQ(active.RowCount(), 3);
  // Swept calls leave no missed rows, not even ringing B-end ones.
  EXPECT_EQ(missed.RowCount(), 0);
  // Each row's item data must still point at its record after records were removed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(active.ItemData(active.RowAt(i)), &mgr.RecordAt(i));
}

TEST_F(CallRecordMgrTest, IncompleteTransferLeavesItsMarksUntilTheNextOne) {
  for (const char* key : {"1.1", "2.1", "3.1"}) Line(Ringing(key));
  mgr.BeginFullList();
  Line(Ringing("2.1"));
  // The transfer never completes; an event for call 3 clears its mark.
  Line(Ringing("3.1"));
  // 1.1 keeps the mark from the unfinished list, while 2.1 and 3.1 have been named since.
  EXPECT_TRUE(mgr.RecordAt(0).stale);
  EXPECT_FALSE(mgr.RecordAt(1).stale);
  EXPECT_FALSE(mgr.RecordAt(2).stale);
  EXPECT_EQ(mgr.RecordCount(), 3u);

  // A new list marks every record again, so only 1.1 survives.
  mgr.BeginFullList();
  Line(Ringing("1.1"));
  mgr.EndFullList();
  ASSERT_EQ(mgr.RecordCount(), 1u);
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{1, 1, false}));
  EXPECT_EQ(active.RowCount(), 1);
}

TEST_F(CallRecordMgrTest, ClearAllLeavesTheMissedCalls) {
  Line(Ringing("1.1.1"));
  Deleted("1.1.1");
  Line(Ringing("2.1.1"));
  Line(Ringing("3.1"));
  mgr.ClearAll();
  EXPECT_EQ(mgr.RecordCount(), 0u);
  EXPECT_EQ(active.RowCount(), 0);
  // ClearAll drops the live calls and their rows but keeps the missed row already made.
  EXPECT_EQ(missed.RowCount(), 1);
}

class CallRecordMgrSortTest : public CallRecordMgrTest {
 protected:
  void Call(const std::string& key, const std::string& extension, const std::string& number,
            uint32_t elapsedMs) {
    LineFields f;
    f.key = key;
    f.aName = extension;
    f.aKind = "2";
    f.calledNumber = number;
    f.elapsedMs = std::to_string(elapsedMs);
    Line(f);
  }
  // Returns one column's texts in row order, with column 0 as the caption.
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < active.RowCount(); ++i) texts.push_back(active.TextsAt(i)[column]);
    return texts;
  }
};

TEST_F(CallRecordMgrSortTest, EachColumnTogglesItsOwnDirection) {
  Call("1.1", "Bravo", "30", 0);
  Call("2.1", "Alpha", "10", 0);
  Call("3.1", "Charlie", "20", 0);
  // The first click on a column sorts ascending and the second click on the same column sorts
  // descending.
  mgr.ListView1ColumnClick(1);
  EXPECT_EQ(Column(1), (Texts{"Alpha", "Bravo", "Charlie"}));
  mgr.ListView1ColumnClick(1);
  EXPECT_EQ(Column(1), (Texts{"Charlie", "Bravo", "Alpha"}));
  mgr.ListView1ColumnClick(2);
  EXPECT_EQ(Column(2), (Texts{"10", "20", "30"}));
  // Each column keeps its own direction: true after one click on 2, false after two clicks on 1.
  EXPECT_TRUE(mgr.SortDirection1(2));
  EXPECT_FALSE(mgr.SortDirection1(1));
  // Columns out of range are ignored and leave the order as it was.
  mgr.ListView1ColumnClick(7);  // no such column
  mgr.ListView1ColumnClick(-1);
  EXPECT_EQ(Column(2), (Texts{"10", "20", "30"}));
}

TEST_F(CallRecordMgrSortTest, ColumnsCompareAsTexts) {
  now = MakeDateTime(2024, 3, 5, 10, 44, 59);  // 99:59 into a call that began at 9:05
  Call("1.1", "A", "1", 5999000);
  now = MakeDateTime(2024, 3, 5, 11, 45, 0);  // 100:00 into a call that began at 10:05
  Call("2.1", "B", "2", 6000000);
  EXPECT_EQ(Column(0), (Texts{"9:05", "10:05"}));
  mgr.ListView1ColumnClick(6);
  // Cells compare as texts, character by character, so "100:00" sorts before "99:59".
  EXPECT_EQ(Column(6), (Texts{"100:00", "99:59"}));
  mgr.ListView1ColumnClick(0);
  // By the same text order "10:05" comes before "9:05", so a first click on column 0 leaves the
  // rows in their order of arrival, 9:05 first, and the assertion shows that order reversed.
  EXPECT_EQ(Column(0), (Texts{"10:05", "9:05"}));
  mgr.ListView1ColumnClick(0);
  EXPECT_EQ(Column(0), (Texts{"9:05", "10:05"}));
}

TEST_F(CallRecordMgrSortTest, RowsAddedAfterASortGoToTheEndAndUpdatesKeepTheirPlace) {
  Call("1.1", "Bravo", "1", 0);
  Call("2.1", "Alpha", "2", 0);
  mgr.ListView1ColumnClick(1);
  Call("3.1", "Aaron", "3", 0);
  Call("1.1", "Bravo", "9", 0);
  // Aaron joins at the end though it sorts first, and the update to 1.1 keeps Bravo in place with
  // its new number 9.
  EXPECT_EQ(Column(1), (Texts{"Alpha", "Bravo", "Aaron"}));
  EXPECT_EQ(Column(2), (Texts{"2", "9", "3"}));
}

TEST_F(CallRecordMgrSortTest, MissedListSortsByItsOwnColumns) {
  for (const char* key : {"1.1.1", "2.1.1"}) {
    LineFields f = Ringing(key);
    // Call 1.1.1 has number 222 and 9 s; call 2.1.1 has 111 and 70 s.
    f.callingNumber = key[0] == '1' ? "222" : "111";
    f.elapsedMs = key[0] == '1' ? "9000" : "70000";
    Line(f);
    Deleted(key);
  }
  ASSERT_EQ(missed.RowCount(), 2);
  mgr.ListView2ColumnClick(2);
  EXPECT_EQ(missed.TextsAt(0)[2], "111");
  mgr.ListView2ColumnClick(4);
  EXPECT_EQ(missed.TextsAt(0)[4], "00:09");
  mgr.ListView2ColumnClick(4);
  // A second click on column 4 reverses to descending, so 01:10 comes first.
  EXPECT_EQ(missed.TextsAt(0)[4], "01:10");
  EXPECT_FALSE(mgr.SortDirection2(4));
  EXPECT_TRUE(mgr.SortDirection2(2));
}

// Exercises InMemoryRowList directly: observer events, an out-of-range ReplaceCell, a stable sort,
// and the selection cleared when its row is destroyed.
TEST(InMemoryRowListTest, ObserverSelectionAndStableSort) {
  InMemoryRowList list;
  std::vector<std::pair<InMemoryRowList::Change, Row>> events;
  list.SetObserver([&](InMemoryRowList::Change change, Row row) {
    events.emplace_back(change, row);
    if (change == InMemoryRowList::Change::Removed) {
      EXPECT_EQ(list.Caption(row), "b");  // still readable
    }
  });
  Row a = list.AppendRow();
  list.SetCaption(a, "x");
  Row b = list.AppendRow();
  list.SetCaption(b, "b");
  Row c = list.AppendRow();
  list.SetCaption(c, "x");
  list.AppendCell(c, "cell");
  // Index 3 is past the row's one cell, so the replace does nothing and Cell gives an empty text.
  list.ReplaceCell(c, 3, "ignored");
  EXPECT_EQ(list.Cell(c, 3), "");
  list.SetSelectedRow(b);
  EXPECT_EQ(list.SelectedRow(), b);
  list.Sort([&list](Row l, Row r) { return list.Caption(l) < list.Caption(r); });
  EXPECT_EQ(list.RowAt(0), b);
  EXPECT_EQ(list.RowAt(1), a);  // equal captions keep their order
  EXPECT_EQ(list.RowAt(2), c);
  list.DestroyRow(b);
  EXPECT_EQ(list.SelectedRow(), nullptr);
  EXPECT_EQ(list.RowCount(), 2);
  using C = InMemoryRowList::Change;
  // AppendRow reports Added, and each SetCaption or AppendCell reports Changed; the ignored
  // ReplaceCell, SetSelectedRow and Sort report nothing.
  EXPECT_EQ(events, (std::vector<std::pair<C, Row>>{{C::Added, a},
                                                    {C::Changed, a},
                                                    {C::Added, b},
                                                    {C::Changed, b},
                                                    {C::Added, c},
                                                    {C::Changed, c},
                                                    {C::Changed, c},
                                                    {C::Removed, b}}));
}

}  // namespace
}  // namespace linnet
