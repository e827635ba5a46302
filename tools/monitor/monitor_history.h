#pragma once

#include <string>
#include <vector>

#include "journal/journal_types.h"
#include "monitor/monitor_program.h"

// linnet-monitor history: the recorded calls from the call journal, for
// scripts (CSV or JSON Lines) and for reading (a table).
namespace linnet::monitor {

enum class HistoryFormat { Automatic, Csv, Jsonl, Table };

struct HistoryOptions {
  JournalFilter filter;
  HistoryFormat format = HistoryFormat::Automatic;
  std::optional<std::string> journal;  // the stored location or the default file when absent
  bool help = false;
};

struct ParsedHistoryOptions {
  HistoryOptions options;
  std::string error;
};

// The arguments after "history".
ParsedHistoryOptions ParseHistoryOptions(const std::vector<std::string>& arguments);
std::string HistoryUsage();

// Prints the calls, oldest first; the process exit code.
int RunHistory(const HistoryOptions& options, MonitorEnvironment& env);

// One call as a JSON object, and as a table line.
std::string HistoryJson(const JournalEntry& entry);
std::string HistoryTableLine(const JournalEntry& entry);
std::string HistoryTableHeader();

}  // namespace linnet::monitor
