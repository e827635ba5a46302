/*
 * Keeps the journal on a PostgreSQL server through libpq: one connection per store, opened and
 * migrated by Open, reset when lost, with the names of its prepared statements remembered per
 * connection. A write is one transaction per batch under per-call advisory locks. It looks each
 * call up by system address, key and start within the tolerance, inserts the call when absent,
 * then adds its missed rows and applies the batch's marks, and it retries the whole transaction
 * when a racing writer trips the exclusion constraint. Reads turn a filter into one parameterized
 * WHERE clause and page with a keyset cursor on the sort column and the call's id. Changes made by
 * other desks arrive as notifications on the journal's channel, which PollChanges turns into
 * JournalChange values.
 */
#include "journal/pg_journal_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/windows_1252.h"
#include "journal/journal_query_parts.h"
#include "journal/journal_time.h"
#include "journal/pg_journal_util.h"

namespace linnet {

namespace {

// A day in milliseconds: both the retention cutoff and the once-a-day prune claim count in it.
constexpr int64_t kMsPerDay = 86400000;
// Rows deleted per statement in PruneBefore; a chunk smaller than this ends the prune.
constexpr int kPruneChunk = 2000;
constexpr int kWriteTries = 5;  // a write that meets a deadlock or a racing writer starts again
// The journal_meta row that holds when any desk last claimed the daily prune, in UTC milliseconds.
constexpr const char* kLastPruneName = "last_prune_utc_ms";
// Our messages stay quiet; a history's short queries gain nothing from
// compiling them, and lose the time it takes.
constexpr const char* kSessionSettings = "SET client_min_messages = warning; SET jit = off";

std::string LikePatternOf(const std::string& search) {
  std::string folded = JournalFoldCase(search);
  std::replace(folded.begin(), folded.end(), '\n', ' ');
  std::string pattern = "%";
  for (char c : folded) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// An open transaction, rolled back when it goes out of scope uncommitted.
struct RollbackUnlessCommitted {
  PGconn* connection;
  bool open = true;
  // The rollback is sent only while the connection is up, because a session that dropped has no
  // open transaction left on the server.
  ~RollbackUnlessCommitted() {
    if (open && PQstatus(connection) == CONNECTION_OK) pg::Exec(connection, "ROLLBACK");
  }
};

// A WHERE clause over `linnet.calls c` with its parameters $1, $2, ... in order.
struct Where {
  // It starts as "true" so that every term can be added with " AND " whatever came before.
  std::string sql = "true";
  std::vector<std::string> values;

  // Appends a parameter and returns its placeholder: the first call gives "$1" and the second
  // "$2", matching the order of `values` handed to the query.
  std::string Next(std::string value) {
    values.push_back(std::move(value));
    return "$" + std::to_string(values.size());
  }
  void And(const std::string& term) { sql += " AND " + term; }
};

// Turns a filter into conditions on calls: the time bounds as bigint parameters, the kind's
// condition from JournalKindSql, and the search, which matches search_text or, with searchNumbers,
// a number among those passed as one JSON array. With fromUtcMs 1000 and the search "ann", sql is
// "true AND c.start_utc_ms >= $1::bigint AND (c.search_text LIKE $2)" and values is {"1000",
// "%ann%"}.
Where FilterWhere(const JournalFilter& filter) {
  Where where;
  if (filter.fromUtcMs) {
    where.And("c.start_utc_ms >= " + where.Next(std::to_string(*filter.fromUtcMs)) + "::bigint");
  }
  if (filter.untilUtcMs) {
    where.And("c.start_utc_ms < " + where.Next(std::to_string(*filter.untilUtcMs)) + "::bigint");
  }
  // A null from JournalKindSql adds no condition.
  if (const char* kind = JournalKindSql(filter.kind)) where.And(kind);
  // A search that trims to empty filters nothing, and searchNumbers counts only alongside a
  // search.
  const std::string search = JournalTrimmed(filter.search);
  if (!search.empty()) {
    // The OR stays inside parentheses so that it cannot break out of the AND chain.
    std::string term = "c.search_text LIKE " + where.Next(LikePatternOf(search));
    if (!filter.searchNumbers.empty()) {
      term += " OR c.number IN (SELECT jsonb_array_elements_text(" +
              where.Next(JournalJsonArray(filter.searchNumbers)) + "::jsonb))";
    }
    where.And("(" + term + ")");
  }
  return where;
}

// These are the sort columns whose cursor value is text; Query accepts a string cursor only for
// them.
bool IsTextColumn(JournalColumn column) {
  return column == JournalColumn::Extension || column == JournalColumn::Number ||
         column == JournalColumn::OtherParty;
}

// These are the columns ReadEntry reads, in its index order. The last two are the time and name of
// the call's most recently handled missed row (ties go to the higher row id), and both are NULL
// unless at least one missed row is handled, which is when missed_count exceeds unhandled_count.
constexpr const char* kEntryColumns =
    "c.id, c.system_name, c.system_address, c.call_key, c.id_first, c.id_second, c.id_flag,"
    " c.direction, c.extension, c.number, c.other_party, c.first_state, c.last_state,"
    " c.start_utc_ms, c.start_local, c.answered, c.ring_ms, c.talk_ms, c.end_utc_ms,"
    " c.end_reason, c.missed_count, c.unhandled_count,"
    " CASE WHEN c.missed_count > c.unhandled_count THEN (SELECT max(m.handled_utc_ms)"
    " FROM linnet.missed_calls m WHERE m.call_id = c.id) END,"
    " CASE WHEN c.missed_count > c.unhandled_count THEN (SELECT m.handled_by"
    " FROM linnet.missed_calls m WHERE m.call_id = c.id AND m.handled_utc_ms IS NOT NULL"
    " ORDER BY m.handled_utc_ms DESC, m.id DESC LIMIT 1) END";

// Reads one row of kEntryColumns by position, so a column added or moved there must move here too.
// Numbers are cast back to the enums and unsigned fields the store wrote them from.
JournalEntry ReadEntry(const PGresult* rows, int row) {
  JournalEntry entry;
  entry.id = pg::Int(rows, row, 0);
  entry.systemName = pg::Text(rows, row, 1);
  entry.systemAddress = pg::Text(rows, row, 2);
  entry.callKey = pg::Text(rows, row, 3);
  entry.idFirst = static_cast<uint32_t>(pg::Int(rows, row, 4));
  entry.idSecond = static_cast<uint32_t>(pg::Int(rows, row, 5));
  entry.idFlag = pg::Int(rows, row, 6) != 0;
  entry.direction = static_cast<JournalDirection>(pg::Int(rows, row, 7));
  entry.extension = pg::Text(rows, row, 8);
  entry.number = pg::Text(rows, row, 9);
  entry.otherParty = pg::Text(rows, row, 10);
  entry.firstState = static_cast<uint32_t>(pg::Int(rows, row, 11));
  entry.lastState = static_cast<uint32_t>(pg::Int(rows, row, 12));
  entry.startUtcMs = pg::Int(rows, row, 13);
  entry.startLocal = pg::Text(rows, row, 14);
  entry.answered = pg::Int(rows, row, 15) != 0;
  entry.ringMs = static_cast<uint32_t>(pg::Int(rows, row, 16));
  entry.talkMs = static_cast<uint32_t>(pg::Int(rows, row, 17));
  entry.endUtcMs = pg::Int(rows, row, 18);
  entry.endReason = static_cast<JournalEndReason>(pg::Int(rows, row, 19));
  entry.missedCount = static_cast<int>(pg::Int(rows, row, 20));
  entry.unhandledCount = static_cast<int>(pg::Int(rows, row, 21));
  entry.handledUtcMs = pg::Int(rows, row, 22);
  entry.handledBy = pg::Text(rows, row, 23);
  return entry;
}

// The advisory lock of a call: its system and key hashed (FNV-1a) into one
// of 1024 locks above the journal's own (0 the schema's, 1 the prune's), so
// that even the longest batch takes few enough to fit the server's lock table.
constexpr uint32_t kCallLocks = 1024;

// Hashes the address, a NUL, then the key, so that address "a" with key "bc" and address "ab" with
// key "c" hash different bytes. The result is 2 + hash % 1024, a key from 2 to 1025 that stays
// clear of 0 and 1. Two calls may share a lock, which only makes them take turns.
int32_t CallLockKey(const std::string& address, const std::string& key) {
  uint32_t hash = 2166136261u;
  const auto add = [&](char c) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  };
  for (char c : address) add(c);
  add('\0');
  for (char c : key) add(c);
  return static_cast<int32_t>(2 + hash % kCallLocks);
}

// Formats ids as a PostgreSQL array literal for a bigint[] parameter: {4, 9} gives "{4,9}", and no
// ids give "{}", which ANY matches against nothing.
std::string IdArray(std::span<const int64_t> ids) {
  std::string array = "{";
  for (int64_t id : ids) {
    if (array.size() > 1) array += ',';
    array += std::to_string(id);
  }
  return array + "}";
}

// The call the journal holds under a natural key, found through the
// exclusion constraint's index: $1 address, $2 key, $3 start.
constexpr const char* kFindCallSql =
    "SELECT id FROM linnet.calls WHERE system_address = $1 AND call_key = $2"
    " AND int8range(start_utc_ms - 5000, start_utc_ms + 5000, '[]')"
    " && int8range($3::bigint - 5000, $3::bigint + 5000, '[]')"
    " ORDER BY abs(start_utc_ms - $3::bigint), id LIMIT 1";

// Adds a call unless it is there: its id, and 1 when it was added.
const std::string kRecordCallSql =
    std::string("WITH found AS (") + kFindCallSql +
    "), added AS (INSERT INTO linnet.calls (system_address, call_key, start_utc_ms,"
    " system_name, id_first, id_second, id_flag, direction, extension, number, other_party,"
    " search_text, first_state, last_state, start_local, answered, ring_ms, talk_ms, end_utc_ms,"
    " end_reason) SELECT $1, $2, $3::bigint, $4, $5::bigint, $6::bigint, $7::smallint,"
    " $8::smallint, $9, $10, $11, $12, $13::bigint, $14::bigint, $15, $16::smallint,"
    " $17::bigint, $18::bigint, $19::bigint, $20::smallint"
    " WHERE NOT EXISTS (SELECT 1 FROM found) RETURNING id)"
    " SELECT id, 0 FROM found UNION ALL SELECT id, 1 FROM added";

// Adds one missed row for a call and view. A row already there for that pair stays as it is, so
// writing the same call twice adds nothing, and the statement's row count (0 or 1) is what
// WriteOnce adds to missedAdded.
constexpr const char* kRecordMissedSql =
    "INSERT INTO linnet.missed_calls (call_id, direction, extension, number, other_party,"
    " wait_ms) VALUES ($1::bigint, $2::smallint, $3, $4, $5, $6::bigint)"
    " ON CONFLICT (call_id, direction) DO NOTHING";

// Marks one missed row named by a ref: $1-$3 the call as above, $4 the view,
// $5 handled, $6 when, $7 who. The rows named, and those whose mark changed.
const std::string kMarkSql =
    std::string("WITH call AS (") + kFindCallSql +
    "), target AS (SELECT m.id FROM linnet.missed_calls m JOIN call ON m.call_id = call.id"
    " WHERE m.direction = $4::smallint),"
    " changed AS (UPDATE linnet.missed_calls m"
    " SET handled_utc_ms = CASE WHEN $5::boolean THEN $6::bigint END,"
    " handled_by = CASE WHEN $5::boolean THEN $7 END FROM target t"
    " WHERE m.id = t.id AND (m.handled_utc_ms IS NULL) = $5::boolean RETURNING 1)"
    " SELECT (SELECT count(*) FROM target), (SELECT count(*) FROM changed)";

// Marks every missed row of the calls in $1 (an array); the rows changed.
constexpr const char* kMarkCallsSql =
    "UPDATE linnet.missed_calls SET handled_utc_ms = CASE WHEN $2::boolean THEN $3::bigint END,"
    " handled_by = CASE WHEN $2::boolean THEN $4 END"
    " WHERE call_id = ANY ($1::bigint[]) AND (handled_utc_ms IS NULL) = $2::boolean";

// "connection to server at "x", port 5432 failed: FATAL:  password
// authentication failed for user "y"": the part after the last "failed: "
// of the first line, without the severity.
std::string ConnectionDetail(std::string message) {
  message = message.substr(0, message.find('\n'));
  const size_t failed = message.rfind("failed: ");
  // With no "failed: " in the line, the whole first line is kept.
  if (failed != std::string::npos) message = message.substr(failed + 8);
  for (const char* severity : {"FATAL:  ", "ERROR:  "}) {
    if (message.starts_with(severity)) message = message.substr(std::string_view(severity).size());
  }
  // Trailing periods are removed next because the callers end their sentence with one of their
  // own.
  message = JournalTrimmed(message);
  while (!message.empty() && message.back() == '.') message.pop_back();
  return message;
}

// Chooses between Refused and Unreachable from libpq's message. A null connection counts as out of
// memory, and a connection that needed a password and had none is Refused with advice. A FATAL
// reply not about the server's own state is also Refused, and everything else, a timeout or a
// refused socket included, is Unreachable.
JournalStatus ConnectFailure(PGconn* connection, const std::string& location) {
  const std::string message = connection != nullptr ? PQerrorMessage(connection) : "out of memory";
  const std::string detail = ConnectionDetail(message);
  if (connection != nullptr && PQconnectionNeedsPassword(connection)) {
    return JournalStatus::Failed(JournalError::Refused,
                                 "The office journal server " + location +
                                     " asks for a password and none was found: put it in "
                                     "~/.pgpass or in a service file.");
  }
  // The server answered, and said no: a wrong password, no such role or
  // database, no entry in pg_hba.conf. Starting up, shutting down or full is
  // not a no: those pass.
  const bool answered = message.find("FATAL:") != std::string::npos;
  // A FATAL that names one of these passing states, such as the database system starting up, stays
  // Unreachable.
  const bool passing = message.find("starting up") != std::string::npos ||
                       message.find("shutting down") != std::string::npos ||
                       message.find("recovery") != std::string::npos ||
                       message.find("too many") != std::string::npos ||
                       message.find("terminating connection") != std::string::npos ||
                       message.find("connection slots") != std::string::npos;
  if (answered && !passing) {
    return JournalStatus::Failed(
        JournalError::Refused,
        "The office journal server " + location + " refused the connection: " + detail + ".");
  }
  return JournalStatus::Failed(
      JournalError::Unreachable,
      "The office journal server " + location + " cannot be reached: " + detail + ".");
}

// Marks a byte that starts no valid UTF-8 sequence. It falls outside every range JournalFoldCase
// changes, so such bytes are copied through unchanged.
constexpr uint32_t kNotACodePoint = 0xFFFFFFFFu;

// Decodes one UTF-8 sequence at `i` (advancing it); a stray byte is kNotACodePoint.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  // The lead byte sets the length: 0xxxxxxx gives one byte, 110xxxxx two, 1110xxxx three and
  // 11110xxx four, and any other lead is one invalid byte.
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 1;
  bool valid = lead < 0x80 || length > 1;
  // A sequence cut off by the end of the text, or holding a byte that is not 10xxxxxx, shrinks to
  // its lead byte alone. That byte is then invalid, so decoding resumes at the very next byte.
  if (i + length > text.size()) length = 1;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) length = 1;
  }
  if (length == 1 && lead >= 0x80) valid = false;
  if (!valid) {
    ++i;
    return kNotACodePoint;
  }
  // The lead keeps its low 7 - length bits. For the two-byte lead 0xC3 that is 0x03, and with the
  // continuation 0xA9 the code is (0x03 << 6) | 0x29 = 0xE9.
  uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
  i += length;
  return code;
}

