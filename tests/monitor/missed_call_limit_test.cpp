/*
 * Checks that a MissedCallLimit subscribed to a Session trims the missed list to its capacity,
 * keeping the newest rows.
 */
#include "monitor/missed_call_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "calls/in_memory_row_list.h"
#include "monitor/monitor_calls.h"
#include "pbxsim/sim_call.h"
#include "session/session.h"
#include "support/fake_link_host.h"

namespace linnet::monitor {
namespace {

// A call that rings and ends unanswered: one missed row, its number `number`.
void Miss(Session& session, uint32_t id, const std::string& number) {
  // Rings for 1000 ms and is then deleted without an answer line, which leaves one missed row.
  pbxsim::SimCall call = testing::IncomingRinging(id);
  call.callingNumber = number;
  const std::string ringing = pbxsim::FormatCallLine(call, 1000);
  const std::string deleted = pbxsim::FormatDeletedLine(call.key);
  session.Calls().HandleCallLine(ringing.data(), ringing.size());
  session.Calls().HandleCallLine(deleted.data(), deleted.size());
}

TEST(MissedCallLimitTest, TheNewestMissedCallsAreKept) {
  testsupport::FakeLinkHost host;
  InMemoryRowList active;
  InMemoryRowList missed;
  Session session(host, active, missed);
  // A capacity of 3 against five misses leaves the rows of ids 3, 4 and 5.
  MissedCallLimit limit(missed, 3);
  session.Subscribe(limit);
  for (uint32_t id = 1; id <= 5; ++id) Miss(session, id, "0100" + std::to_string(id));
  // Unsubscribed while both still exist; limit is destroyed before session.
  session.Unsubscribe(limit);

  ASSERT_EQ(missed.RowCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // Column 1 holds the number. Row 0 holds the oldest row kept, "01003".
    EXPECT_EQ(missed.Cell(missed.RowAt(i), 1), "0100" + std::to_string(i + 3));
  }
  EXPECT_EQ(active.RowCount(), 0);
}

}  // namespace
}  // namespace linnet::monitor
