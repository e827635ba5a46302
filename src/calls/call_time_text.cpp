/*
 * Formats and builds the lists' date-time values: a double counting days from 1899-12-30, whose
 * fraction is the time of day. Decode splits such a value into a calendar day, hour and minute,
 * which TimeText and DateTimeText format. LengthText formats a millisecond duration. MakeDateTime
 * and CurrentDateTime go the other way, from calendar fields or the local clock to a day count.
 */
#include "calls/call_time_text.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace linnet {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr std::chrono::sys_days kEpoch = std::chrono::year{1899} / 12 / 30;

struct Decoded {
  std::chrono::sys_days day;
  int hour;
  int minute;
};

// Whole days and time of day, rounded to the millisecond first so that a
// value a hair below a full minute shows that minute.
Decoded Decode(double dateTime) {
  auto total = static_cast<int64_t>(std::llround(dateTime * static_cast<double>(kMsPerDay)));
  int64_t days = total / kMsPerDay;
  int64_t ms = total % kMsPerDay;
  // Floors instead of truncating before the epoch. For -0.25, total is -21600000, giving days 0
  // and ms -21600000, which this corrects to the day before at 18:00.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  return {kEpoch + std::chrono::days{days}, static_cast<int>(ms / 3600000),
          static_cast<int>(ms / 60000 % 60)};
}

}  // namespace

std::string LengthText(uint32_t milliseconds) {
  // "%02d:%02d" written by hand: every line and every tick formats one.
  uint32_t minutes = milliseconds / 60000;
  uint32_t seconds = milliseconds / 1000 % 60;
  char text[16];
  char* end = text + sizeof text;
  char* p = end;
  *--p = static_cast<char>('0' + seconds % 10);
  *--p = static_cast<char>('0' + seconds / 10);
  *--p = ':';
  int digits = 0;
  do {
    *--p = static_cast<char>('0' + minutes % 10);
    minutes /= 10;
    ++digits;
  } while (minutes != 0);
  // Minutes are padded to two digits but may run longer: 5000 ms gives "00:05" and 6000000 ms
  // gives "100:00".
  if (digits < 2) *--p = '0';
  return std::string(p, static_cast<size_t>(end - p));
}

std::string TimeText(double dateTime) {
  Decoded d = Decode(dateTime);
  char text[16];
  // The hour is not padded, as in "9:05".
  std::snprintf(text, sizeof text, "%d:%02d", d.hour, d.minute);
  return text;
}

std::string DateTimeText(double dateTime) {
  Decoded d = Decode(dateTime);
  std::chrono::year_month_day ymd{d.day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  // Weekday and day of year are filled too, since a locale's date format may use them.
  tm.tm_wday = static_cast<int>(std::chrono::weekday{d.day}.c_encoding());
  tm.tm_yday = static_cast<int>(
      (d.day - std::chrono::sys_days{ymd.year() / std::chrono::January / 1}).count());
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_isdst = -1;
  char date[128];
  size_t length = std::strftime(date, sizeof date, "%x", &tm);
  // strftime returns 0 when the date does not fit, which leaves the date empty.
  date[length] = '\0';
  char text[160];
  std::snprintf(text, sizeof text, "%s - %02d:%02d", date, d.hour, d.minute);
  return text;
}

double MakeDateTime(int year, int month, int day, int hour, int minute, int second) {
  std::chrono::sys_days date = std::chrono::year{year} / month / day;
  double days = static_cast<double>((date - kEpoch).count());
  return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double CurrentDateTime() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return MakeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec) +
         static_cast<double>(now.tv_nsec) / 1e9 / 86400.0;
}

}  // namespace linnet
