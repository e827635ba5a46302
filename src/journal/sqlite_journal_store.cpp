#include "journal/sqlite_journal_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/windows_1252.h"
#include "journal/journal_location.h"
#include "journal/journal_query_parts.h"
#include "journal/journal_time.h"

namespace linnet {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int kPruneChunk = 2000;  // calls per transaction, so a big prune never blocks others long
// The journal_meta row holding when a prune was last claimed, in UTC milliseconds.
constexpr const char* kLastPruneName = "last_prune_utc_ms";

using Value = std::variant<int64_t, std::string>;

// One prepared statement; parameters are bound in order. A failure to bind
// is kept and reported by the next Step.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    // A failed prepare is kept as the code: Step then returns it without running, and the
    // destructor still finalizes the null statement.
    code_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Code() const { return code_; }

  Statement& Bind(int64_t value) {
    // Parameters are numbered from 1 in call order; Reset starts again at 1.
    Keep(sqlite3_bind_int64(statement_, next_++, value));
    return *this;
  }
  Statement& Bind(const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
    // Windows1252ToUtf8 may go away right after the call.
    Keep(sqlite3_bind_text(statement_, next_++, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(const Value& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) return Bind(*number);
    return Bind(std::get<std::string>(value));
  }
  Statement& BindNull() {
    Keep(sqlite3_bind_null(statement_, next_++));
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or the failure.
  int Step() {
    if (code_ != SQLITE_OK) return code_;
    int code = sqlite3_step(statement_);
    // Only real failures are kept; the first one kept is returned by every later Step, and Reset
    // does not clear it.
    if (code != SQLITE_ROW && code != SQLITE_DONE) code_ = code;
    return code;
  }

  // Ready to run again with new parameters.
  void Reset() {
    sqlite3_reset(statement_);
    // Clearing the bindings makes a parameter the next run leaves out NULL instead of the previous
    // value.
    sqlite3_clear_bindings(statement_);
    next_ = 1;
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  // Valid until the next Step.
  std::string_view View(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
  }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
  }

 private:
  void Keep(int code) {
    if (code_ == SQLITE_OK && code != SQLITE_OK) code_ = code;
  }

  sqlite3_stmt* statement_ = nullptr;
  int code_ = SQLITE_OK;
  int next_ = 1;
};

// A write transaction: takes the write lock at once (waiting out another
// writer for up to the busy timeout) and rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    code_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Open only when BEGIN succeeded, so the destructor rolls back only what it started; callers
    // check Code() before writing.
    open_ = code_ == SQLITE_OK;
  }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  int Code() const { return code_; }
  int Commit() {
    int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    // After a failed COMMIT the transaction stays open, and the destructor rolls it back.
    if (code == SQLITE_OK) open_ = false;
    return code;
  }

 private:
  sqlite3* db_;
  int code_ = SQLITE_OK;
  bool open_ = false;
};

// Lets a map keyed by text be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  // With std::equal_to<> this lets Statistics look up each row's extension as a string_view,
  // without building a string per row.
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A WHERE clause over `calls c` and its parameters in order.
struct Where {
  // "1" is true, so each term joins with AND and a filter with no terms selects every call.
  std::string sql = "1";
  std::vector<Value> values;