// Encodes a code point as UTF-8 in one to four bytes; the code points JournalFoldCase produces are
// all below 0x800 and take one or two.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// "handled\t<call>\t<address>\t<first>\t<second>\t<flag>\t<start>\t<view>\t<0|1>\t<at>\t<by>"
std::optional<JournalChange> ParseChange(std::string_view payload) {
  // The payload "calls" alone is a Calls change; anything else must be a handled line.
  if (payload == "calls") return JournalChange{JournalChangeKind::Calls, 0, {}, {}};
  std::vector<std::string> fields;
  size_t start = 0;
  // Each of the first ten fields ends at a tab. The rest, the user's name, may itself hold tabs
  // and is taken whole after the tenth.
  while (fields.size() < 10) {
    const size_t tab = payload.find('\t', start);
    if (tab == std::string_view::npos) break;
    fields.emplace_back(payload.substr(start, tab - start));
    start = tab + 1;
  }
  // A payload with fewer fields or another first word is not a change this code knows, and
  // PollChanges skips it.
  if (fields.size() != 10 || fields[0] != "handled") return std::nullopt;
  // strtoll gives 0 for a field that is not a number, so a malformed number reads as 0 rather than
  // failing.
  const auto number = [](const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
  };
  JournalChange change;
  change.kind = JournalChangeKind::Handled;
  change.callId = number(fields[1]);
  change.ref.systemAddress = fields[2];
  change.ref.idFirst = static_cast<uint32_t>(number(fields[3]));
  change.ref.idSecond = static_cast<uint32_t>(number(fields[4]));
  change.ref.idFlag = number(fields[5]) != 0;
  change.ref.startUtcMs = number(fields[6]);
  change.ref.direction = static_cast<JournalDirection>(number(fields[7]));
  change.mark.handled = number(fields[8]) != 0;
  change.mark.atUtcMs = number(fields[9]);
  change.mark.by = std::string(payload.substr(start));
  return change;
}

}  // namespace

