/*
 * Checks FillerCall and FillCalls, which build padded outgoing calls for long call lists.
 * ListLineBytes measures a call as one list line: FormatCallLine at clock 60000 plus two bytes for
 * the \r\n ending. The padding aims at that size.
 */
#include "pbxsim/filler_calls.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar_reader.h"
#include "pbxsim/call_table.h"
#include "pbxsim/sim_call.h"

namespace linnet::pbxsim::test {
namespace {

size_t ListLineBytes(const SimCall& call) { return FormatCallLine(call, 60000).size() + 2; }

TEST(FillerCalls, LinesHaveTheAskedLength) {
  const size_t plain = ListLineBytes(FillerCall(7, 0));
  for (size_t bytes :
       {plain, plain + 1, kFillerLineBytes, size_t{700}, size_t{1500}, kMaxFillerLineBytes}) {
    // Every size from the unpadded line up to kMaxFillerLineBytes comes out exact, including one
    // byte above the plain size.
    EXPECT_EQ(ListLineBytes(FillerCall(7, bytes)), bytes) << bytes;
  }
  // Shorter than the plain line: the plain line; far longer: the longest there is.
  EXPECT_EQ(ListLineBytes(FillerCall(7, 10)), plain);
  // A request far above the maximum gives at least kMaxFillerLineBytes and stays within 300 bytes
  // of it.
  EXPECT_GE(ListLineBytes(FillerCall(7, 100000)), kMaxFillerLineBytes);
  EXPECT_LT(ListLineBytes(FillerCall(7, 100000)), kMaxFillerLineBytes + 300);
}

TEST(FillerCalls, AreConnectedOutgoingCallsAClientReads) {
  const SimCall call = FillerCall(12345, 900);
  EXPECT_EQ(FormatKey(call.key), "12345.1");
  EXPECT_EQ(call.stateB, 2u);
  EXPECT_LE(call.calledName.size(), 511u);
  EXPECT_LE(call.callingName.size(), 511u);
  // The grammar reads the padded texts back whole.
  const ReadCall read = ReadCallLine(FormatCallLine(call, 60000) + "\r\n");
  EXPECT_EQ(read.calledName, call.calledName);
  EXPECT_EQ(read.callingName, call.callingName);
  EXPECT_EQ(read.bTarget, call.bTarget);
  EXPECT_EQ(read.aName, call.aName);
}

TEST(FillerCalls, EightThousandMakeA2MiBListAfterTheExistingCalls) {
  CallTable table;
  table.Upsert(FillerCall(40), 1000);
  // FillCalls returns the first new id, one past the existing 40; 8000 calls then run from 41 to
  // 8040.
  const uint32_t first = FillCalls(table, 8000, kFillerLineBytes, 61000);
  EXPECT_EQ(first, 41u);
  EXPECT_EQ(table.Size(), 8001u);
  EXPECT_NE(table.Find({8040, 1, 0}), nullptr);
  const std::string list = table.CallListText(61000);
  EXPECT_GT(list.size(), 2u << 20);
  // The list is just over 2 MiB, with less than 40000 bytes beyond it.
  EXPECT_LT(list.size(), (2u << 20) + 40000);
}

}  // namespace
}  // namespace linnet::pbxsim::test
