/*
 * Parses the options after "history" with getopt_long and prints the journal's matching calls
 * oldest first. RunHistory opens the journal without creating it and settles the format: the one
 * asked for, or else a table on a terminal and JSON Lines otherwise. CSV goes through the
 * journal's own export; the other formats page through queries of up to kPage entries, continuing
 * from a cursor taken from the last entry. HistoryJson and HistoryTableLine each turn one
 * JournalEntry into one line, naming state codes through a table that is loaded once and converted
 * to UTF-8.
 */
#include "monitor/monitor_history.h"

#include <getopt.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/windows_1252.h"
#include "calls/call_time_text.h"
#include "calls/state_name_table.h"
#include "journal/journal_csv.h"
#include "journal/journal_location.h"
#include "journal/journal_open.h"
#include "journal/journal_time.h"

namespace linnet::monitor {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kProgram = "linnet-monitor history";
// Entries per journal query; a page shorter than this is taken as the last one.
constexpr int kPage = 1000;

struct KindName {
  const char* name;
  JournalKind kind;
};
// The words --kind accepts, each with its filter; the names are distinct, so at most one matches.
constexpr KindName kKinds[] = {
    {"all", JournalKind::All},
    {"incoming", JournalKind::Incoming},
    {"outgoing", JournalKind::Outgoing},
    {"missed", JournalKind::Missed},
    {"unanswered", JournalKind::Unanswered},
    {"handled", JournalKind::Handled},
    {"not-handled", JournalKind::NotHandled},
};

// Out, and any value outside the listed cases, falls through to "out".
const char* DirectionWord(JournalDirection direction) {
  switch (direction) {
    case JournalDirection::In:
      return "in";
    case JournalDirection::InOut:
      return "in_out";
    case JournalDirection::Out:
      break;
  }
  return "out";
}

const StateNameTable& StateNames() {
  // A function-local static, built and loaded on first use only, then shared by every later call.
  static const StateNameTable names = [] {
    StateNameTable table;
    table.Load();
    return table;
  }();
  return names;
}

std::string StateText(uint32_t code) {
  std::string text;
  // The table's names are converted from Windows-1252 to UTF-8, the encoding the JSON and the
  // terminal get.
  StateNames().AssignStateName(code, text);
  return Windows1252ToUtf8(text);
}

// A text cut or padded to `width` characters (UTF-8 counted by characters).
std::string Cell(const std::string& text, size_t width) {
  std::string out;
  size_t characters = 0;
  // Counts characters, not bytes: the lead byte gives the sequence length (0xF0 and up four, 0xE0
  // three, 0xC0 two, else one). For "Ärger" at width 3, 'Ä' takes two bytes but counts once,
  // giving "Ärg" in four bytes.
  for (size_t i = 0; i < text.size() && characters < width; ++characters) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    out.append(text, i, length);
    i += length;
  }
  // Pads short texts, e.g. "Dir" at width 6 gets three spaces; a cut text has characters equal to
  // width and gets none.
  out.append(width - characters, ' ');
  return out;
}

}  // namespace