bool JournalIsServerLocation(std::string_view location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) return true;
  // libpq keywords: "service=office", "host=server dbname=linnet"; a path has
  // no '=' before its first '/'.
  const size_t equals = location.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const std::string keyword = JournalTrimmed(location.substr(0, equals));
  return !keyword.empty() && std::all_of(keyword.begin(), keyword.end(),
                                         [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

std::string JournalServerDisplayName(std::string_view conninfo) {
  std::string text(conninfo);
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    const size_t authority = text.find("://") + 3;
    const size_t end = text.find_first_of("/?", authority);
    const size_t at = text.rfind('@', end == std::string::npos ? text.size() : end);
    if (at != std::string::npos && at >= authority) {
      const size_t colon = text.find(':', authority);
      // Erases from the first ':' of the user information up to the last '@' of the authority, so
      // "u:pw@h" becomes "u@h".
      if (colon != std::string::npos && colon < at) text.erase(colon, at - colon);
    }
    const size_t query = text.find('?');
    if (query != std::string::npos) {
      std::string kept;
      size_t from = query + 1;
      // Splits the query at '&' and keeps every parameter except password= and empty ones; a query
      // left empty also loses its '?'.
      while (from <= text.size()) {
        size_t amp = text.find('&', from);
        if (amp == std::string::npos) amp = text.size();
        const std::string parameter = text.substr(from, amp - from);
        if (!parameter.starts_with("password=") && !parameter.empty()) {
          kept += (kept.empty() ? "" : "&") + parameter;
        }
        from = amp + 1;
      }
      text = text.substr(0, query) + (kept.empty() ? "" : "?" + kept);
    }
    return text;
  }
  // Keywords: as written, without the password's.
  std::string shown;
  size_t at = 0;
  const auto blank = [&](size_t where) {
    return where < text.size() && (text[where] == ' ' || text[where] == '\t' ||
                                   text[where] == '\n' || text[where] == '\r');
  };
  // Walks keyword = value pairs the way libpq writes them: blanks around '=', then either a value
  // in single quotes with backslash escapes or an unquoted value up to the next blank. Each pair
  // is copied as written except password's, and the kept pairs are joined by single spaces, so
  // "host=h  password='a b' dbname=d" gives "host=h dbname=d".
  while (at < text.size()) {
    while (blank(at)) ++at;
    if (at >= text.size()) break;
    const size_t start = at;
    while (at < text.size() && text[at] != '=' && !blank(at)) ++at;
    const std::string keyword = text.substr(start, at - start);
    while (blank(at)) ++at;
    if (at < text.size() && text[at] == '=') ++at;
    while (blank(at)) ++at;
    if (at < text.size() && text[at] == '\'') {
      for (++at; at < text.size() && text[at] != '\''; ++at) {
        if (text[at] == '\\') ++at;
      }
      ++at;
    } else {
      while (at < text.size() && !blank(at)) {
        if (text[at] == '\\') ++at;
        ++at;
      }
    }
    if (keyword == "password") continue;
    if (!shown.empty()) shown += ' ';
    // The min keeps the copy inside the text when a trailing backslash or an unclosed quote
    // stepped past its end.
    shown += text.substr(start, std::min(at, text.size()) - start);
  }
  return shown;
}

// Asks libpq's own parser whether the string sets a non-empty password; a string it cannot parse
// counts as having none.
bool JournalServerLocationHasPassword(std::string_view conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(std::string(conninfo).c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return false;
  }
  bool found = false;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
        *option->val != '\0') {
      found = true;
    }
  }
  PQconninfoFree(options);
  return found;
}

