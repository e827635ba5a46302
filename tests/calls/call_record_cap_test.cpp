#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_line_builder.h"
#include "calls/call_record_mgr.h"
#include "calls/call_time_text.h"
#include "calls/in_memory_row_list.h"

// The limit on live call records: a line naming a new call beyond it is
// refused, counted and reported; calls already held go on as ever.
namespace linnet {
namespace {

using testing::LineFields;
using testing::MakeLine;

class LiveCallLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mgr.SetLiveCallLimit(3);
    mgr.SetRefusalHook([this](const CallKey& key) { refused.push_back(key.Text()); });
  }
  void Line(const std::string& key, const std::string& stateB = "2") {
    LineFields f;
    f.key = key;
    f.stateB = stateB;
    const std::string line = MakeLine(f);
    mgr.HandleCallLine(line.data(), line.size());
  }
  void Deleted(const std::string& key) {
    const std::string line = "CALL: " + key + " Deleted";
    mgr.HandleCallLine(line.data(), line.size());
  }

  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr{active, missed,
                    CallContext{[] { return 2; }, [] { return false; },
                                [] { return MakeDateTime(2024, 3, 5, 10, 0, 30); }}};
  std::vector<std::string> refused;
};

TEST(LiveCallLimit, IsGenerousByDefault) {
  InMemoryRowList active;
  InMemoryRowList missed;
  CallRecordMgr mgr{active, missed, CallContext{}};
  EXPECT_EQ(mgr.LiveCallLimit(), 20000u);
  EXPECT_EQ(CallRecordMgr::kMaxLiveCalls, 20000u);
  EXPECT_EQ(mgr.RefusedCalls(), 0u);
}

TEST_F(LiveCallLimitTest, NewCallsBeyondTheLimitAreRefusedAndCounted) {
  Line("1.1");
  Line("2.1");
  Line("3.1");
  Line("4.1");
  Line("5.1.1", "1");  // a ringing incoming call, refused as well
  EXPECT_EQ(mgr.RecordCount(), 3u);
  EXPECT_EQ(active.RowCount(), 3);
  EXPECT_EQ(mgr.FindRecord(CallKey{4, 1, false}), nullptr);
  EXPECT_EQ(mgr.RefusedCalls(), 2u);
  EXPECT_EQ(refused, (std::vector<std::string>{"4.1.0", "5.1.1"}));

  // Calls held go on: changed, and deleted.
  Line("2.1", "1");
  EXPECT_EQ(mgr.RecordCount(), 3u);
  EXPECT_EQ(mgr.RefusedCalls(), 2u);
  // An unknown call's deletion at the limit is refused too: it adds no missed row.
  Deleted("5.1.1");
  EXPECT_EQ(mgr.RefusedCalls(), 3u);
  EXPECT_EQ(missed.RowCount(), 0);
  Deleted("1.1");
  EXPECT_EQ(mgr.RecordCount(), 2u);

  // Room again: the next new call is taken, at the end of the list.
  Line("4.1");
  EXPECT_EQ(mgr.RecordCount(), 3u);
  EXPECT_EQ(mgr.RecordAt(2).key, (CallKey{4, 1, false}));
  EXPECT_EQ(active.RowCount(), 3);
  EXPECT_EQ(mgr.RefusedCalls(), 3u);
}

TEST_F(LiveCallLimitTest, FullListSweepsAndThenFillsUpToTheLimit) {
  Line("1.1");
  Line("2.1");
  Line("3.1");
  // The system's list no longer holds 1.1 and 2.1 but five others: the
  // lines of new calls are refused while the stale records still count.
  mgr.BeginFullList();
  for (const char* key : {"3.1", "6.1", "7.1", "8.1", "9.1", "10.1"}) Line(key);
  mgr.EndFullList();
  ASSERT_EQ(mgr.RecordCount(), 1u);
  EXPECT_EQ(mgr.RecordAt(0).key, (CallKey{3, 1, false}));
  EXPECT_EQ(mgr.RefusedCalls(), 5u);

  // The next list has room for them.
  mgr.BeginFullList();
  for (const char* key : {"3.1", "6.1", "7.1", "8.1"}) Line(key);
  mgr.EndFullList();
  EXPECT_EQ(mgr.RecordCount(), 3u);
  EXPECT_EQ(active.RowCount(), 3);
  EXPECT_EQ(mgr.RefusedCalls(), 6u);
  EXPECT_EQ(refused.back(), "8.1.0");
}

}  // namespace
}  // namespace linnet
