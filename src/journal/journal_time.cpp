/*
 * Converts between journal times kept as UTC milliseconds and the forms people and other programs
 * use: ISO-style text in UTC or local time with its offset, parsed text, and a day count with the
 * time of day as a fraction. Local readings go through localtime_r and mktime, so they follow the
 * process's TZ at the moment of the call. Parsing and the fractional-day conversion both turn
 * fields into seconds through LocalSeconds, which keeps one thread-local minute per thread so that
 * repeated conversions within the same minute and zone skip mktime.
 */
#include "journal/journal_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace linnet {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day zero of the fractional-day form JournalLocalDateTime returns and JournalUtcFromLocalDateTime
// reads.
constexpr std::chrono::sys_days kDateTimeEpoch = std::chrono::year{1899} / 12 / 30;

// Floor division, so that times before 1970 split into day and time the same way.
int64_t FloorDiv(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
  return quotient;
}

std::tm LocalFields(int64_t utcMs) {
  std::time_t seconds = static_cast<std::time_t>(FloorDiv(utcMs, 1000));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

struct CivilTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Seconds since 1970 of a civil time read as UTC.
int64_t UtcSeconds(const CivilTime& t) {
  std::chrono::sys_days day = std::chrono::year{t.year} / t.month / t.day;
  return static_cast<int64_t>(day.time_since_epoch().count()) * 86400 + t.hour * 3600 +
         t.minute * 60 + t.second;
}

// Used to check that a mktime result reads back as the asked-for time; a time in a skipped hour
// never does.
bool SameLocalFields(const std::tm& a, const CivilTime& t) {
  return a.tm_year == t.year - 1900 && a.tm_mon == t.month - 1 && a.tm_mday == t.day &&
         a.tm_hour == t.hour && a.tm_min == t.minute && a.tm_sec == t.second;
}

std::tm FieldsOf(const CivilTime& t, int isDst) {
  std::tm fields{};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  fields.tm_isdst = isDst;
  return fields;
}

// Seconds since 1970 of a civil time read as local time. Of the two readings
// of a repeated hour the earlier wins; a time in the skipped hour is read the
// way mktime reads it.
int64_t ReadLocalSeconds(const CivilTime& t) {
  std::optional<int64_t> best;
  // Both DST readings are tried; in a repeated hour both round-trip, and the smaller number of
  // seconds is the earlier instant.
  for (int dst : {0, 1}) {
    std::tm fields = FieldsOf(t, dst);
    std::time_t seconds = std::mktime(&fields);
    std::tm back{};
    localtime_r(&seconds, &back);
    if (SameLocalFields(back, t) && (!best || seconds < *best)) best = seconds;
  }
  if (best) return *best;
  // Neither reading matched, so the time lies in a skipped hour and mktime with tm_isdst -1
  // decides.
  std::tm fields = FieldsOf(t, -1);
  return std::mktime(&fields);
}

// The same, remembering the last minute read: the zone's offset changes only
// at whole minutes, and mktime (which looks at the zone again each time) would
// otherwise cost more than everything else a recorded call takes.
int64_t LocalSeconds(const CivilTime& t) {
  struct Minute {
    std::string zone;   // TZ when it was read
    int64_t civil = 0;  // the minute's start read as UTC
    int64_t local = 0;  // the same minute read as local time
    bool known = false;
  };
  // thread_local, so threads never share or race on the remembered minute.
  thread_local Minute last;
  CivilTime start = t;
  // The seconds are cut off so that every second of one minute shares one cache entry; they are
  // added back unchanged on return.
  start.second = 0;
  const int64_t civil = UtcSeconds(start);
  const char* zone = std::getenv("TZ");
  const std::string_view zoneText = zone != nullptr ? zone : "";
  // TZ is part of the key, so a program that changes TZ gets a fresh reading rather than the old
  // zone's offset.
  if (!last.known || last.civil != civil || last.zone != zoneText) {
    last = {std::string(zoneText), civil, ReadLocalSeconds(start), true};
  }
  return last.local + t.second;
}

std::string FormatFields(const std::tm& fields) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

// Reads exactly `digits` digits at `pos`.
bool ReadNumber(std::string_view text, size_t& pos, int digits, int& value) {
  if (pos + static_cast<size_t>(digits) > text.size()) return false;
  value = 0;
  for (int i = 0; i < digits; ++i) {
    char c = text[pos + static_cast<size_t>(i)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += static_cast<size_t>(digits);
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

int64_t JournalNowUtcMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string JournalLocalTimeText(int64_t utcMs) {
  std::tm local = LocalFields(utcMs);
  // tm_gmtoff is seconds east of UTC; for example 19800 prints as "+05:30" and -18000 as "-05:00".
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, offset / 60 % 60);
  return FormatFields(local) + zone;
}

std::string JournalUtcTimeText(int64_t utcMs) {
  std::time_t seconds = static_cast<std::time_t>(FloorDiv(utcMs, 1000));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return FormatFields(utc) + "Z";
}

// Accepts "YYYY-MM-DD", optionally followed by 'T' or a space and HH:MM, then optionally :SS and a
// fraction, then optionally Z, ±HH, ±HHMM or ±HH:MM; text with no offset is read as local time.
std::optional<JournalParsedTime> JournalParseTime(std::string_view text) {
  CivilTime t;
  size_t pos = 0;
  if (!ReadNumber(text, pos, 4, t.year) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, t.month) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, t.day)) {
    return std::nullopt;
  }
  using namespace std::chrono;
  // The month is checked first so the year_month_day test only has to judge the day, which rejects
  // for example 2023-02-29.
  if (t.month < 1 || t.month > 12 ||
      !year_month_day{year{t.year}, month(static_cast<unsigned>(t.month)),
                      day(static_cast<unsigned>(t.day))}
           .ok()) {
    return std::nullopt;
  }
  JournalParsedTime parsed;
  // A bare date stands for local midnight; a date followed directly by an offset fails at the 'T'
  // check below.
  parsed.dateOnly = pos == text.size();
  if (!parsed.dateOnly) {
    if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
    ++pos;
    if (!ReadNumber(text, pos, 2, t.hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, t.minute)) {
      return std::nullopt;
    }
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadNumber(text, pos, 2, t.second)) return std::nullopt;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t digitsStart = pos;
        // Only the first three fraction digits count: ".5" gives 500 ms, and ".1234" gives 123
        // because scale reaches 0 on the fourth digit.
        int scale = 100;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          t.millisecond += (text[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
        if (pos == digitsStart) return std::nullopt;
      }
    }
    // A second of 60 is refused.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  }
  std::optional<int> offsetSeconds;
  if (pos < text.size()) {
    if (text[pos] == 'Z' || text[pos] == 'z') {
      ++pos;
      offsetSeconds = 0;
    } else if (text[pos] == '+' || text[pos] == '-') {
      int sign = text[pos] == '-' ? -1 : 1;
      ++pos;
      int hours = 0;
      int minutes = 0;
      if (!ReadNumber(text, pos, 2, hours)) return std::nullopt;
      if (pos < text.size() && text[pos] == ':') ++pos;
      if (pos < text.size() && !ReadNumber(text, pos, 2, minutes)) return std::nullopt;
      if (hours > 23 || minutes > 59) return std::nullopt;
      offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
  }
  if (pos != text.size()) return std::nullopt;
  // With an offset the fields are UTC shifted by it: 10:00+02:00 becomes 08:00 UTC.
  int64_t seconds = offsetSeconds ? UtcSeconds(t) - *offsetSeconds : LocalSeconds(t);
  parsed.utcMs = seconds * 1000 + t.millisecond;
  return parsed;
}

double JournalLocalDateTime(int64_t utcMs) {
  std::tm local = LocalFields(utcMs);
  std::chrono::sys_days day =
      std::chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
  // The millisecond part is taken with floor division so that it stays between 0 and 999 before
  // 1970 as well.
  int64_t msOfDay = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * int64_t{1000} +
                    (utcMs - FloorDiv(utcMs, 1000) * 1000);
  // Whole days since 30 December 1899 plus the fraction of the day: 1 January 1900 at noon local
  // time gives 2.5.
  return static_cast<double>((day - kDateTimeEpoch).count()) +
         static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
}

int64_t JournalUtcFromLocalDateTime(double dateTime) {
  // Rounded to the millisecond first, so the fraction's floating-point error does not turn
  // 12:00:00.000 into 11:59:59.999.
  auto total = static_cast<int64_t>(std::llround(dateTime * static_cast<double>(kMsPerDay)));
  // Floor division handles values before day zero: -0.25 gives day -1 and 64800000 ms, which is
  // 18:00 on 29 December 1899.
  int64_t days = FloorDiv(total, kMsPerDay);
  int64_t msOfDay = total - days * kMsPerDay;
  std::chrono::year_month_day ymd{kDateTimeEpoch + std::chrono::days{days}};
  CivilTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(msOfDay / 3600000);
  t.minute = static_cast<int>(msOfDay / 60000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  // The day and time are read as local time, so in a repeated hour the earlier instant is
  // returned.
  return LocalSeconds(t) * 1000 + msOfDay % 1000;
}

}  // namespace linnet