// Builds the stored search_text: each part is case-folded with its own newlines made spaces, and
// the three are joined by newlines. Extension "Ann\nB", number "12" and other party "X" give "ann
// b\n12\nx".
std::string JournalSearchText(const std::string& extension, const std::string& number,
                              const std::string& otherParty) {
  std::string text;
  for (const std::string* part : {&extension, &number, &otherParty}) {
    if (part != &extension) text += '\n';
    std::string folded = JournalFoldCase(*part);
    std::replace(folded.begin(), folded.end(), '\n', ' ');
    text += folded;
  }
  return text;
}

// Lowercases the ASCII capitals, the code points from 0xC0 to 0xDE except 0xD7 (each by adding
// 0x20) and the four listed in the branches. Any other sequence, an invalid byte included, is
// copied byte for byte, so "ÀB" gives "àb".
std::string JournalFoldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t from = i;
    uint32_t code = NextCodePoint(text, i);
    if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
      code += 0x20;
    } else if (code == 0x160 || code == 0x152 || code == 0x17D) {
      code += 1;  // Š Œ Ž
    } else if (code == 0x178) {
      code = 0xFF;  // Ÿ
    } else {
      // Unchanged code points are copied from the input bytes rather than encoded again, which
      // keeps invalid bytes as they were.
      folded.append(text.substr(from, i - from));
      continue;
    }
    AppendUtf8(folded, code);
  }
  return folded;
}

// Parses the string first so that a malformed one is reported as Invalid rather than as a
// connection failure. It then connects, silences notices, applies the session settings and
// migrates the schema, returning null with status set on any failure. The store owns the
// connection from its construction, so a failed migration closes the connection when the pointer
// goes out of scope.
std::unique_ptr<PgJournalStore> PgJournalStore::Open(const std::string& conninfo,
                                                     const PgJournalOptions& options,
                                                     JournalStatus& status) {
  const std::string location = JournalServerDisplayName(conninfo);
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  if (parsed == nullptr) {
    std::string detail = error != nullptr ? JournalTrimmed(error) : "out of memory";
    PQfreemem(error);
    status = JournalStatus::Failed(
        JournalError::Invalid,
        "\"" + location + "\" is not a journal server's address: " + detail + ".");
    return nullptr;
  }
  PQconninfoFree(parsed);
  // Earlier keywords are defaults the connection string may override; the
  // ones after it are ours.
  const std::string timeout = std::to_string(std::max<int64_t>(options.connectTimeout.count(), 1));
  const char* keywords[] = {"connect_timeout", "dbname", "client_encoding",
                            "fallback_application_name", nullptr};
  const char* values[] = {timeout.c_str(), conninfo.c_str(), "UTF8", "linnet", nullptr};
  // The final 1 makes libpq read the dbname value as a whole connection string.
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
    status = ConnectFailure(connection, location);
    PQfinish(connection);
    return nullptr;
  }
  std::unique_ptr<PgJournalStore> store(new PgJournalStore(location, connection, options));
  // The server's notices and last words are ours to report, not libpq's to print.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  pg::ExecScript(connection, kSessionSettings);
  status = PgJournalMigrate(connection, options.migrations, options.createIfMissing, location);
  if (!status.IsOk()) return nullptr;
  return store;
}