  void And(const std::string& term) { sql += " AND " + term; }
  // Values must be pushed in the order their placeholders appear in the final SQL, because
  // Statement binds by position.
  void And(const std::string& term, Value value) {
    And(term);
    values.push_back(std::move(value));
  }
};

size_t CodePoints(const std::string& text) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "Müller" is 7 bytes but 6
  // characters.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The trigram index finds fragments of three characters or more; it reads
// the fragment as one quoted phrase, so nothing in it is query syntax.
bool UsesTextIndex(const std::string& search) { return CodePoints(search) >= 3; }

std::string PhraseOf(const std::string& search) {
  // Wraps the text in double quotes and doubles each quote inside, the FTS5 string form: ab"c
  // becomes "ab""c".
  std::string phrase = "\"";
  for (char c : search) {
    phrase += c;
    if (c == '"') phrase += '"';
  }
  return phrase + "\"";
}

// Puts a backslash before %, _ and the backslash itself (the ESCAPE character used below) and
// wraps the text in %: 10_a becomes %10\_a%.
std::string LikePatternOf(const std::string& search) {
  std::string pattern = "%";
  for (char c : search) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// With `probe`, the calls are read in the order of another index and each
// is looked up in the set of matches, instead of reading the matches and
// sorting them: the faster way to the first rows when the fragment is common.
// `numbers`: calls with one of these numbers match too.
void AddSearch(Where& where, const std::string& search, const std::vector<std::string>& numbers,
               bool probe = false) {
  // An empty search adds no term and no value.
  if (search.empty()) return;
  std::string term;
  if (UsesTextIndex(search)) {
    // A leading + on c.id keeps SQLite from using an index for this term, so the planner walks the
    // ORDER BY index and tests each call against the match set.
    term = std::string(probe ? "+" : "") +
           "c.id IN (SELECT rowid FROM calls_text WHERE calls_text MATCH ?)";
    where.values.push_back(PhraseOf(search));
  } else {
    // Fragments of one or two characters fall back to LIKE over the three columns, which reads
    // every call in range.
    const std::string pattern = LikePatternOf(search);
    term =
        "c.extension LIKE ? ESCAPE '\\' OR c.number LIKE ? ESCAPE '\\'"
        " OR c.other_party LIKE ? ESCAPE '\\'";
    where.values.insert(where.values.end(), {pattern, pattern, pattern});
  }
  // The numbers are an alternative to the fragment; the whole term is parenthesized before it is
  // ANDed, so its ORs cannot escape the range and kind filters.
  if (!numbers.empty()) {
    // One parameter however many numbers there are.
    term += " OR c.number IN (SELECT value FROM json_each(?))";
    where.values.push_back(JournalJsonArray(numbers));
  }
  where.And("(" + term + ")");
}

// Every filter but the search.
Where RangeAndKindWhere(const JournalFilter& filter) {
  Where where;
  if (filter.fromUtcMs) where.And("c.start_utc_ms >= ?", *filter.fromUtcMs);
  if (filter.untilUtcMs) where.And("c.start_utc_ms < ?", *filter.untilUtcMs);
  // A null from JournalKindSql adds no kind term.
  if (const char* kind = JournalKindSql(filter.kind)) where.And(kind);
  return where;
}

Where FilterWhere(const JournalFilter& filter, bool probe = false) {
  Where where = RangeAndKindWhere(filter);
  AddSearch(where, JournalTrimmed(filter.search), filter.searchNumbers, probe);
  return where;
}

// The columns with an index of their own: a page in their order needs no sort.
bool HasSortIndex(JournalColumn column) {
  // These match the single-column indexes of the schema: start, extension, number, other party,
  // ring and talk.
  switch (column) {
    case JournalColumn::Start:
    case JournalColumn::Extension:
    case JournalColumn::Number:
    case JournalColumn::OtherParty:
    case JournalColumn::Ring:
    case JournalColumn::Talk:
      return true;
    default:
      return false;
  }
}

// Above this many matches a page reads the sort index and probes the matches
// (it meets a page's worth of them soon); below it, sorting the matches is cheaper.
constexpr int64_t kProbeAboveMatches = 10000;

// How many calls hold the fragment, from the text index alone.
int CountTextMatches(sqlite3* db, const std::string& search, int64_t& matches) {
  // Reads only the text index, not the calls.
  Statement count(db, "SELECT count(*) FROM calls_text WHERE calls_text MATCH ?");
  count.Bind(PhraseOf(search));
  int code = count.Step();
  if (code != SQLITE_ROW) return code;
  matches = count.Int(0);
  return SQLITE_OK;
}

// The last two columns are worked out per call. When at least one missed row is handled
// (missed_count > unhandled_count), they hold the latest handled time and the name on the latest
// handled row, ties going to the highest row id. Otherwise both are NULL.
constexpr const char* kEntryColumns =
    "c.id, c.system_name, c.system_address, c.call_key, c.id_first, c.id_second, c.id_flag,"
    " c.direction, c.extension, c.number, c.other_party, c.first_state, c.last_state,"
    " c.start_utc_ms, c.start_local, c.answered, c.ring_ms, c.talk_ms, c.end_utc_ms,"
    " c.end_reason, c.missed_count, c.unhandled_count,"
    " CASE WHEN c.missed_count > c.unhandled_count THEN (SELECT max(m.handled_utc_ms)"
    " FROM missed_calls m WHERE m.call_id = c.id) END,"
    " CASE WHEN c.missed_count > c.unhandled_count THEN (SELECT m.handled_by"
    " FROM missed_calls m WHERE m.call_id = c.id AND m.handled_utc_ms IS NOT NULL"
    " ORDER BY m.handled_utc_ms DESC, m.id DESC LIMIT 1) END";

// The column numbers follow kEntryColumns; a change to one needs the same change to the other.
JournalEntry ReadEntry(const Statement& row) {
  JournalEntry entry;
  entry.id = row.Int(0);
  entry.systemName = row.Text(1);
  entry.systemAddress = row.Text(2);
  entry.callKey = row.Text(3);
  entry.idFirst = static_cast<uint32_t>(row.Int(4));
  entry.idSecond = static_cast<uint32_t>(row.Int(5));
  entry.idFlag = row.Int(6) != 0;
  entry.direction = static_cast<JournalDirection>(row.Int(7));
  entry.extension = row.Text(8);
  entry.number = row.Text(9);
  entry.otherParty = row.Text(10);
  entry.firstState = static_cast<uint32_t>(row.Int(11));
  entry.lastState = static_cast<uint32_t>(row.Int(12));
  entry.startUtcMs = row.Int(13);
  entry.startLocal = row.Text(14);
  entry.answered = row.Int(15) != 0;
  entry.ringMs = static_cast<uint32_t>(row.Int(16));
  entry.talkMs = static_cast<uint32_t>(row.Int(17));
  entry.endUtcMs = row.Int(18);
  entry.endReason = static_cast<JournalEndReason>(row.Int(19));
  entry.missedCount = static_cast<int>(row.Int(20));
  entry.unhandledCount = static_cast<int>(row.Int(21));
  // A NULL handled time reads as 0, and a NULL name as an empty string.
  entry.handledUtcMs = row.Int(22);
  entry.handledBy = row.Text(23);
  return entry;
}

JournalStatus Failure(sqlite3* db, int code, const std::string& location, const char* doing) {
  return JournalSqliteStatus(db, code, location, doing);
}

// Matches the same key and system address within kJournalStartToleranceMs either side of the
// start, and takes the closest start, then the lowest id. Example: with a tolerance of 1000 ms,
// desks recording one call at 10:00:00.400 and 10:00:00.900 find the same row.
constexpr const char* kFindCallSql =
    "SELECT id FROM calls WHERE call_key = ? AND start_utc_ms BETWEEN ? AND ?"
    " AND system_address = ? ORDER BY abs(start_utc_ms - ?), id LIMIT 1";

// The call the journal already holds under this natural key, if any; `find`
// is kFindCallSql prepared.
int FindCall(Statement& find, const std::string& address, const std::string& key,
             int64_t startUtcMs, int64_t& id) {
  // `id` 0 means no match: rowids SQLite assigns begin at 1.
  find.Reset();
  find.Bind(key)
      .Bind(startUtcMs - kJournalStartToleranceMs)
      .Bind(startUtcMs + kJournalStartToleranceMs)
      .Bind(address)
      .Bind(startUtcMs);
  id = 0;
  int code = find.Step();
  if (code == SQLITE_ROW) {
    id = find.Int(0);
    return SQLITE_OK;
  }
  // DONE means the journal holds no such call, which is not a failure.
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Sets or clears the handled mark of the missed rows the statement selects;
// the statement's parameters after the mark's own are bound by `bindRest`.
template <typename BindRest>
int ApplyMark(sqlite3* db, const JournalHandledMark& mark, const std::string& rowsSql,
              BindRest bindRest, int64_t& changed) {
  // Only rows whose state flips are touched. sqlite3_changes then counts real changes, and marking
  // a row twice keeps the first time and name; the missed_calls_marked trigger keeps the call's
  // unhandled count in step.
  std::string sql =
      mark.handled ? "UPDATE missed_calls SET handled_utc_ms = ?, handled_by = ? WHERE " + rowsSql +
                         " AND handled_utc_ms IS NULL"
                   : "UPDATE missed_calls SET handled_utc_ms = NULL, handled_by = NULL WHERE " +
                         rowsSql + " AND handled_utc_ms IS NOT NULL";
  Statement update(db, sql);
  if (mark.handled) update.Bind(mark.atUtcMs).Bind(mark.by);
  // `bindRest` binds after the mark's time and name, matching the placeholders: SET first, then
  // rowsSql.
  bindRest(update);
  int code = update.Step();
  if (code != SQLITE_DONE) return code;
  // sqlite3_changes counts only the missed rows of this UPDATE, not the calls rows the trigger
  // changes.
  changed += sqlite3_changes(db);
  return SQLITE_OK;
}

// The switch takes the file's exclusive lock without waiting for it: SQLite
// does not call the busy handler here, so a program that opens the journal
// while another one still reads it would fail at once. It waits like every
// other statement instead, up to the busy timeout.
int SwitchToWal(sqlite3* db, std::chrono::milliseconds busyTimeout) {
  // Tries again every 5 ms until the busy timeout has passed; any mode other than "wal" reported
  // back is treated as read-only.
  const auto giveUp = std::chrono::steady_clock::now() + busyTimeout;
  for (;;) {
    Statement mode(db, "PRAGMA journal_mode = WAL");
    int code = mode.Step();
    if (code == SQLITE_ROW) return mode.Text(0) == "wal" ? SQLITE_OK : SQLITE_READONLY;
    if ((code & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::unique_ptr<SqliteJournalStore> SqliteJournalStore::Open(const std::string& path,
                                                             const SqliteJournalOptions& options,
                                                             JournalStatus& status) {
  // Neither branch lets SQLite create the file, since the open flags lack SQLITE_OPEN_CREATE;
  // reading only needs the file to exist already.
  if (options.createIfMissing) {
    status = JournalCreateFile(path);
    if (!status.IsOk()) return nullptr;
  } else {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      status = JournalStatus::Failed(JournalError::NotFound,
                                     "There is no call journal at " + path + ".");
      return nullptr;
    }
  }
  sqlite3* db = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  if (code != SQLITE_OK) {
    status = Failure(db, code, path, "open");
    // sqlite3_open_v2 can hand back a connection even when it fails; it is closed here, since no
    // store owns it yet.
    sqlite3_close(db);
    return nullptr;
  }
  // From here the store owns the connection, so every later early return closes it through the
  // destructor.
  std::unique_ptr<SqliteJournalStore> store(new SqliteJournalStore(path, db));
  // Set before the migration so that its BEGIN IMMEDIATE waits out another writer instead of
  // failing at once.
  sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
  // Settings of this connection only. Reads go through a memory map: a
  // search that looks up thousands of calls saves a system call per page.
  std::string pragmas =
      "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16000;"
      " PRAGMA mmap_size = 268435456;";
  // max_page_count caps the file's size in pages; a write beyond it fails with SQLITE_FULL and is
  // reported as a full disk.
  if (options.maxPageCount > 0) {
    pragmas += " PRAGMA max_page_count = " + std::to_string(options.maxPageCount) + ";";
  }
  code = sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    // Tells a journal from any other file before anything in it changes.
    status = JournalMigrate(db, options.migrations, path);
    if (!status.IsOk()) return nullptr;
    // The mode is kept in the file; it needs a writable folder for its
    // -wal and -shm files.
    code = SwitchToWal(db, options.busyTimeout);
  }
  if (code != SQLITE_OK) {
    status = Failure(db, code, path, "open");
    return nullptr;
  }
  status = JournalStatus::Ok();
  return store;
}

SqliteJournalStore::SqliteJournalStore(std::string path, sqlite3* db)
    : path_(std::move(path)), db_(db) {}

SqliteJournalStore::~SqliteJournalStore() { sqlite3_close(db_); }

JournalStatus SqliteJournalStore::Write(const JournalBatch& batch, JournalWriteCounts* counts) {
  JournalWriteCounts done;
  if (batch.empty()) {
    if (counts != nullptr) *counts = done;
    return JournalStatus::Ok();
  }
  // The calls, missed rows and marks of a batch commit together or not at all; every early return
  // rolls back through the Transaction's destructor.
  Transaction transaction(db_);
  if (transaction.Code() != SQLITE_OK) return Failure(db_, transaction.Code(), path_, "write");
  Statement insertCall(
      db_,
      "INSERT INTO calls (system_name, system_address, call_key, id_first, id_second, id_flag,"
      " direction, extension, number, other_party, first_state, last_state, start_utc_ms,"
      " start_local, answered, ring_ms, talk_ms, end_utc_ms, end_reason)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Statement insertMissed(db_,
                         "INSERT INTO missed_calls (call_id, direction, extension, number,"
                         " other_party, wait_ms) VALUES (?, ?, ?, ?, ?, ?)"
                         " ON CONFLICT (call_id, direction) DO NOTHING");
  Statement find(db_, kFindCallSql);
  Statement exists(db_, "SELECT 1 FROM missed_calls WHERE call_id = ? AND direction = ?");
  // A failed prepare shows here, before anything is written.
  for (const Statement* statement : {&insertCall, &insertMissed, &find, &exists}) {
    if (statement->Code() != SQLITE_OK) return Failure(db_, statement->Code(), path_, "write");
  }
  for (const JournalCall& call : batch.calls) {
    const std::string key = JournalCallKeyText(call.idFirst, call.idSecond, call.idFlag);
    int64_t id = 0;
    int code = FindCall(find, call.systemAddress, key, call.startUtcMs, id);
    if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
    // Only a call the journal does not hold yet is inserted. A call found again keeps its stored
    // fields and gets only the missed rows it lacks.
    if (id == 0) {
      insertCall.Reset();
      // Texts arrive in Windows-1252 and are stored as UTF-8; an empty local start is worked out
      // from the UTC start.
      insertCall.Bind(Windows1252ToUtf8(call.systemName))
          .Bind(call.systemAddress)
          .Bind(key)
          .Bind(int64_t{call.idFirst})
          .Bind(int64_t{call.idSecond})
          .Bind(int64_t{call.idFlag ? 1 : 0})
          .Bind(static_cast<int64_t>(call.direction))
          .Bind(Windows1252ToUtf8(call.extension))
          .Bind(Windows1252ToUtf8(call.number))
          .Bind(Windows1252ToUtf8(call.otherParty))
          .Bind(int64_t{call.firstState})
          .Bind(int64_t{call.lastState})
          .Bind(call.startUtcMs)
          .Bind(call.startLocal.empty() ? JournalLocalTimeText(call.startUtcMs) : call.startLocal)
          .Bind(int64_t{call.answered ? 1 : 0})
          .Bind(int64_t{call.ringMs})
          .Bind(int64_t{call.talkMs})
          .Bind(call.endUtcMs)
          .Bind(static_cast<int64_t>(call.endReason));
      code = insertCall.Step();
      if (code != SQLITE_DONE) return Failure(db_, code, path_, "write");
      id = sqlite3_last_insert_rowid(db_);
      ++done.callsAdded;
    } else {
      ++done.callsAlreadyThere;
    }
    for (const JournalMissedView& view : call.missed) {
      insertMissed.Reset();
      insertMissed.Bind(id)
          .Bind(static_cast<int64_t>(view.direction))
          .Bind(Windows1252ToUtf8(view.extension))
          .Bind(Windows1252ToUtf8(view.number))
          .Bind(Windows1252ToUtf8(view.otherParty))
          .Bind(int64_t{view.waitMs});
      code = insertMissed.Step();
      if (code != SQLITE_DONE) return Failure(db_, code, path_, "write");
      // ON CONFLICT DO NOTHING leaves the change count at 0 for a call and direction already
      // stored, so missedAdded counts only new rows.
      done.missedAdded += sqlite3_changes(db_);
    }
  }
  // Marks are applied after the batch's calls, so a mark can find a missed row added by the same
  // batch.
  for (const JournalMarkRequest& request : batch.marks) {
    for (const JournalMissedRef& ref : request.refs) {
      int64_t callId = 0;
      // An unknown call leaves callId at 0, which the check below finds no row for, so the mark is
      // counted as unknown.
      int code = FindCall(find, ref.systemAddress,
                          JournalCallKeyText(ref.idFirst, ref.idSecond, ref.idFlag), ref.startUtcMs,
                          callId);
      if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
      exists.Reset();
      exists.Bind(callId).Bind(static_cast<int64_t>(ref.direction));
      code = exists.Step();
      if (code == SQLITE_DONE) {
        ++done.marksUnknown;
        continue;
      }
      if (code != SQLITE_ROW) return Failure(db_, code, path_, "write");
      // A mark on a row already in the requested state changes nothing and counts neither as
      // applied nor as unknown.
      code = ApplyMark(
          db_, request.mark, "call_id = ? AND direction = ?",
          [&](Statement& update) { update.Bind(callId).Bind(static_cast<int64_t>(ref.direction)); },
          done.marksApplied);
      if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
    }
  }
  int code = transaction.Commit();
  if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
  // The counts are given only after a successful commit.
  if (counts != nullptr) *counts = done;
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::Query(const JournalPageQuery& query,
                                        std::vector<JournalEntry>& rows) {
  rows.clear();
  const std::string search = JournalTrimmed(query.filter.search);
  bool probe = false;
  // The text index alone cannot count matches by number.
  if (UsesTextIndex(search) && HasSortIndex(query.sort) && query.filter.searchNumbers.empty()) {
    int64_t matches = 0;
    int code = CountTextMatches(db_, search, matches);
    if (code != SQLITE_OK) return Failure(db_, code, path_, "read");
    // Example: a fragment in 50,000 calls on a page sorted by start walks calls_start and probes
    // the match set, meeting a page's worth soon. With 200 matches, reading and sorting them is
    // cheaper.
    probe = matches > kProbeAboveMatches;
  }
  Where where = FilterWhere(query.filter, probe);
  const std::string column = JournalColumnSql(query.sort);
  const char* order = query.descending ? " DESC" : "";
  // Keyset paging: the page starts strictly after the last row's sort value and id. The id breaks
  // ties between equal values, so no row is repeated or skipped between pages.
  if (query.after) {
    where.And("(" + column + ", c.id) " + (query.descending ? "<" : ">") + " (?, ?)");
    where.values.push_back(query.after->value);
    where.values.push_back(query.after->id);
  }
  Statement select(db_, std::string("SELECT ") + kEntryColumns + " FROM calls c WHERE " +
                            where.sql + " ORDER BY " + column + order + ", c.id" + order +
                            " LIMIT ?");
  for (const Value& value : where.values) select.Bind(value);
  // A negative limit becomes 0, since SQLite reads a negative LIMIT as no limit at all.
  select.Bind(int64_t{std::max(query.limit, 0)});
  int code = SQLITE_OK;
  while ((code = select.Step()) == SQLITE_ROW) rows.push_back(ReadEntry(select));
  if (code != SQLITE_DONE) {
    // A failed read returns no partial page.
    rows.clear();
    return Failure(db_, code, path_, "read");
  }
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::Count(const JournalFilter& filter, int64_t& count) {
  count = 0;
  const std::string search = JournalTrimmed(filter.search);
  // Only a bare fragment, with no numbers, dates or kind, can be counted from the text index
  // alone; anything else counts over the calls.
  if (UsesTextIndex(search) && filter.searchNumbers.empty() && !filter.fromUtcMs &&
      !filter.untilUtcMs && filter.kind == JournalKind::All) {
    int code = CountTextMatches(db_, search, count);
    return code == SQLITE_OK ? JournalStatus::Ok() : Failure(db_, code, path_, "read");
  }
  Where where = FilterWhere(filter);
  Statement select(db_, "SELECT count(*) FROM calls c WHERE " + where.sql);
  for (const Value& value : where.values) select.Bind(value);
  int code = select.Step();
  if (code != SQLITE_ROW) return Failure(db_, code, path_, "read");
  count = select.Int(0);
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::Statistics(const JournalFilter& filter,
                                             JournalStatistics& statistics) {
  statistics = JournalStatistics{};
  // One pass over the calls, counted here: grouping by local day, hour and
  // extension in SQL would sort every call three times over.
  Where where = FilterWhere(filter);
  // The fourth column marks the calls counted as incoming below, whose ring time is their wait.
  Statement calls(db_,
                  "SELECT c.start_local, c.answered, c.missed_count > 0, c.direction IN (1, 2),"
                  " c.ring_ms, c.extension FROM calls c WHERE " +
                      where.sql);
  for (const Value& value : where.values) calls.Bind(value);
  std::map<std::string, JournalCallSplit, std::less<>> days;
  std::unordered_map<std::string, JournalCallSplit, TextHash, std::equal_to<>> extensions;
  std::string lastDay;
  // The map entry of the last day is cached, so consecutive rows of one day skip the lookup. A
  // std::map entry stays at its address while other days are added.
  JournalCallSplit* daySlot = nullptr;
  int64_t waitTotal = 0;
  int code = SQLITE_OK;
  while ((code = calls.Step()) == SQLITE_ROW) {
    const std::string_view start = calls.View(0);
    const bool answered = calls.Int(1) != 0;
    const bool missed = calls.Int(2) != 0;
    const auto count = [&](JournalCallSplit& split) {
      ++split.calls;
      split.answered += answered ? 1 : 0;
      split.missed += missed ? 1 : 0;
    };
    count(statistics.total);
    if (calls.Int(3) != 0) {
      ++statistics.incoming;
      const int64_t wait = calls.Int(4);
      waitTotal += wait;
      statistics.longestWaitMs = std::max(statistics.longestWaitMs, wait);
    }
    // "2026-12-12T15:05:33+01:00": the local day and hour.
    if (start.size() >= 13) {
      const std::string_view day = start.substr(0, 10);
      if (daySlot == nullptr || day != lastDay) {
        lastDay.assign(day);
        daySlot = &days[lastDay];
      }
      count(*daySlot);
      const int hour = (start[11] - '0') * 10 + (start[12] - '0');
      if (hour >= 0 && hour < 24) count(statistics.perHour[static_cast<size_t>(hour)]);
    }
    const std::string_view extension = calls.View(5);
    // The extension text is copied only the first time it is seen.
    auto slot = extensions.find(extension);
    if (slot == extensions.end()) slot = extensions.emplace(extension, JournalCallSplit{}).first;
    count(slot->second);
  }
  if (code != SQLITE_DONE) return Failure(db_, code, path_, "read");
  // Every call not counted as incoming is counted as outgoing.
  statistics.outgoing = statistics.total.calls - statistics.incoming;
  // The average is truncated: waits of 1000 and 1501 ms give 1250.
  if (statistics.incoming > 0) statistics.averageWaitMs = waitTotal / statistics.incoming;

  for (auto& [extension, split] : extensions) {
    statistics.busiestExtensions.push_back({extension, split});
  }
  JournalFinishStatistics(days, statistics);
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::SetHandled(std::span<const int64_t> callIds,
                                             const JournalHandledMark& mark, int64_t* changed) {
  int64_t done = 0;
  Transaction transaction(db_);
  if (transaction.Code() != SQLITE_OK) return Failure(db_, transaction.Code(), path_, "write");
  // One UPDATE per call; an unknown id changes nothing and adds nothing to the count.
  for (int64_t id : callIds) {
    int code = ApplyMark(
        db_, mark, "call_id = ?", [&](Statement& update) { update.Bind(id); }, done);
    if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
  }
  int code = transaction.Commit();
  if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
  if (changed != nullptr) *changed = done;
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::Delete(std::span<const int64_t> callIds, int64_t* deleted) {
  int64_t done = 0;
  Transaction transaction(db_);
  if (transaction.Code() != SQLITE_OK) return Failure(db_, transaction.Code(), path_, "write");
  // foreign_keys is on for this connection, so ON DELETE CASCADE removes the call's missed rows
  // and the trigger removes its search text; sqlite3_changes counts only the calls.
  Statement remove(db_, "DELETE FROM calls WHERE id = ?");
  for (int64_t id : callIds) {
    remove.Reset();
    remove.Bind(id);
    int code = remove.Step();
    if (code != SQLITE_DONE) return Failure(db_, code, path_, "write");
    done += sqlite3_changes(db_);
  }
  int code = transaction.Commit();
  if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
  if (deleted != nullptr) *deleted = done;
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::PruneBefore(int64_t cutoffUtcMs, int64_t* deleted) {
  int64_t done = 0;
  if (deleted != nullptr) *deleted = 0;
  // Oldest first, each chunk in its own transaction. A failure leaves earlier chunks deleted, and
  // *deleted already reports them. Example: 4,500 old calls go as 2,000, 2,000 and 500, stopping
  // because 500 < 2,000; exactly 4,000 takes a third, empty round.
  for (;;) {
    Transaction transaction(db_);
    if (transaction.Code() != SQLITE_OK) return Failure(db_, transaction.Code(), path_, "write");
    Statement remove(db_,
                     "DELETE FROM calls WHERE id IN (SELECT id FROM calls WHERE start_utc_ms < ?"
                     " ORDER BY start_utc_ms LIMIT ?)");
    remove.Bind(cutoffUtcMs).Bind(int64_t{kPruneChunk});
    int code = remove.Step();
    if (code != SQLITE_DONE) return Failure(db_, code, path_, "write");
    const int removed = sqlite3_changes(db_);
    code = transaction.Commit();
    if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
    done += removed;
    if (deleted != nullptr) *deleted = done;
    if (removed < kPruneChunk) return JournalStatus::Ok();
  }
}

JournalStatus SqliteJournalStore::PruneIfDue(int64_t nowUtcMs, int retentionDays,
                                             int64_t* deleted) {
  if (deleted != nullptr) *deleted = 0;
  // A retention of zero or less turns pruning off.
  if (retentionDays <= 0) return JournalStatus::Ok();
  {
    // Claim the day's prune, so that a second program on the journal skips it.
    Transaction transaction(db_);
    if (transaction.Code() != SQLITE_OK) return Failure(db_, transaction.Code(), path_, "write");
    Statement last(db_, "SELECT value FROM journal_meta WHERE name = ?");
    last.Bind(std::string(kLastPruneName));
    int code = last.Step();
    if (code == SQLITE_ROW) {
      const int64_t lastPrune = last.Int(0);
      // A clock set back leaves a prune "in the future": that one does not count.
      if (lastPrune <= nowUtcMs && nowUtcMs - lastPrune < kMsPerDay) return JournalStatus::Ok();
    } else if (code != SQLITE_DONE) {
      return Failure(db_, code, path_, "read");
    }
    Statement note(db_, "INSERT OR REPLACE INTO journal_meta (name, value) VALUES (?, ?)");
    note.Bind(std::string(kLastPruneName)).Bind(nowUtcMs);
    code = note.Step();
    if (code != SQLITE_DONE) return Failure(db_, code, path_, "write");
    code = transaction.Commit();
    if (code != SQLITE_OK) return Failure(db_, code, path_, "write");
  }
  // Example: 30 days gives a cutoff of now − 30 × 86,400,000 ms.
  return PruneBefore(nowUtcMs - static_cast<int64_t>(retentionDays) * kMsPerDay, deleted);
}

// The unhandled_count > 0 test lets the partial index calls_unhandled narrow the calls before the
// join to their missed rows.
JournalStatus SqliteJournalStore::UnhandledMissed(int64_t sinceUtcMs,
                                                  std::vector<JournalMissedEntry>& missed) {
  missed.clear();
  // In the order the rows joined the missed list: when their calls ended.
  Statement select(db_,
                   "SELECT m.id, m.call_id, c.system_name, c.system_address, c.call_key,"
                   " c.id_first, c.id_second, c.id_flag, c.start_utc_ms, c.start_local,"
                   " m.direction, m.extension, m.number, m.other_party, m.wait_ms"
                   " FROM calls c JOIN missed_calls m ON m.call_id = c.id"
                   " WHERE c.unhandled_count > 0 AND c.start_utc_ms >= ?"
                   " AND m.handled_utc_ms IS NULL"
                   " ORDER BY c.end_utc_ms, c.id, m.direction");
  select.Bind(sinceUtcMs);
  int code = SQLITE_OK;
  while ((code = select.Step()) == SQLITE_ROW) {
    JournalMissedEntry entry;
    entry.id = select.Int(0);
    entry.callId = select.Int(1);
    entry.systemName = select.Text(2);
    entry.systemAddress = select.Text(3);
    entry.callKey = select.Text(4);
    entry.idFirst = static_cast<uint32_t>(select.Int(5));
    entry.idSecond = static_cast<uint32_t>(select.Int(6));
    entry.idFlag = select.Int(7) != 0;
    entry.startUtcMs = select.Int(8);
    entry.startLocal = select.Text(9);
    entry.direction = static_cast<JournalDirection>(select.Int(10));
    entry.extension = select.Text(11);
    entry.number = select.Text(12);
    entry.otherParty = select.Text(13);
    entry.waitMs = static_cast<uint32_t>(select.Int(14));
    missed.push_back(std::move(entry));
  }
  if (code != SQLITE_DONE) {
    missed.clear();
    return Failure(db_, code, path_, "read");
  }
  return JournalStatus::Ok();
}

JournalStatus SqliteJournalStore::PollChanges(std::vector<JournalChange>& changes) {
  changes.clear();
  // The number changes when another connection commits to the file.
  Statement version(db_, "PRAGMA data_version");
  int code = version.Step();
  if (code != SQLITE_ROW) return Failure(db_, code, path_, "read");
  const int64_t now = version.Int(0);
  // While dataVersion_ is negative there is no earlier value to compare, so the first poll only
  // records one. A later difference is reported as one default-constructed change, whatever and
  // however much changed. This connection's own commits do not move the number.
  if (dataVersion_ >= 0 && now != dataVersion_) changes.push_back({});
  dataVersion_ = now;
  return JournalStatus::Ok();
}

}  // namespace linnet
