#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The journal's times: milliseconds since 1970-01-01 UTC, shown as ISO 8601
// texts, and the call model's local date-times (days since 1899-12-30 local
// time) converted to and from them. Local time is the process's time zone (TZ).
namespace linnet {

// The wall clock now.
int64_t JournalNowUtcMs();

// "2026-12-12T15:05:33+01:00": local time with its offset, whole seconds.
std::string JournalLocalTimeText(int64_t utcMs);

// "2026-12-12T14:05:33Z".
std::string JournalUtcTimeText(int64_t utcMs);

struct JournalParsedTime {
  int64_t utcMs = 0;
  bool dateOnly = false;  // the text named a day: utcMs is its local midnight
};

// Reads "2026-12-12" (local midnight), "2026-12-12T15:05" or "2026-12-12 15:05:33"
// (local time), each optionally followed by "Z" or an offset "+01:00" / "-0500".
// Nothing else; out-of-range fields are refused.
std::optional<JournalParsedTime> JournalParseTime(std::string_view text);

// The call model's local date-time of a UTC time, and back. A local time that
// occurs twice (the hour clocks go back) reads as its first occurrence.
double JournalLocalDateTime(int64_t utcMs);
int64_t JournalUtcFromLocalDateTime(double dateTime);

}  // namespace linnet