PgJournalStore::PgJournalStore(std::string location, PGconn* connection, PgJournalOptions options)
    : location_(std::move(location)), connection_(connection), options_(options) {}

// The store owns its connection and closes it when the store is destroyed.
PgJournalStore::~PgJournalStore() { PQfinish(connection_); }

JournalStatus PgJournalStore::Failure(const PGresult* result, const char* doing) const {
  return PgJournalStatus(connection_, result, location_, doing);
}

// Returns true at once on a healthy connection; otherwise it resets the connection. With
// `limited`, a reset is tried only when reconnectInterval has passed since the last one, and until
// then the failure is reported without trying. A reset drops the server-side prepared statements,
// so their names are forgotten, and the session settings are set again.
bool PgJournalStore::EnsureConnected(JournalStatus& status, bool limited) {
  if (PQstatus(connection_) == CONNECTION_OK && !broken_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (limited && lastReconnect_ != std::chrono::steady_clock::time_point{} &&
      now - lastReconnect_ < options_.reconnectInterval) {
    status = ConnectFailure(connection_, location_);
    return false;
  }
  lastReconnect_ = now;
  broken_ = false;
  PQreset(connection_);
  prepared_.clear();
  if (PQstatus(connection_) != CONNECTION_OK) {
    status = ConnectFailure(connection_, location_);
    return false;
  }
  pg::ExecScript(connection_, kSessionSettings);
  return true;
}

// Prepares a named statement once per connection; prepared_ remembers the names until a reset
// clears it.
bool PgJournalStore::Prepare(const char* name, const char* sql, JournalStatus& status) {
  if (prepared_.contains(std::string_view(name))) return true;
  pg::Result result(PQprepare(connection_, name, sql, 0, nullptr));
  if (!pg::Succeeded(result.get())) {
    status = Failure(result.get(), "write");
    return false;
  }
  prepared_.emplace(name);
  return true;
}

// Connects if needed, then runs the batch as one transaction up to kWriteTries times, repeating
// only after a Busy failure; any other failure is returned at once. The counts of a failed try are
// thrown away, so `counts` is set only on success and describes the try that committed.
JournalStatus PgJournalStore::Write(const JournalBatch& batch, JournalWriteCounts* counts) {
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  for (int attempt = 1;; ++attempt) {
    JournalWriteCounts done;
    status = WriteOnce(batch, done);
    if (status.IsOk()) {
      if (counts != nullptr) *counts = done;
      return status;
    }
    if (status.error != JournalError::Busy || attempt == kWriteTries) return status;
  }
}

// Runs one transaction: prepare, BEGIN, the calls' advisory locks, each call with its missed rows,
// every mark, then COMMIT. Calls go before marks, so a mark can name a call of the same batch. Any
// failing statement returns at once, and the guard rolls everything back.
JournalStatus PgJournalStore::WriteOnce(const JournalBatch& batch, JournalWriteCounts& done) {
  JournalStatus status;
  if (!Prepare("linnet_record_call", kRecordCallSql.c_str(), status) ||
      !Prepare("linnet_record_missed", kRecordMissedSql, status) ||
      !Prepare("linnet_mark", kMarkSql.c_str(), status)) {
    return status;
  }
  pg::Result result = pg::Exec(connection_, "BEGIN");
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
  RollbackUnlessCommitted rollback{connection_};  // a failure in the middle leaves nothing
  // 23P01 is PostgreSQL's exclusion-violation code. Turned into Busy, it makes Write try again,
  // and the next try's lookup finds the other writer's row.
  const auto failed = [&](const pg::Result& what) {
    JournalStatus failure = Failure(what.get(), "write");
    // Another writer's call that our lock did not cover: the next try finds it.
    if (pg::SqlState(what.get()) == "23P01") failure.error = JournalError::Busy;
    return failure;
  };
  // Runs a prepared statement with text parameters; the strings in `params` outlive the call, so
  // their c_str pointers stay valid.
  const auto run = [&](const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& value : params) values.push_back(value.c_str());
    return pg::Result(PQexecPrepared(connection_, name, static_cast<int>(values.size()),
                                     values.data(), nullptr, nullptr, 0));
  };

  // Writers of the same call take turns; all take their locks at once and in
  // one order, so that no two wait on each other.
  std::vector<int32_t> locks;
  for (const JournalCall& call : batch.calls) {
    locks.push_back(CallLockKey(call.systemAddress,
                                JournalCallKeyText(call.idFirst, call.idSecond, call.idFlag)));
  }
  // The keys are sorted and deduplicated. Two batches that share locks then take them in the same
  // ascending order, so neither holds a lock the other waits for, and a call that appears twice is
  // locked once. The locks last until COMMIT or ROLLBACK.
  std::sort(locks.begin(), locks.end());
  locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
  for (int32_t key : locks) {
    result = pg::Exec(connection_, "SELECT pg_advisory_xact_lock($1::int, $2::int)",
                      {std::to_string(kPgJournalLockClass), std::to_string(key)});
    if (!pg::Succeeded(result.get())) return failed(result);
  }

  for (const JournalCall& call : batch.calls) {
    // The texts are converted before the search text is built, so search_text is folded from the
    // UTF-8 the columns hold.
    const std::string extension = Windows1252ToUtf8(call.extension);
    const std::string number = Windows1252ToUtf8(call.number);
    const std::string otherParty = Windows1252ToUtf8(call.otherParty);
    // Finds or inserts the call. The lookup treats two starts as one call when their ranges of
    // 5000 ms either side overlap, that is, when they are at most 10000 ms apart: starts 1000 and
    // 11000 match, while 1000 and 11001 do not. The nearest start wins, then the lowest id. The
    // result row is the id with 1 when the call was inserted and 0 when it was found.
    result = run("linnet_record_call",
                 {call.systemAddress,
                  JournalCallKeyText(call.idFirst, call.idSecond, call.idFlag),
                  std::to_string(call.startUtcMs),
                  Windows1252ToUtf8(call.systemName),
                  std::to_string(call.idFirst),
                  std::to_string(call.idSecond),
                  call.idFlag ? "1" : "0",
                  std::to_string(static_cast<int>(call.direction)),
                  extension,
                  number,
                  otherParty,
                  JournalSearchText(extension, number, otherParty),
                  std::to_string(call.firstState),
                  std::to_string(call.lastState),
                  call.startLocal.empty() ? JournalLocalTimeText(call.startUtcMs) : call.startLocal,
                  call.answered ? "1" : "0",
                  std::to_string(call.ringMs),
                  std::to_string(call.talkMs),
                  std::to_string(call.endUtcMs),
                  std::to_string(static_cast<int>(call.endReason))});
    if (!pg::Succeeded(result.get()) || PQntuples(result.get()) != 1) return failed(result);
    // The id stays text because it is only passed on as the missed rows' first parameter.
    const std::string id = pg::Text(result.get(), 0, 0);
    if (pg::Int(result.get(), 0, 1) == 1) {
      ++done.callsAdded;
    } else {
      ++done.callsAlreadyThere;
    }
    for (const JournalMissedView& view : call.missed) {
      result = run("linnet_record_missed",
                   {id, std::to_string(static_cast<int>(view.direction)),
                    Windows1252ToUtf8(view.extension), Windows1252ToUtf8(view.number),
                    Windows1252ToUtf8(view.otherParty), std::to_string(view.waitMs)});
      if (!pg::Succeeded(result.get())) return failed(result);
      // PQcmdTuples gives "1" for an inserted row and "0" when ON CONFLICT skipped it.
      done.missedAdded += std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
    }
  }
  // Each ref is looked up on its own, and the marks take no advisory lock.
  for (const JournalMarkRequest& request : batch.marks) {
    for (const JournalMissedRef& ref : request.refs) {
      result = run("linnet_mark",
                   {ref.systemAddress, JournalCallKeyText(ref.idFirst, ref.idSecond, ref.idFlag),
                    std::to_string(ref.startUtcMs), std::to_string(static_cast<int>(ref.direction)),
                    request.mark.handled ? "true" : "false", std::to_string(request.mark.atUtcMs),
                    request.mark.by});
      if (!pg::Succeeded(result.get())) return failed(result);
      // A ref that names no missed row counts as unknown; a row already in the asked state counts
      // neither as applied nor as unknown.
      if (pg::Int(result.get(), 0, 0) == 0) {
        ++done.marksUnknown;
      } else {
        // The second column counts rows whose mark changed. Marking handled touches only rows not
        // yet handled, and marking not handled touches only handled ones, so repeating a mark
        // changes nothing and keeps the earlier time and name.
        done.marksApplied += pg::Int(result.get(), 0, 1);
      }
    }
  }
  result = pg::Exec(connection_, "COMMIT");
  if (!pg::Succeeded(result.get())) return failed(result);
  // Once committed, the guard must not roll back; the commit has also released the transaction's
  // advisory locks.
  rollback.open = false;
  return JournalStatus::Ok();
}