ParsedHistoryOptions ParseHistoryOptions(const std::vector<std::string>& arguments) {
  // Long-option codes start at 1000 so they cannot clash with 'h' or the ':' and '?' getopt_long
  // returns.
  enum : int { kSince = 1000, kUntil, kKind, kSearch, kFormat, kJournal, kHelp };
  static const option kOptions[] = {
      {"since", required_argument, nullptr, kSince},
      {"until", required_argument, nullptr, kUntil},
      {"kind", required_argument, nullptr, kKind},
      {"search", required_argument, nullptr, kSearch},
      {"format", required_argument, nullptr, kFormat},
      {"journal", required_argument, nullptr, kJournal},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long treats argv[0] as the program name, so "history" goes first; argv points into
  // texts' buffers, which stay unchanged while parsing.
  std::vector<std::string> texts{"history"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  ParsedHistoryOptions parsed;
  HistoryOptions& options = parsed.options;
  // opterr = 0 keeps getopt quiet so errors come back in parsed.error; optind = 0 makes GNU getopt
  // start its scan afresh, so parsing works more than once in a process.
  opterr = 0;
  optind = 0;
  const int argc = static_cast<int>(texts.size());
  for (;;) {
    // A leading ':' makes a missing option value return ':' instead of '?', which selects the case
    // below.
    const int c = getopt_long(argc, argv.data(), ":h", kOptions, nullptr);
    if (c == -1) break;
    // Options without a value leave optarg null; their value is then empty.
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      case kSince:
      case kUntil: {
        const std::optional<JournalParsedTime> time = JournalParseTime(value);
        if (!time) {
          parsed.error = "bad " + std::string(c == kSince ? "--since" : "--until") + " '" + value +
                         "' (2026-12-12, 2026-12-12T10:00 or with seconds, an offset or Z)";
          return parsed;
        }
        if (c == kSince) {
          options.filter.fromUtcMs = time->utcMs;
        } else {
          // A day given as the end includes that day.
          options.filter.untilUtcMs = time->utcMs + (time->dateOnly ? 86400000 : 0);
        }
        break;
      }
      case kKind: {
        bool known = false;
        // The loop does not break, but the names are distinct, so only one can match.
        for (const KindName& kind : kKinds) {
          if (value == kind.name) {
            options.filter.kind = kind.kind;
            known = true;
          }
        }
        if (!known) {
          parsed.error = "unknown kind '" + value +
                         "' (all, incoming, outgoing, missed, unanswered, handled, not-handled)";
          return parsed;
        }
        break;
      }
      case kSearch:
        options.filter.search = value;
        break;
      case kFormat:
        if (value == "csv") {
          options.format = HistoryFormat::Csv;
        } else if (value == "jsonl") {
          options.format = HistoryFormat::Jsonl;
        } else if (value == "table") {
          options.format = HistoryFormat::Table;
        } else {
          parsed.error = "unknown format '" + value + "' (csv, jsonl or table)";
          return parsed;
        }
        break;
      case kJournal:
        options.journal = value;
        break;
      case 'h':
      case kHelp:
        options.help = true;
        break;
      case ':':
        parsed.error = "an option needs a value";
        return parsed;
      default:
        // An unrecognised option; getopt_long has already moved optind past it, so the word before
        // optind is the one reported.
        parsed.error = "unknown option " + std::string(argv[optind - 1]);
        return parsed;
    }
  }
  // Any argument still left after the options counts as an error; the options parsed so far are
  // returned with it.
  if (optind < argc) parsed.error = "unexpected argument '" + texts[optind] + "'";
  return parsed;
}

std::string HistoryUsage() {
  return R"(Usage: linnet-monitor history [options]

Prints the calls recorded in the call journal, oldest first.

Options:
  --since=DATE      calls that started at or after DATE (2026-12-01, 2026-12-01T08:00,
                    with seconds, "Z" or an offset such as +01:00; local time otherwise)
  --until=DATE      calls that started before DATE; a day alone includes that day
  --kind=KIND       all (default), incoming, outgoing, missed, unanswered, handled,
                    not-handled
  --search=TEXT     part of the extension, number or other party, any case
  --format=FORMAT   csv (RFC 4180, UTF-8, a header row), jsonl (one object a call)
                    or table (default on a terminal; jsonl otherwise)
  --journal=WHERE   the journal to read: a file or a server (postgresql://user@host/db,
                    service=NAME); default: the one Linnet's preferences name, else
                    $LINNET_JOURNAL or ~/.local/share/linnet/journal.sqlite3
  --help            this text

JSON lines: id, start (UTC), start_local, end (UTC), system_name, system_address,
key, direction (out, in, in_out), extension, number, other_party, first_state,
last_state, answered, wait_s, duration_s, end_reason (deleted, swept), missed,
unhandled, handled_at (UTC or null), handled_by.

Exit codes: 0 done (also when no call matched), 1 the journal cannot be read or the
output written, 2 bad option.
)";
}

