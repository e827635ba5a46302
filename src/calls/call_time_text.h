#pragma once

#include <cstdint>
#include <string>

// Texts of call durations and of the date-time values the lists show.
// Date-times are days since 1899-12-30 00:00 local time, fraction = time of day.
namespace linnet {

// "%02d:%02d" of minutes and seconds; minutes are not limited (6000000 -> "100:00").
std::string LengthText(uint32_t milliseconds);

// "h:nn": hour without leading zero, two-digit minutes ("9:05", "14:30").
std::string TimeText(double dateTime);

// "ddddd - hh:nn": the short date in the user's regional format (strftime
// "%x" under the program's LC_TIME), " - ", two-digit hour and minutes.
std::string DateTimeText(double dateTime);

// The current local date-time in the same unit; the program's `now` clock.
double CurrentDateTime();

// Builds a date-time from local calendar fields (for tests and tools).
double MakeDateTime(int year, int month, int day, int hour, int minute, int second = 0);

}  // namespace linnet