// Fetches one page ordered by the chosen column and then by id, both in the asked direction, and
// continues after the cursor with a row comparison. Descending by Start after a row with start
// 5000 and id 42, the condition is (c.start_utc_ms, c.id) < (5000, 42), so rows with start 5000
// and lower ids still follow and no row repeats.
JournalStatus PgJournalStore::Query(const JournalPageQuery& query,
                                    std::vector<JournalEntry>& rows) {
  rows.clear();
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  Where where = FilterWhere(query.filter);
  const std::string column = JournalColumnSql(query.sort);
  const char* order = query.descending ? " DESC" : "";
  if (query.after) {
    std::string value;
    // Number cursors are bound as bigint; a string cursor for a column that is not a text column
    // is refused as Invalid.
    if (const auto* number = std::get_if<int64_t>(&query.after->value)) {
      value = where.Next(std::to_string(*number)) + "::bigint";
    } else if (IsTextColumn(query.sort)) {
      value = where.Next(std::get<std::string>(query.after->value)) + "::text";
    } else {
      return JournalStatus::Failed(JournalError::Invalid,
                                   "The page's cursor is not of its column.");
    }
    where.And("(" + column + ", c.id) " + (query.descending ? "<" : ">") + " (" + value + ", " +
              where.Next(std::to_string(query.after->id)) + "::bigint)");
  }
  // A negative limit becomes 0, which returns no rows.
  const std::string limit = where.Next(std::to_string(std::max(query.limit, 0)));
  pg::Result result = pg::Exec(
      connection_,
      std::string("SELECT ") + kEntryColumns + " FROM linnet.calls c WHERE " + where.sql +
          " ORDER BY " + column + order + ", c.id" + order + " LIMIT " + limit + "::bigint",
      where.values);
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "read");
  const int count = PQntuples(result.get());
  rows.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) rows.push_back(ReadEntry(result.get(), row));
  return JournalStatus::Ok();
}

// Counts the calls the same filter would page through, without a cursor or limit.
JournalStatus PgJournalStore::Count(const JournalFilter& filter, int64_t& count) {
  count = 0;
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  Where where = FilterWhere(filter);
  pg::Result result =
      pg::Exec(connection_, "SELECT count(*) FROM linnet.calls c WHERE " + where.sql, where.values);
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "read");
  count = pg::Int(result.get(), 0, 0);
  return JournalStatus::Ok();
}

