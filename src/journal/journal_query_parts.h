#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_types.h"

// What the journal's stores share in reading: the search text as typed, the
// columns' SQL over the calls table (as "c"), and the last steps of the
// statistics.
namespace linnet {

// The text without the blanks around it (a search as typed, a keyword).
std::string JournalTrimmed(std::string_view text);

// Texts as a JSON array of strings, for a query to read as a set of values.
std::string JournalJsonArray(const std::vector<std::string>& texts);

// The kind filter's condition in SQL over the calls table named "c"; null
// for every call.
const char* JournalKindSql(JournalKind kind);

// The column's value in SQL, over the calls table named "c".
const char* JournalColumnSql(JournalColumn column);

// Fills perDay from the calls counted by local day ("2026-12-12"), every day
// from the first to the last so that a chart's axis runs evenly, and keeps
// the ten busiest of busiestExtensions, most calls first.
void JournalFinishStatistics(const std::map<std::string, JournalCallSplit, std::less<>>& days,
                             JournalStatistics& statistics);

}  // namespace linnet
