/*
 * Queues journal writes in a local SQLite spool and replays them to the office server on a thread
 * of its own. Calls and mark requests are encoded into versioned byte items and stored in seq
 * order; JournalSpool appends a batch in one transaction, peeks the oldest items, removes them up
 * to a seq once sent, and counts what waits. SpooledJournalStore::Write only appends and wakes the
 * thread, while Run decides when to Drain, which sends batches through its own server connection
 * and publishes the spool state to a listener. Reads bypass the spool through a second connection
 * held in reader_.
 */
#include "journal/journal_spool.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "journal/journal_location.h"
#include "journal/sqlite_journal_schema.h"

namespace linnet {

namespace {

// "LnSp": marks a file as a Linnet spool (PRAGMA application_id).
constexpr int kSpoolApplicationId = 0x4C6E5370;
// Written first in every item and required on decoding, so an item of another version fails to
// decode.
constexpr int kItemVersion = 1;

// Stored in the kind column; Waiting counts kind 0 as calls.
enum class ItemKind : int { Call = 0, Marks = 1 };

// Little-endian base-128 numbers, zigzag for signed ones, texts with their length.
class Writer {
 public:
  // Seven bits per byte, low bits first, with the high bit set on all but the last byte: 300
  // becomes 0xAC 0x02.
  void Unsigned(uint64_t value) {
    while (value >= 0x80) {
      bytes_ += static_cast<char>(0x80 | (value & 0x7F));
      value >>= 7;
    }
    bytes_ += static_cast<char>(value);
  }
  // Zigzag maps small magnitudes to small numbers: 0 becomes 0, -1 becomes 1, 1 becomes 2 and -2
  // becomes 3.
  void Signed(int64_t value) {
    Unsigned((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
  }
  void Text(const std::string& text) {
    Unsigned(text.size());
    bytes_ += text;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

  // Fails, setting ok_ false, when the bytes run out or ten bytes pass without an ending one. ok_
  // never turns true again, so callers check Ok() once at the end.
  uint64_t Unsigned() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= bytes_.size()) break;
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    ok_ = false;
    return 0;
  }
  int64_t Signed() {
    const uint64_t value = Unsigned();
    // Undoes the zigzag: 3 becomes -2 and 2 becomes 1.
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
  }
  // Values beyond 32 bits mark the read failed.
  uint32_t U32() {
    const uint64_t value = Unsigned();
    if (value > 0xFFFFFFFFu) ok_ = false;
    return static_cast<uint32_t>(value);
  }
  std::string Text() {
    const uint64_t size = Unsigned();
    // Rejects a length longer than the bytes left; the check subtracts, so a huge length cannot
    // overflow a sum.
    if (!ok_ || size > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    std::string text(bytes_.substr(at_, size));
    at_ += size;
    return text;
  }
  template <typename Enum>
  Enum Small(int highest) {
    const uint64_t value = Unsigned();
    if (value > static_cast<uint64_t>(highest)) ok_ = false;
    return static_cast<Enum>(value);
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

JournalStatus Failure(sqlite3* db, int code, const std::string& path, const char* doing) {
  JournalStatus status = JournalSqliteStatus(db, code, path, doing);
  // The words of the journal's file fit the spool, but not its name.
  if (status.error == JournalError::NotAJournal) {
    status.message = path + " is not a Linnet spool of the office journal.";
  }
  return status;
}

}  // namespace

// Field order is the format: JournalDecodeCall reads the same fields in the same order, so the two
// must change together.
std::string JournalEncodeCall(const JournalCall& call) {
  Writer out;
  out.Unsigned(kItemVersion);
  out.Text(call.systemName);
  out.Text(call.systemAddress);
  out.Text(call.extension);
  out.Text(call.number);
  out.Text(call.otherParty);
  out.Unsigned(call.idFirst);
  out.Unsigned(call.idSecond);
  out.Unsigned(call.idFlag ? 1 : 0);
  out.Unsigned(static_cast<uint64_t>(call.direction));
  out.Unsigned(call.firstState);
  out.Unsigned(call.lastState);
  out.Signed(call.startUtcMs);
  out.Text(call.startLocal);
  out.Unsigned(call.answered ? 1 : 0);
  out.Unsigned(call.ringMs);
  out.Unsigned(call.talkMs);
  out.Signed(call.endUtcMs);
  out.Unsigned(static_cast<uint64_t>(call.endReason));
  // The missed count comes before the views, so the decoder knows how many follow.
  out.Unsigned(call.missed.size());
  for (const JournalMissedView& view : call.missed) {
    out.Unsigned(static_cast<uint64_t>(view.direction));
    out.Text(view.extension);
    out.Text(view.number);
    out.Text(view.otherParty);
    out.Unsigned(view.waitMs);
  }
  return out.Take();
}

// Same scheme as calls: the version, the mark, then a counted list of references that
// JournalDecodeMarks reads in this order.
std::string JournalEncodeMarks(const JournalMarkRequest& marks) {
  Writer out;
  out.Unsigned(kItemVersion);
  out.Unsigned(marks.mark.handled ? 1 : 0);
  out.Signed(marks.mark.atUtcMs);
  out.Text(marks.mark.by);
  out.Unsigned(marks.refs.size());
  for (const JournalMissedRef& ref : marks.refs) {
    out.Text(ref.systemAddress);
    out.Unsigned(ref.idFirst);
    out.Unsigned(ref.idSecond);
    out.Unsigned(ref.idFlag ? 1 : 0);
    out.Signed(ref.startUtcMs);
    out.Unsigned(static_cast<uint64_t>(ref.direction));
  }
  return out.Take();
}

// Clears the output first and rejects any other version. It succeeds only when every field reads
// in range and no bytes are left over, and the missed loop stops early once a read fails.
bool JournalDecodeCall(std::string_view bytes, JournalCall& call) {
  Reader in(bytes);
  call = JournalCall{};
  if (in.Unsigned() != kItemVersion) return false;
  call.systemName = in.Text();
  call.systemAddress = in.Text();
  call.extension = in.Text();
  call.number = in.Text();
  call.otherParty = in.Text();
  call.idFirst = in.U32();
  call.idSecond = in.U32();
  // Flags are written as 0 or 1, and anything larger fails the read.
  call.idFlag = in.Small<int>(1) != 0;
  call.direction = in.Small<JournalDirection>(2);
  call.firstState = in.U32();
  call.lastState = in.U32();
  call.startUtcMs = in.Signed();
  call.startLocal = in.Text();
  call.answered = in.Small<int>(1) != 0;
  call.ringMs = in.U32();
  call.talkMs = in.U32();
  call.endUtcMs = in.Signed();
  call.endReason = in.Small<JournalEndReason>(1);
  const uint64_t missed = in.Unsigned();
  for (uint64_t i = 0; in.Ok() && i < missed; ++i) {
    JournalMissedView view;
    view.direction = in.Small<JournalDirection>(2);
    view.extension = in.Text();
    view.number = in.Text();
    view.otherParty = in.Text();
    view.waitMs = in.U32();
    call.missed.push_back(std::move(view));
  }
  return in.Ok() && in.AtEnd();
}

bool JournalDecodeMarks(std::string_view bytes, JournalMarkRequest& marks) {
  Reader in(bytes);
  marks = JournalMarkRequest{};
  if (in.Unsigned() != kItemVersion) return false;
  marks.mark.handled = in.Small<int>(1) != 0;
  marks.mark.atUtcMs = in.Signed();
  marks.mark.by = in.Text();
  const uint64_t refs = in.Unsigned();
  for (uint64_t i = 0; in.Ok() && i < refs; ++i) {
    JournalMissedRef ref;
    ref.systemAddress = in.Text();
    ref.idFirst = in.U32();
    ref.idSecond = in.U32();
    ref.idFlag = in.Small<int>(1) != 0;
    ref.startUtcMs = in.Signed();
    ref.direction = in.Small<JournalDirection>(2);
    marks.refs.push_back(std::move(ref));
  }
  return in.Ok() && in.AtEnd();
}

// The spool's SQLite connection.
struct JournalSpool::Database {
  sqlite3* db = nullptr;
  // sqlite3_close accepts a null handle, so every exit from Open after the holder is made releases
  // whatever was opened.
  ~Database() { sqlite3_close(db); }

  int Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// Creates the file if needed, then takes an exclusive non-blocking flock on a descriptor of its
// own that lives as long as the spool, so a second program fails at once with Busy instead of
// waiting.
std::unique_ptr<JournalSpool> JournalSpool::Open(const std::string& path, JournalStatus& status) {
  status = JournalCreateFile(path);
  if (!status.IsOk()) return nullptr;
  // One program at a time replays a spool: two would send its calls twice.
  const int lockFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (lockFd >= 0) close(lockFd);
    status = JournalStatus::Failed(JournalError::Busy,
                                   "Another Linnet program uses the spool " + path + ".");
    return nullptr;
  }
  auto database = std::make_unique<Database>();
  int code = sqlite3_open_v2(path.c_str(), &database->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code == SQLITE_OK) {
    // Waits up to 5000 ms on a locked database before failing, then switches to WAL journaling
    // with synchronous NORMAL.
    sqlite3_busy_timeout(database->db, 5000);
    code = database->Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
  }
  int applicationId = -1;
  if (code == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    code = sqlite3_prepare_v2(database->db, "PRAGMA application_id", -1, &statement, nullptr);
    if (code == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      applicationId = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  // Id 0 is a file not marked yet, such as one just created; it is accepted and marked below,
  // while any other foreign id is refused as not a database.
  if (code == SQLITE_OK && applicationId != 0 && applicationId != kSpoolApplicationId) {
    code = SQLITE_NOTADB;
  }
  if (code == SQLITE_OK) {
    // The table is created only if missing, so an existing spool keeps its queue, and
    // AUTOINCREMENT seq follows the order of appending.
    code = database->Exec(
        "CREATE TABLE IF NOT EXISTS spool (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        " kind INTEGER NOT NULL, item BLOB NOT NULL);"
        " PRAGMA application_id = 1282298736; PRAGMA user_version = 1;");
  }
  // On failure the lock descriptor is closed here; the database closes with its holder.
  if (code != SQLITE_OK) {
    status = Failure(database->db, code, path, "open");
    close(lockFd);
    return nullptr;
  }
  // The spool owns lockFd from here and closes it after the database.
  return std::unique_ptr<JournalSpool>(new JournalSpool(path, std::move(database), lockFd));
}

JournalSpool::JournalSpool(std::string path, std::unique_ptr<Database> db, int lockFd)
    : path_(std::move(path)), db_(std::move(db)), lockFd_(lockFd) {}

JournalSpool::~JournalSpool() {
  db_.reset();
  if (lockFd_ >= 0) close(lockFd_);
}

// One transaction per batch: after a failed insert the rollback leaves none of the batch queued.
// The first failing step stops the rest, since add returns once code is not OK, and an empty batch
// never touches the database.
JournalStatus JournalSpool::Append(const JournalBatch& batch) {
  if (batch.empty()) return JournalStatus::Ok();
  int code = db_->Exec("BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return Failure(db_->db, code, path_, "write");
  sqlite3_stmt* insert = nullptr;
  code = sqlite3_prepare_v2(db_->db, "INSERT INTO spool (kind, item) VALUES (?, ?)", -1, &insert,
                            nullptr);
  const auto add = [&](ItemKind kind, const std::string& bytes) {
    if (code != SQLITE_OK) return;
    sqlite3_reset(insert);
    sqlite3_bind_int(insert, 1, static_cast<int>(kind));
    sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(insert);
    if (step != SQLITE_DONE) code = step;
  };
  for (const JournalCall& call : batch.calls) add(ItemKind::Call, JournalEncodeCall(call));
  for (const JournalMarkRequest& marks : batch.marks)
    add(ItemKind::Marks, JournalEncodeMarks(marks));
  sqlite3_finalize(insert);
  if (code == SQLITE_OK) code = db_->Exec("COMMIT");
  if (code != SQLITE_OK) {
    JournalStatus status = Failure(db_->db, code, path_, "write");
    db_->Exec("ROLLBACK");
    return status;
  }
  return JournalStatus::Ok();
}

// Reads at most limit of the oldest items. last is the seq of the last row read, decoded or not,
// so Remove(last) also drops items that failed to decode or have an unknown kind, which are
// counted in unreadable when asked; an empty spool gives last 0.
JournalStatus JournalSpool::Peek(size_t limit, JournalBatch& batch, int64_t& last,
                                 int64_t* unreadable) {
  batch = JournalBatch{};
  last = 0;
  if (unreadable != nullptr) *unreadable = 0;
  sqlite3_stmt* select = nullptr;
  int code = sqlite3_prepare_v2(db_->db, "SELECT seq, kind, item FROM spool ORDER BY seq LIMIT ?",
                                -1, &select, nullptr);
  if (code == SQLITE_OK) sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(limit));
  while (code == SQLITE_OK && (code = sqlite3_step(select)) == SQLITE_ROW) {
    // Resets code after each row so the loop keeps stepping; SQLITE_DONE ends it normally.
    code = SQLITE_OK;
    last = sqlite3_column_int64(select, 0);
    const int kind = sqlite3_column_int(select, 1);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(select, 2));
    // A zero-length blob comes back as a null pointer, which becomes an empty view.
    const std::string_view bytes(data != nullptr ? data : "",
                                 static_cast<size_t>(sqlite3_column_bytes(select, 2)));
    bool read = false;
    if (kind == static_cast<int>(ItemKind::Call)) {
      JournalCall call;
      read = JournalDecodeCall(bytes, call);
      if (read) batch.calls.push_back(std::move(call));
    } else if (kind == static_cast<int>(ItemKind::Marks)) {
      JournalMarkRequest marks;
      read = JournalDecodeMarks(bytes, marks);
      if (read) batch.marks.push_back(std::move(marks));
    }
    if (!read && unreadable != nullptr) ++*unreadable;
  }
  sqlite3_finalize(select);
  // Any failure discards the partial batch and last, so nothing is removed after a failed read.
  if (code != SQLITE_DONE) {
    batch = JournalBatch{};
    last = 0;
    return Failure(db_->db, code, path_, "read");
  }
  return JournalStatus::Ok();
}

// Deletes every item up to and including last; last 0 deletes nothing, since seq starts at 1.
JournalStatus JournalSpool::Remove(int64_t last) {
  sqlite3_stmt* remove = nullptr;
  int code = sqlite3_prepare_v2(db_->db, "DELETE FROM spool WHERE seq <= ?", -1, &remove, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_bind_int64(remove, 1, last);
    code = sqlite3_step(remove);
  }
  sqlite3_finalize(remove);
  if (code != SQLITE_DONE) return Failure(db_->db, code, path_, "write");
  return JournalStatus::Ok();
}

// count(*) gives all items, sum(kind = 0) counts calls, and coalesce turns the NULL sum of an
// empty table into 0.
JournalStatus JournalSpool::Waiting(int64_t& calls, int64_t& items) {
  calls = 0;
  items = 0;
  sqlite3_stmt* count = nullptr;
  int code = sqlite3_prepare_v2(db_->db, "SELECT count(*), coalesce(sum(kind = 0), 0) FROM spool",
                                -1, &count, nullptr);
  if (code == SQLITE_OK) code = sqlite3_step(count);
  if (code == SQLITE_ROW) {
    items = sqlite3_column_int64(count, 0);
    calls = sqlite3_column_int64(count, 1);
  }
  sqlite3_finalize(count);
  if (code != SQLITE_ROW) return Failure(db_->db, code, path_, "read");
  return JournalStatus::Ok();
}

// Empty while the server is fine; otherwise the failure's text plus the waiting count. Unreachable
// with 3 waiting gives "Journal: office server unreachable — 3 calls waiting", and 1 waiting gives
// "1 call waiting".
std::string JournalSpoolStatusText(const JournalSpoolState& state) {
  if (state.server.IsOk()) return {};
  const std::string waiting = " \u2014 " + std::to_string(state.callsWaiting) +
                              (state.callsWaiting == 1 ? " call waiting" : " calls waiting");
  switch (state.server.error) {
    case JournalError::Refused:
      return "Journal: office server refused the connection" + waiting;
    case JournalError::NewerSchema:
      return "Journal: office server needs a newer Linnet" + waiting;
    case JournalError::Unreachable:
      return "Journal: office server unreachable" + waiting;
    default:
      return "Journal: office server cannot be written" + waiting;
  }
}

// The spool, and with it its lock, must open before any thread starts; a failure leaves status set
// and returns null.
std::unique_ptr<SpooledJournalStore> SpooledJournalStore::Open(
    JournalStoreOpener server, std::string location, const std::string& spoolPath,
    JournalSpoolOptions options, JournalSpoolListener listener, JournalStatus& status) {
  std::unique_ptr<JournalSpool> spool = JournalSpool::Open(spoolPath, status);
  if (!spool) return nullptr;
  return std::unique_ptr<SpooledJournalStore>(new SpooledJournalStore(
      std::move(server), std::move(location), std::move(spool), options, std::move(listener)));
}

SpooledJournalStore::SpooledJournalStore(JournalStoreOpener server, std::string location,
                                         std::unique_ptr<JournalSpool> spool,
                                         JournalSpoolOptions options, JournalSpoolListener listener)
    : opener_(std::move(server)),
      location_(std::move(location)),
      options_(options),
      listener_(std::move(listener)),
      spool_(std::move(spool)) {
  // A replay batch of 0 would peek nothing, so it is raised to 1. The thread starts last, after
  // every member it uses is set.
  options_.replayBatch = std::max<size_t>(options_.replayBatch, 1);
  thread_ = std::thread([this] { Run(); });
}

// stopping_ is set under mutex_, so Run cannot miss it between its check and its wait. Both
// condition variables are woken so Run and any ReplayNow caller return, and the join lets Run's
// last round finish before members go.
SpooledJournalStore::~SpooledJournalStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  attempted_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Takes a ticket and blocks until Run finishes a round that started after the ticket was taken, or
// until stopping.
void SpooledJournalStore::ReplayNow() {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  const uint64_t ticket = ++triesAsked_;
  wake_.notify_all();
  attempted_.wait(lock, [&] { return triesServed_ >= ticket || stopping_; });
}

JournalSpoolState SpooledJournalStore::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Only appends to the spool; the server sees the batch later. The counts therefore report the
// batch's calls as added and leave the rest at their defaults, and pending_ tells Run there is
// something new.
JournalStatus SpooledJournalStore::Write(const JournalBatch& batch, JournalWriteCounts* counts) {
  JournalStatus status;
  {
    std::lock_guard lock(spoolMutex_);
    status = spool_->Append(batch);
  }
  if (!status.IsOk()) return status;
  if (counts != nullptr) {
    // What the server will make of them is not known yet.
    *counts = JournalWriteCounts{};
    counts->callsAdded = static_cast<int64_t>(batch.calls.size());
  }
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_all();
  return JournalStatus::Ok();
}

// Reads the waiting count, stores the state for State(), and tells the listener, outside the lock,
// only when the server's error or message changed, or the count changed while the server fails or
// after a nonzero count was last reported. With the server back, a reported 3 falling to 0 is
// told; with the server fine, a count rising from 0 is not.
void SpooledJournalStore::Publish(const JournalStatus& server) {
  int64_t calls = 0;
  int64_t items = 0;
  {
    std::lock_guard lock(spoolMutex_);
    spool_->Waiting(calls, items);
  }
  JournalSpoolState state{server, calls};
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    state_ = state;
    const bool serverChanged = state.server.error != reported_.server.error ||
                               state.server.message != reported_.server.message;
    const bool countChanged = state.callsWaiting != reported_.callsWaiting;
    tell = serverChanged || (countChanged && (!state.server.IsOk() || reported_.callsWaiting != 0));
    if (tell) reported_ = state;
  }
  if (tell && listener_) listener_(state);
}

// Replays the spool to the server one batch at a time until it is empty or a step fails. It
// returns true when the spool is emptied and false after publishing the failure.
bool SpooledJournalStore::Drain() {
  bool staleRetried = false;
  for (;;) {
    JournalBatch batch;
    int64_t last = 0;
    JournalStatus status;
    {
      std::lock_guard lock(spoolMutex_);
      status = spool_->Peek(options_.replayBatch, batch, last);
    }
    // The first round connects even with nothing to send, so that a server
    // that refuses us is told at start, and so does every round after a failure.
    const bool connect =
        status.IsOk() && !server_ && (last != 0 || !connectedOnce_ || !State().server.IsOk());
    if (connect) {
      server_ = opener_ ? opener_(status) : nullptr;
      if (!server_ && status.IsOk()) {
        status = JournalStatus::Failed(JournalError::Unreachable,
                                       "The office journal " + location_ + " cannot be opened.");
      }
      connectedOnce_ = true;
    }
    // Empty spool and no failure: the state is published as Ok, which also clears a failure
    // reported earlier.
    if (status.IsOk() && last == 0) {
      Publish(JournalStatus::Ok());
      return true;
    }
    bool wrote = false;
    // A batch can be empty while last is not, when every peeked item was unreadable; those items
    // are removed without writing.
    if (status.IsOk() && !batch.empty()) {
      status = server_->Write(batch);
      wrote = true;
    }
    // Items leave the spool only after the server took them, so if Remove fails they are sent
    // again on a later round.
    if (status.IsOk()) {
      std::lock_guard lock(spoolMutex_);
      status = spool_->Remove(last);
    } else if (wrote) {
      // The failed connection is dropped, so the next attempt opens a fresh one.
      server_.reset();
      // A connection that served long ago may have died with a restart of
      // the server: one more try at once with a fresh one.
      if (!connect && !staleRetried) {
        staleRetried = true;
        continue;
      }
    }
    if (!status.IsOk()) {
      Publish(status);
      return false;
    }
    // Calls now on the server: while it was away, the count falls as they go.
    if (!State().server.IsOk() || reported_.callsWaiting != 0) Publish(status);
  }
}

// Holds mutex_ except while draining or publishing. A round drains when ReplayNow asked, when new
// items are pending outside a retry wait, or when the retry time has come; new items during a
// retry wait only republish the count. Otherwise it sleeps until woken or, while failing, until
// retryAt_.
void SpooledJournalStore::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) break;
    const bool asked = triesAsked_ > triesServed_;
    const Clock::time_point now = Clock::now();
    if (!asked && pending_ && failing_ && now < retryAt_) {
      // The server is away: only the count changes.
      pending_ = false;
      const JournalStatus server = state_.server;
      lock.unlock();
      Publish(server);
      lock.lock();
      continue;
    }
    if (!asked && !pending_ && !(failing_ && now >= retryAt_)) {
      if (failing_) {
        wake_.wait_until(lock, retryAt_);
      } else {
        wake_.wait(lock);
      }
      continue;
    }
    // The ticket is the number asked before the round starts, so a ReplayNow that asks during the
    // drain waits for the next round.
    const uint64_t ticket = triesAsked_;
    pending_ = false;
    lock.unlock();
    const bool drained = Drain();
    lock.lock();
    failing_ = !drained;
    // A failed drain sets the next try retryInterval later; a successful one clears failing_.
    if (failing_) retryAt_ = Clock::now() + options_.retryInterval;
    triesServed_ = ticket;
    attempted_.notify_all();
  }
  // One last round while the server answers.
  if (!failing_) {
    lock.unlock();
    Drain();
    lock.lock();
  }
}

// Opens the reading connection on first use and keeps it; an opener that returns none without an
// error becomes Unreachable.
JournalStore* SpooledJournalStore::Reader(JournalStatus& status) {
  if (!reader_) {
    status = JournalStatus::Ok();
    reader_ = opener_ ? opener_(status) : nullptr;
    if (!reader_ && status.IsOk()) {
      status = JournalStatus::Failed(JournalError::Unreachable,
                                     "The office journal " + location_ + " cannot be opened.");
    }
  }
  return reader_.get();
}

template <typename Call>
JournalStatus SpooledJournalStore::Read(Call call) {
  JournalStatus status;
  JournalStore* store = Reader(status);
  if (store == nullptr) return status;
  status = call(*store);
  // A fresh connection next time, unless the server only disliked the question.
  if (status.error == JournalError::Unreachable) reader_.reset();
  return status;
}

JournalStatus SpooledJournalStore::Query(const JournalPageQuery& query,
                                         std::vector<JournalEntry>& rows) {
  rows.clear();
  return Read([&](JournalStore& store) { return store.Query(query, rows); });
}

JournalStatus SpooledJournalStore::Count(const JournalFilter& filter, int64_t& count) {
  count = 0;
  return Read([&](JournalStore& store) { return store.Count(filter, count); });
}

JournalStatus SpooledJournalStore::Statistics(const JournalFilter& filter,
                                              JournalStatistics& statistics) {
  return Read([&](JournalStore& store) { return store.Statistics(filter, statistics); });
}

JournalStatus SpooledJournalStore::SetHandled(std::span<const int64_t> callIds,
                                              const JournalHandledMark& mark, int64_t* changed) {
  return Read([&](JournalStore& store) { return store.SetHandled(callIds, mark, changed); });
}

JournalStatus SpooledJournalStore::Delete(std::span<const int64_t> callIds, int64_t* deleted) {
  return Read([&](JournalStore& store) { return store.Delete(callIds, deleted); });
}

JournalStatus SpooledJournalStore::PruneBefore(int64_t cutoffUtcMs, int64_t* deleted) {
  return Read([&](JournalStore& store) { return store.PruneBefore(cutoffUtcMs, deleted); });
}

JournalStatus SpooledJournalStore::PruneIfDue(int64_t nowUtcMs, int retentionDays,
                                              int64_t* deleted) {
  return Read(
      [&](JournalStore& store) { return store.PruneIfDue(nowUtcMs, retentionDays, deleted); });
}

JournalStatus SpooledJournalStore::UnhandledMissed(int64_t sinceUtcMs,
                                                   std::vector<JournalMissedEntry>& missed) {
  missed.clear();
  return Read([&](JournalStore& store) { return store.UnhandledMissed(sinceUtcMs, missed); });
}

JournalStatus SpooledJournalStore::PollChanges(std::vector<JournalChange>& changes) {
  changes.clear();
  return Read([&](JournalStore& store) { return store.PollChanges(changes); });
}

// -1 while no reading connection is open, which leaves JournalWatch polling on its timer.
int SpooledJournalStore::ChangeDescriptor() const {
  return reader_ ? reader_->ChangeDescriptor() : -1;
}

}  // namespace linnet