JournalStatus PgJournalStore::Statistics(const JournalFilter& filter,
                                         JournalStatistics& statistics) {
  statistics = JournalStatistics{};
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  // One pass on the server, three tables of counts in memory: by local hour,
  // by local day ("2026-12-12T15:05:33+01:00" gives both) and by extension;
  // the totals are the sum of the extensions'.
  Where where = FilterWhere(filter);
  pg::Result result = pg::Exec(
      connection_,
      "SELECT grouping(substr(c.start_local, 12, 2), substr(c.start_local, 1, 10), c.extension),"
      " substr(c.start_local, 12, 2), substr(c.start_local, 1, 10), c.extension, count(*),"
      " sum(c.answered), count(*) FILTER (WHERE c.missed_count > 0),"
      " count(*) FILTER (WHERE c.direction IN (1, 2)),"
      " coalesce(sum(c.ring_ms) FILTER (WHERE c.direction IN (1, 2)), 0),"
      " coalesce(max(c.ring_ms) FILTER (WHERE c.direction IN (1, 2)), 0)"
      " FROM linnet.calls c WHERE " +
          where.sql +
          " GROUP BY GROUPING SETS ((substr(c.start_local, 12, 2)),"
          " (substr(c.start_local, 1, 10)), (c.extension))",
      where.values);
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "read");
  std::map<std::string, JournalCallSplit, std::less<>> days;
  int64_t waitTotal = 0;
  const int rows = PQntuples(result.get());
  for (int row = 0; row < rows; ++row) {
    const PGresult* r = result.get();
    // Columns 4 to 6 are calls, answered and missed: answered sums the 0/1 flags, and missed
    // counts calls with at least one missed row.
    JournalCallSplit split{pg::Int(r, row, 4), pg::Int(r, row, 5), pg::Int(r, row, 6)};
    // grouping() sets a bit for each listed expression that the row's grouping set leaves out, the
    // first worth 4, the second 2 and the third 1. The hour set leaves out day and extension (2 +
    // 1 = 3), the day set leaves out hour and extension (4 + 1 = 5), and the extension set leaves
    // out hour and day (4 + 2 = 6).
    switch (pg::Int(r, row, 0)) {
      case 3: {  // by hour
        const std::string hour = pg::Text(r, row, 1);
        // Characters 12 and 13 of start_local are its hour; anything other than two digits below
        // 24 is skipped.
        if (hour.size() == 2 && hour[0] >= '0' && hour[0] <= '2' && hour[1] >= '0' &&
            hour[1] <= '9') {
          const int value = (hour[0] - '0') * 10 + (hour[1] - '0');
          if (value < 24) statistics.perHour[static_cast<size_t>(value)] = split;
        }
        break;
      }
      case 5: {  // by day
        const std::string day = pg::Text(r, row, 2);
        // A day that is not ten characters long is skipped. The std::map keeps days in ascending
        // text order, which for this format is date order, before JournalFinishStatistics receives
        // them.
        if (day.size() == 10) days[day] = split;
        break;
      }
      case 6:  // by extension, and so every call once
        statistics.busiestExtensions.push_back({pg::Text(r, row, 3), split});
        statistics.total.calls += split.calls;
        statistics.total.answered += split.answered;
        statistics.total.missed += split.missed;
        statistics.incoming += pg::Int(r, row, 7);
        // Incoming ring time is summed across extensions for the average, and the longest wait is
        // the largest of the per-extension maxima.
        waitTotal += pg::Int(r, row, 8);
        statistics.longestWaitMs = std::max(statistics.longestWaitMs, pg::Int(r, row, 9));
        break;
      default:
        break;
    }
  }
  // Every call that is not In or In/Out counts as outgoing.
  statistics.outgoing = statistics.total.calls - statistics.incoming;
  // Integer division: three waits totalling 10000 ms average 3333 ms, and with no incoming call
  // the average stays 0.
  if (statistics.incoming > 0) statistics.averageWaitMs = waitTotal / statistics.incoming;
  JournalFinishStatistics(days, statistics);
  return JournalStatus::Ok();
}

// Marks every missed row of the given calls in one statement, changing only rows not already in
// the asked state; `changed` gets how many did change.
JournalStatus PgJournalStore::SetHandled(std::span<const int64_t> callIds,
                                         const JournalHandledMark& mark, int64_t* changed) {
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  pg::Result result = pg::Exec(
      connection_, kMarkCallsSql,
      {IdArray(callIds), mark.handled ? "true" : "false", std::to_string(mark.atUtcMs), mark.by});
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
  if (changed != nullptr) *changed = std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
  return JournalStatus::Ok();
}

// `deleted` gets the statement's row count, so ids no longer present are not counted.
JournalStatus PgJournalStore::Delete(std::span<const int64_t> callIds, int64_t* deleted) {
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  pg::Result result = pg::Exec(
      connection_, "DELETE FROM linnet.calls WHERE id = ANY ($1::bigint[])", {IdArray(callIds)});
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
  if (deleted != nullptr) *deleted = std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
  return JournalStatus::Ok();
}

JournalStatus PgJournalStore::PruneBefore(int64_t cutoffUtcMs, int64_t* deleted) {
  int64_t done = 0;
  if (deleted != nullptr) *deleted = 0;
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  // In chunks, so that a big prune never holds other writers long.
  for (;;) {
    // Each chunk is its own statement outside any explicit transaction, so it commits on its own,
    // and `deleted` already counts earlier chunks when a later one fails.
    pg::Result result = pg::Exec(connection_,
                                 "DELETE FROM linnet.calls WHERE id IN (SELECT id FROM linnet.calls"
                                 " WHERE start_utc_ms < $1::bigint ORDER BY start_utc_ms"
                                 " LIMIT $2::bigint)",
                                 {std::to_string(cutoffUtcMs), std::to_string(kPruneChunk)});
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
    const int64_t removed = std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
    done += removed;
    if (deleted != nullptr) *deleted = done;
    // A short chunk means no older calls are left: 4500 old calls take chunks of 2000, 2000 and
    // 500, and exactly 4000 take a third, empty chunk.
    if (removed < kPruneChunk) return JournalStatus::Ok();
  }
}