// ordered_json keeps the keys in the order they are set here, the order the usage text lists them.
std::string HistoryJson(const JournalEntry& entry) {
  Json json;
  json["id"] = entry.id;
  json["start"] = JournalUtcTimeText(entry.startUtcMs);
  json["start_local"] = entry.startLocal;
  json["end"] = JournalUtcTimeText(entry.endUtcMs);
  json["system_name"] = entry.systemName;
  json["system_address"] = entry.systemAddress;
  json["key"] = entry.callKey;
  json["direction"] = DirectionWord(entry.direction);
  json["extension"] = entry.extension;
  json["number"] = entry.number;
  json["other_party"] = entry.otherParty;
  json["first_state"] = StateText(entry.firstState);
  json["last_state"] = StateText(entry.lastState);
  json["answered"] = entry.answered;
  // Whole seconds, truncated: a ringMs of 2999 gives 2.
  json["wait_s"] = entry.ringMs / 1000;
  json["duration_s"] = entry.talkMs / 1000;
  json["end_reason"] = entry.endReason == JournalEndReason::Swept ? "swept" : "deleted";
  json["missed"] = entry.missedCount;
  json["unhandled"] = entry.unhandledCount;
  // A handledUtcMs of 0 means not handled and is written as null.
  if (entry.handledUtcMs != 0) {
    json["handled_at"] = JournalUtcTimeText(entry.handledUtcMs);
  } else {
    json["handled_at"] = nullptr;
  }
  json["handled_by"] = entry.handledBy;
  // dump(-1) writes one compact line; the replace handler puts U+FFFD in place of invalid UTF-8
  // instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The widths match the cells of HistoryTableLine, with two spaces between columns, so header and
// rows line up.
std::string HistoryTableHeader() {
  return Cell("Date/Time", 17) + "  " + Cell("Dir", 6) + "  " + Cell("Extension", 16) + "  " +
         Cell("Number", 16) + "  " + Cell("Other Party", 20) + "  " + Cell("Wait", 5) + "  " +
         Cell("Length", 8) + "  Missed";
}

std::string HistoryTableLine(const JournalEntry& entry) {
  std::string missed;
  // Missed is blank for a call with no missed count; otherwise "not handled" while any are
  // unhandled, else "handled", followed by " by reception" when handledBy is "reception" and none
  // are unhandled.
  if (entry.missedCount > 0) missed = entry.unhandledCount > 0 ? "not handled" : "handled";
  if (!entry.handledBy.empty() && entry.unhandledCount == 0) missed += " by " + entry.handledBy;
  // Wait is always shown; Length only for answered calls, "-" otherwise. The trailing blanks of
  // the padded cells are trimmed afterwards, so a line with a blank Missed column ends at its
  // Length cell.
  std::string line = Cell(DateTimeText(JournalLocalDateTime(entry.startUtcMs)), 17) + "  " +
                     Cell(DirectionWord(entry.direction), 6) + "  " + Cell(entry.extension, 16) +
                     "  " + Cell(entry.number, 16) + "  " + Cell(entry.otherParty, 20) + "  " +
                     Cell(LengthText(entry.ringMs), 5) + "  " +
                     Cell(entry.answered ? LengthText(entry.talkMs) : "-", 8) + "  " + missed;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

int RunHistory(const HistoryOptions& options, MonitorEnvironment& env) {
  std::ostream& out = *env.out;
  std::ostream& err = *env.err;
  // Help is answered before any journal is opened.
  if (options.help) {
    out << HistoryUsage() << std::flush;
    return kExitOk;
  }
  // --journal wins, then the location stored in the preferences, then the default location when
  // that is empty.
  std::string location =
      options.journal ? *options.journal : StoredJournalPreferences(env).location;
  if (location.empty()) location = JournalDefaultLocation();
  JournalOpenOptions open;
  // History only reads, so a missing journal is reported rather than created.
  open.createIfMissing = false;
  JournalStatus status;
  std::unique_ptr<JournalStore> store = JournalOpenStore(location, open, status);
  HistoryFormat format = options.format;
  if (format == HistoryFormat::Automatic) {
    format = env.outIsTerminal ? HistoryFormat::Table : HistoryFormat::Jsonl;
  }
  if (store == nullptr) {
    // A journal that does not exist yet counts as an empty history: the message goes to stderr,
    // CSV still gets its header row, and the exit code depends only on whether the output could be
    // written.
    if (status.error == JournalError::NotFound) {
      // Nothing recorded yet: an empty history, said on the error stream.
      err << kProgram << ": " << status.message << "\n";
      if (format == HistoryFormat::Csv) out << JournalCsvHeader() << std::flush;
      return out ? kExitOk : kExitFailure;
    }
    err << kProgram << ": " << status.message << "\n";
    return kExitFailure;
  }
  // CSV goes through the journal's exporter, ordered by the start column.
  if (format == HistoryFormat::Csv) {
    status = JournalExportCsv(*store, options.filter, JournalColumn::Start, false, out);
  } else {
    if (format == HistoryFormat::Table) out << HistoryTableHeader() << "\n";
    // Paging by cursor: each query returns up to 1000 entries after the last one printed. With
    // 2500 matches the pages hold 1000, 1000 and 500, and the short third page ends the loop; with
    // exactly 2000, a third query returns none.
    JournalPageQuery query;
    query.filter = options.filter;
    query.descending = false;
    query.limit = kPage;
    std::vector<JournalEntry> page;
    for (;;) {
      page.clear();
      status = store->Query(query, page);
      // A failed query leaves status set; the lines already printed stay, and the failure is
      // reported below with exit code 1.
      if (!status.IsOk()) break;
      for (const JournalEntry& entry : page) {
        out << (format == HistoryFormat::Table ? HistoryTableLine(entry) : HistoryJson(entry))
            << "\n";
      }
      // A failed write also ends the paging, since later pages could not be printed.
      if (static_cast<int>(page.size()) < kPage || !out) break;
      query.after = JournalCursorAfter(page.back(), JournalColumn::Start);
    }
    out << std::flush;
  }
  if (!status.IsOk()) {
    err << kProgram << ": " << status.message << "\n";
    return kExitFailure;
  }
  return out ? kExitOk : kExitFailure;
}

}  // namespace linnet::monitor
