/*
 * Checks the journal's time helpers in the local zone the tests run in, whose clock changes the
 * constants below mark. It covers texts with the local offset or Z, the parser for dates and times
 * with or without an offset, and the conversion to and from the call model's day-count date-time.
 * Around both changes, a local time that was skipped must never appear, and a local time that
 * occurs twice must resolve to its first occurrence.
 */
#include "journal/journal_time.h"

#include <gtest/gtest.h>

#include "journal/journal_fixture.h"

namespace linnet {
namespace {

using namespace linnet::testing;

// 2026-03-29 01:00 UTC: Berlin goes from 02:00 to 03:00; 2026-10-25 01:00 UTC: from 03:00 back to
// 02:00.
constexpr int64_t kSpringForward = 1774746000000;
constexpr int64_t kFallBack = 1792890000000;

TEST(JournalTimeTest, TextsCarryTheLocalOffsetOrZ) {
  EXPECT_EQ(JournalLocalTimeText(kDayStart), "2026-12-12T10:00:00+01:00");
  // Milliseconds are dropped, not rounded, so 999 ms past still reads the same second.
  EXPECT_EQ(JournalLocalTimeText(kDayStart + 999), "2026-12-12T10:00:00+01:00");
  EXPECT_EQ(JournalLocalTimeText(kSpringForward), "2026-03-29T03:00:00+02:00");
  // One millisecond before the spring change reads as the last second before the jump, still in
  // the old offset; the skipped hour never appears.
  EXPECT_EQ(JournalLocalTimeText(kSpringForward - 1), "2026-03-29T01:59:59+01:00");
  EXPECT_EQ(JournalUtcTimeText(kDayStart), "2026-12-12T09:00:00Z");
  // Before the epoch, times floor to the previous whole second rather than rounding toward zero.
  EXPECT_EQ(JournalUtcTimeText(-1), "1969-12-31T23:59:59Z");
}

TEST(JournalTimeTest, ParsesDaysLocalTimesAndZonedTimes) {
  struct Case {
    const char* text;
    int64_t utcMs;
    bool dateOnly;
  };
  // A date alone means local midnight, ten hours before kDayStart's 10:00 local.
  const Case cases[] = {
      {"2026-12-12", kDayStart - 10 * kHour, true},  // local midnight
      {"2026-12-12T10:00", kDayStart, false},
      {"2026-12-12 10:00:30", kDayStart + 30000, false},
      {"2026-12-12T10:00:00.250", kDayStart + 250, false},
      {"2026-12-12T09:00:00Z", kDayStart, false},
      {"2026-12-12T04:00:00-05:00", kDayStart, false},
      {"2026-12-12T14:30+0530", kDayStart, false},
      {"2026-12-12T11:00+02", kDayStart, false},
      {"2026-10-25T02:30", kFallBack - 30 * kMinute, false},  // the first of the two 02:30s
      {"2028-02-29", 1835391600000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = JournalParseTime(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->utcMs, c.utcMs);
    EXPECT_EQ(parsed->dateOnly, c.dateOnly);
  }
}

TEST(JournalTimeTest, RefusesAnythingElse) {
  for (const char* text : {"",
                           "2026",
                           "2026-12",
                           "2026-12-1",
                           "26-12-12",
                           "2026/12/12",
                           "2026-13-01",
                           "2026-02-29",
                           "2026-12-32",
                           "2026-12-12T",
                           "2026-12-12T24:00",
                           "2026-12-12T10:60",
                           "2026-12-12T10",
                           "2026-12-12T10:00:61",
                           "2026-12-12T10:00:00.",
                           "2026-12-12T10:00+25:00",
                           "2026-12-12T10:00 Z",
                           "2026-12-12 ",
                           "yesterday",
                           "2026-12-12T10:00:00Zjunk"}) {
    // The list covers missing fields, out-of-range months, days, hours, minutes and seconds, a day
    // its month lacks, an empty fraction, an offset past 24 hours, stray blanks and trailing text.
    EXPECT_FALSE(JournalParseTime(text)) << text;
  }
}

TEST(JournalTimeTest, TheCallModelsLocalDateTimesConvertBothWays) {
  // 2026-12-12 10:00 local is day 46368 after 1899-12-30, plus ten hours.
  const double tenOClock = 46368.0 + 10.0 / 24.0;
  EXPECT_DOUBLE_EQ(JournalLocalDateTime(kDayStart), tenOClock);
  EXPECT_EQ(JournalUtcFromLocalDateTime(tenOClock), kDayStart);
  for (int64_t utc : {kDayStart + 123, kSpringForward, kSpringForward - 1000, kFallBack - 2 * kHour,
                      kDayStart - 400 * kDay}) {
    EXPECT_EQ(JournalUtcFromLocalDateTime(JournalLocalDateTime(utc)), utc) << utc;
  }
  // 02:30 on the night the clocks go back happens twice; the first is meant.
  const double twoThirty = JournalLocalDateTime(kFallBack - 30 * kMinute);
  EXPECT_EQ(JournalUtcFromLocalDateTime(twoThirty), kFallBack - 30 * kMinute);
}

TEST(JournalTimeTest, LocalTimesReadBackSecondBySecondAcrossBothChanges) {
  // Every 7 s for two hours around each change: the local date-time of an
  // instant reads back as that instant, except in the repeated hour, whose
  // earlier reading wins.
  for (const int64_t change : {kSpringForward, kFallBack}) {
    // Steps of 7 s over one hour on each side of the change.
    for (int64_t utcMs = change - 3600000; utcMs < change + 3600000; utcMs += 7000) {
      const int64_t back = JournalUtcFromLocalDateTime(JournalLocalDateTime(utcMs));
      const bool repeated = change == kFallBack && utcMs >= change;
      // In the repeated hour, kFallBack plus 10 minutes reads as the later 02:10 and converts back
      // to the earlier 02:10, exactly one hour before.
      EXPECT_EQ(back, repeated ? utcMs - 3600000 : utcMs) << JournalLocalTimeText(utcMs);
    }
  }
}

}  // namespace
}  // namespace linnet