// Prunes at most once a day across all desks. A short transaction under the prune's advisory lock
// reads and updates the last prune time, and only the desk that updates it deletes the old calls,
// after the commit has released the lock. An early return inside the block rolls back, which also
// releases the lock.
JournalStatus PgJournalStore::PruneIfDue(int64_t nowUtcMs, int retentionDays, int64_t* deleted) {
  if (deleted != nullptr) *deleted = 0;
  if (retentionDays <= 0) return JournalStatus::Ok();
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  {
    // Claim the day's prune under a lock of its own, so that the other desks skip it.
    pg::Result result = pg::Exec(connection_, "BEGIN");
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
    RollbackUnlessCommitted rollback{connection_};
    result = pg::Exec(connection_, "SELECT pg_advisory_xact_lock($1::int, 1)",
                      {std::to_string(kPgJournalLockClass)});
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
    result = pg::Exec(connection_, "SELECT value FROM linnet.journal_meta WHERE name = $1",
                      {kLastPruneName});
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "read");
    if (PQntuples(result.get()) == 1) {
      // A prune 3 hours ago skips this one, while a prune 25 hours ago, or one later than now,
      // lets it go ahead.
      const int64_t lastPrune = pg::Int(result.get(), 0, 0);
      // A clock set back leaves a prune "in the future": that one does not count.
      if (lastPrune <= nowUtcMs && nowUtcMs - lastPrune < kMsPerDay) return JournalStatus::Ok();
    }
    result = pg::Exec(connection_,
                      "INSERT INTO linnet.journal_meta (name, value) VALUES ($1, $2)"
                      " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                      {kLastPruneName, std::to_string(nowUtcMs)});
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
    result = pg::Exec(connection_, "COMMIT");
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "write");
    rollback.open = false;
  }
  // With retentionDays 365, the calls that started in the last 365 × 86400000 ms are kept.
  return PruneBefore(nowUtcMs - static_cast<int64_t>(retentionDays) * kMsPerDay, deleted);
}

// Returns only rows not yet handled, of calls with unhandled_count above 0 that started at or
// after sinceUtcMs. Each row carries its call's system, key and start so that Ref() can name it.
JournalStatus PgJournalStore::UnhandledMissed(int64_t sinceUtcMs,
                                              std::vector<JournalMissedEntry>& missed) {
  missed.clear();
  JournalStatus status;
  if (!EnsureConnected(status, false)) return status;
  // In the order the rows joined the missed list: when their calls ended. The
  // few calls of the days asked look up their rows one by one ("OFFSET 0"
  // keeps the planner from reading every unhandled row of the year instead).
  pg::Result result = pg::Exec(connection_,
                               "SELECT m.id, m.call_id, c.system_name, c.system_address,"
                               " c.call_key, c.id_first, c.id_second, c.id_flag, c.start_utc_ms,"
                               " c.start_local, m.direction, m.extension, m.number,"
                               " m.other_party, m.wait_ms FROM linnet.calls c"
                               " CROSS JOIN LATERAL (SELECT * FROM linnet.missed_calls m"
                               " WHERE m.call_id = c.id AND m.handled_utc_ms IS NULL"
                               " OFFSET 0) m"
                               " WHERE c.unhandled_count > 0 AND c.start_utc_ms >= $1::bigint"
                               " ORDER BY c.end_utc_ms, c.id, m.direction",
                               {std::to_string(sinceUtcMs)});
  if (!pg::Succeeded(result.get())) return Failure(result.get(), "read");
  const PGresult* r = result.get();
  for (int row = 0; row < PQntuples(r); ++row) {
    JournalMissedEntry entry;
    entry.id = pg::Int(r, row, 0);
    entry.callId = pg::Int(r, row, 1);
    entry.systemName = pg::Text(r, row, 2);
    entry.systemAddress = pg::Text(r, row, 3);
    entry.callKey = pg::Text(r, row, 4);
    entry.idFirst = static_cast<uint32_t>(pg::Int(r, row, 5));
    entry.idSecond = static_cast<uint32_t>(pg::Int(r, row, 6));
    entry.idFlag = pg::Int(r, row, 7) != 0;
    entry.startUtcMs = pg::Int(r, row, 8);
    entry.startLocal = pg::Text(r, row, 9);
    entry.direction = static_cast<JournalDirection>(pg::Int(r, row, 10));
    entry.extension = pg::Text(r, row, 11);
    entry.number = pg::Text(r, row, 12);
    entry.otherParty = pg::Text(r, row, 13);
    entry.waitMs = static_cast<uint32_t>(pg::Int(r, row, 14));
    missed.push_back(std::move(entry));
  }
  return JournalStatus::Ok();
}

// The first poll, and the first one after the connection was lost, only starts listening. After a
// loss it also reports one default JournalChange, of kind Anything. Later polls read what has
// arrived on the socket and turn each known payload into a change. Reconnecting here is limited by
// reconnectInterval.
JournalStatus PgJournalStore::PollChanges(std::vector<JournalChange>& changes) {
  changes.clear();
  JournalStatus status;
  const bool lost = PQstatus(connection_) != CONNECTION_OK || broken_;
  if (lost && !EnsureConnected(status, true)) return status;
  if (!listening_ || lost) {
    pg::Result result = pg::Exec(connection_, std::string("LISTEN ") + kPgJournalChannel);
    if (!pg::Succeeded(result.get())) return Failure(result.get(), "read");
    // What happened while nobody listened is unknown.
    if (listening_) changes.push_back({});
    listening_ = true;
    return JournalStatus::Ok();
  }
  // PQconsumeInput returns 0 when reading from the socket fails.
  if (PQconsumeInput(connection_) == 0) {
    // Gone: the next poll connects again.
    broken_ = true;
    return ConnectFailure(connection_, location_);
  }
  while (PGnotify* notice = PQnotifies(connection_)) {
    if (std::optional<JournalChange> change = ParseChange(notice->extra)) {
      changes.push_back(std::move(*change));
    }
    // Each notification is freed whether or not it parsed.
    PQfreemem(notice);
  }
  return JournalStatus::Ok();
}

// Returns the socket to wait on for notifications, or -1 before listening starts or while
// disconnected.
int PgJournalStore::ChangeDescriptor() const {
  if (!listening_ || PQstatus(connection_) != CONNECTION_OK) return -1;
  return PQsocket(connection_);
}

}  // namespace linnet
