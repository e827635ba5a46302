/*
 * Holds helpers the journal stores share when building queries and statistics. Trimming and the
 * JSON array text prepare search values. The kind and column functions map filter and sort choices
 * to fixed SQL over the calls table aliased "c". JournalFinishStatistics runs after the counts are
 * gathered. It lays the per-day counts out as a continuous run of days, then sorts and cuts the
 * extension ranking.
 */
#include "journal/journal_query_parts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace linnet {

namespace {

// How many extensions JournalFinishStatistics keeps.
constexpr size_t kBusiestExtensions = 10;

// "2026-12-12" as a calendar day, and back.
std::optional<std::chrono::sys_days> CivilDay(const std::string& text) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // The text must be exactly ten characters. A string like "2026-02-30" still scans, but date.ok()
  // rejects it and nullopt is returned.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3) {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year{year} / month / day};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days{date};
}

std::string DayText(std::chrono::sys_days day) {
  std::chrono::year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

std::string JournalTrimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  // A text of only blanks gives an empty string; "  x \n" gives "x".
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string JournalJsonArray(const std::vector<std::string>& texts) {
  std::string json = "[";
  for (const std::string& text : texts) {
    // A comma goes before every string but the first, because after the first one the text is
    // longer than "[".
    if (json.size() > 1) json += ',';
    json += '"';
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        json += '\\';
        json += c;
      } else if (byte < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        json += "\\u00";
        json += kHex[byte >> 4];
        json += kHex[byte & 0xF];
      } else {
        json += c;
      }
    }
    json += '"';
  }
  return json + "]";
}

const char* JournalKindSql(JournalKind kind) {
  switch (kind) {
    case JournalKind::All:
      // Null means no condition. It is returned for All and for any value outside the named cases.
      return nullptr;
    case JournalKind::Incoming:
      return "c.direction IN (1, 2)";
    case JournalKind::Outgoing:
      return "c.direction = 0";
    case JournalKind::Missed:
      return "c.missed_count > 0";
    case JournalKind::Unanswered:
      return "c.answered = 0";
    case JournalKind::Handled:
      return "c.missed_count > 0 AND c.unhandled_count = 0";
    case JournalKind::NotHandled:
      return "c.unhandled_count > 0";
  }
  return nullptr;
}

const char* JournalColumnSql(JournalColumn column) {
  switch (column) {
    case JournalColumn::Start:
      return "c.start_utc_ms";
    case JournalColumn::End:
      return "c.end_utc_ms";
    case JournalColumn::Extension:
      return "c.extension";
    case JournalColumn::Number:
      return "c.number";
    case JournalColumn::OtherParty:
      return "c.other_party";
    case JournalColumn::Direction:
      return "c.direction";
    case JournalColumn::State:
      return "c.last_state";
    case JournalColumn::Answered:
      return "c.answered";
    case JournalColumn::Ring:
      return "c.ring_ms";
    case JournalColumn::Talk:
      return "c.talk_ms";
    case JournalColumn::EndReason:
      return "c.end_reason";
    case JournalColumn::Handled:
      // Orders calls not missed first (0), then missed and handled (1), then missed with some left
      // unhandled (2).
      return "(CASE WHEN c.missed_count = 0 THEN 0 WHEN c.unhandled_count = 0 THEN 1 ELSE 2 END)";
  }
  // Any value outside the named cases sorts by start time.
  return "c.start_utc_ms";
}

void JournalFinishStatistics(const std::map<std::string, JournalCallSplit, std::less<>>& days,
                             JournalStatistics& statistics) {
  // Every day from the first to the last, so that a chart's axis runs evenly.
  for (const auto& [day, split] : days) {
    auto current = CivilDay(day);
    // A gap is filled only when both this day and the last entry in perDay parse as dates. For
    // example, after "2026-12-10", the day "2026-12-13" first adds the 11th and 12th with empty
    // splits.
    if (!statistics.perDay.empty() && current) {
      if (auto previous = CivilDay(statistics.perDay.back().day)) {
        for (auto gap = *previous + std::chrono::days{1}; gap < *current;
             gap += std::chrono::days{1}) {
          statistics.perDay.push_back({DayText(gap), {}});
        }
      }
    }
    statistics.perDay.push_back({day, split});
  }

  // Sorts by most calls first; equal counts are ordered by extension text ascending, before the
  // list is cut to ten.
  std::sort(statistics.busiestExtensions.begin(), statistics.busiestExtensions.end(),
            [](const JournalExtensionCount& a, const JournalExtensionCount& b) {
              return a.split.calls != b.split.calls ? a.split.calls > b.split.calls
                                                    : a.extension < b.extension;
            });
  if (statistics.busiestExtensions.size() > kBusiestExtensions) {
    statistics.busiestExtensions.resize(kBusiestExtensions);
  }
}

}  // namespace linnet
