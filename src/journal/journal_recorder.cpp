/*
 * Follows each call the session reports, keyed by its CallKey, from first sight to its end, noting
 * its direction, first state, ring time and missed rows. When the system deletes a call or a full
 * call list sweeps it, the call becomes a JournalCall queued to the sink. Missed-calls rows are
 * mapped to the journal references that let clearing the list, or MarkHandled, mark those calls
 * handled, and RestoreMissed puts unhandled ones back from a store. JournalRecording builds the
 * writer, its sink and the recorder in that order, subscribes the recorder, and merges the
 * writer's and the spool's news for one listener.
 */
#include "journal/journal_recorder.h"

#include <algorithm>

#include "base/windows_1252.h"
#include "calls/call_record.h"
#include "journal/journal_location.h"
#include "journal/journal_time.h"
#include "link/who_is_id.h"

namespace linnet {

namespace {

// Milliseconds in a day; RestoreMissed multiplies it by the day count, so 7 days reach back
// 604800000 ms.
constexpr int64_t kDayMs = 86400000;

}  // namespace

// Decodes UTF-8 one sequence at a time. A bad lead byte, a wrong continuation byte, or a sequence
// cut off by the end yields one '?' and moves on by a single byte, so the next byte is tried as a
// fresh lead.
std::string Utf8ToWindows1252(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4; a stray continuation byte or anything else gets 0, which fails below.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // Keeps the lead's payload bits, then each continuation adds six: C3 A9 starts at 0x03 and
    // becomes (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    bool good = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) good = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (!good) {
      bytes.push_back('?');
      ++i;
      continue;
    }
    // A negative answer from Windows1252Byte becomes '?', as does any bad sequence above.
    const int byte = Windows1252Byte(code);
    bytes.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += static_cast<size_t>(length);
  }
  return bytes;
}

// Puts both 32-bit ids in one 64-bit value and XORs in a fixed constant when idFlag is set, so
// keys differing only in the flag usually hash apart.
size_t JournalRecorder::KeyHash::operator()(const CallKey& key) const noexcept {
  const uint64_t ids = (uint64_t{key.idFirst} << 32) | key.idSecond;
  return std::hash<uint64_t>{}(ids ^ (key.idFlag ? 0x9e3779b97f4a7c15ull : 0));
}

JournalRecorder::JournalRecorder(Session& session, JournalRecorderSink& sink)
    : session_(session), sink_(sink) {}

std::string JournalRecorder::AddressText(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Only the state names In and InOut are recognised; any other direction text counts as outgoing.
JournalDirection JournalRecorder::DirectionOf(const CallView& view) const {
  const StateNameTable& names = session_.Calls().StateNames();
  if (view.direction == names.In()) return JournalDirection::In;
  if (view.direction == names.InOut()) return JournalDirection::InOut;
  return JournalDirection::Out;
}

int64_t JournalRecorder::StartUtcMs(const CallRecord& record) const {
  return JournalUtcFromLocalDateTime(record.startTime);
}

// Uses the installed MarkMaker when there is one; otherwise the mark is handled, stamped now by
// the journal's clock, with no one named.
JournalHandledMark JournalRecorder::Mark() const {
  if (markMaker_) return markMaker_();
  return JournalHandledMark{true, JournalNowUtcMs(), {}};
}

// The state of the shown view: the caller's end for an outgoing view, the
// called end for the others.
static uint32_t StateOf(const CallRecord& record, JournalDirection direction) {
  return direction == JournalDirection::Out ? record.stateA : record.stateB;
}

// Takes the elapsed time at the first moment the record is seen connected as the ring time; later
// updates leave it alone. A call first seen connected at 12000 ms keeps ringMs 12000 even when it
// later shows 75000.
void JournalRecorder::NoteAnswer(FollowedCall& call, const CallRecord& record) {
  if (call.answeredSeen || !record.everConnected) return;
  call.answeredSeen = true;
  call.ringMs = record.elapsedMs;
}

// The direction follows the latest view, so a call first seen without one can still leave the
// default Out.
void JournalRecorder::NoteView(FollowedCall& call, const CallRecord& record, const CallView& view) {
  call.direction = DirectionOf(view);
  NoteAnswer(call, record);
}

// try_emplace adds a default FollowedCall only on the key's first sight; later calls return the
// same entry untouched. Without a view the new entry keeps direction Out, and firstState is read
// from the end that direction picks.
JournalRecorder::FollowedCall& JournalRecorder::Follow(const CallRecord& record,
                                                       const CallView* view) {
  auto [it, added] = calls_.try_emplace(record.key);
  FollowedCall& call = it->second;
  if (added) {
    if (view != nullptr) call.direction = DirectionOf(*view);
    call.firstState = StateOf(record, call.direction);
    // Connected before we first saw it (a call already running at start):
    // how long it rang is not known, so none of it counts as waiting.
    if (record.everConnected) call.answeredSeen = true;
  }
  return call;
}

void JournalRecorder::OnLinkStateChanged(const LinkStateChanged& event) {
  // A full call list after a logout brings back the calls still running;
  // those it does not hold ended while nobody watched, at a time not known.
  if (event.event != LinkEvent::Synchronised || !event.synchronised) return;
  // Keeps a followed call only if the call model still holds its record after the sync; otherwise
  // calls that ended unseen would stay in calls_ and never be recorded.
  std::erase_if(calls_, [this](const auto& entry) {
    return session_.Calls().FindRecord(entry.first) == nullptr;
  });
}

void JournalRecorder::OnCallShown(const CallShown& event) {
  NoteView(Follow(event.record, &event.view), event.record, event.view);
}

void JournalRecorder::OnCallChanged(const CallChanged& event) {
  FollowedCall& call = Follow(event.record, event.view);
  // Changes may come without a view; then only the answer is noted and the direction stays as it
  // was.
  if (event.view != nullptr) {
    NoteView(call, event.record, *event.view);
  } else {
    NoteAnswer(call, event.record);
  }
}

void JournalRecorder::OnMissedCallAdded(const MissedCallAdded& event) {
  // Each missed row a call makes is appended to the call's list, its wait being the record's
  // elapsed time at that moment, and goes out with the call when it ends.
  FollowedCall& call = Follow(event.record, &event.view);
  JournalMissedView missed;
  missed.direction = DirectionOf(event.view);
  missed.extension = event.view.extension;
  missed.number = event.view.number;
  missed.otherParty = event.view.otherParty;
  missed.waitMs = event.record.elapsedMs;
  call.missed.push_back(missed);

  // The reference names the missed call by system address, key, start and direction. It is kept
  // per row only when rows are kept and the event names a row, and a row seen twice keeps the
  // newer reference.
  JournalMissedRef ref;
  ref.systemAddress = AddressText(session_.Address());
  ref.idFirst = event.key.idFirst;
  ref.idSecond = event.key.idSecond;
  ref.idFlag = event.key.idFlag;
  ref.startUtcMs = StartUtcMs(event.record);
  ref.direction = missed.direction;
  if (keepsMissedRows_ && event.missedRow != nullptr) missedRows_[event.missedRow] = std::move(ref);
}

void JournalRecorder::OnCallRemoved(const CallRemoved& event) {
  if (event.reason == CallRemoval::Cleared) return;  // it may still run
  const CallRecord& record = event.record;
  // Moves the followed state out before erasing the key, since the reference from Follow dies with
  // the erase; a call never seen before gets a fresh entry here, with direction Out.
  FollowedCall call = std::move(Follow(record, nullptr));
  calls_.erase(record.key);
  // A last look at the final record catches a connection that no change event reported.
  NoteAnswer(call, record);

  JournalCall entry;
  entry.idFirst = record.key.idFirst;
  entry.idSecond = record.key.idSecond;
  entry.idFlag = record.key.idFlag;
  entry.direction = call.direction;
  entry.firstState = call.firstState;
  entry.lastState = StateOf(record, call.direction);
  entry.startUtcMs = StartUtcMs(record);
  entry.answered = record.everConnected;
  const uint32_t elapsed = record.elapsedMs;
  if (entry.answered) {
    // Clamped so talk time cannot wrap: ringMs 12000 and elapsed 75000 give talk 63000, while a
    // ringMs above elapsed gives ring equal to elapsed and talk 0.
    entry.ringMs = std::min(call.ringMs, elapsed);
    entry.talkMs = elapsed - entry.ringMs;
  } else {
    // Never answered: the whole elapsed time counts as ringing, and talkMs is not set here.
    entry.ringMs = elapsed;
  }
  // An end computed before the start is raised to the start, so the duration is never negative.
  entry.endUtcMs = std::max(JournalUtcFromLocalDateTime(event.time), entry.startUtcMs);
  // Any removal other than Swept is recorded as Deleted, since Cleared returned above.
  entry.endReason =
      event.reason == CallRemoval::Swept ? JournalEndReason::Swept : JournalEndReason::Deleted;
  entry.systemName = WhoIsID::Text(session_.Identity().name);
  entry.systemAddress = AddressText(session_.Address());
  // The row's cells as last shown: extension, number, other party.
  entry.extension = event.row.Text(1);
  entry.number = event.row.Text(2);
  entry.otherParty = event.row.Text(3);
  entry.missed = std::move(call.missed);
  sink_.Record(std::move(entry));
  // Counts calls handed to the sink, not calls already written.
  ++recorded_;
}

// Moves every remembered reference out and forgets all rows at once. One SetHandled carries them
// all with a single mark, and nothing is sent when no row was known.
void JournalRecorder::OnMissedCallsCleared(const MissedCallsCleared&) {
  std::vector<JournalMissedRef> refs;
  refs.reserve(missedRows_.size());
  for (auto& [row, ref] : missedRows_) refs.push_back(std::move(ref));
  missedRows_.clear();
  if (!refs.empty()) sink_.SetHandled(std::move(refs), Mark());
}

// The row stays known after marking, so marking it again sends the same reference again.
bool JournalRecorder::MarkHandled(Row missedRow) {
  const auto found = missedRows_.find(missedRow);
  if (found == missedRows_.end()) return false;
  sink_.SetHandled({found->second}, Mark());
  return true;
}

std::optional<JournalMissedRef> JournalRecorder::RefOfMissedRow(Row missedRow) const {
  const auto found = missedRows_.find(missedRow);
  if (found == missedRows_.end()) return std::nullopt;
  return found->second;
}

// Asks the store for unhandled missed calls since nowUtcMs minus the window, then keeps only those
// whose address text matches this system: 3 days before 1000000000 asks since 740800000. Journal
// text is UTF-8, so it is converted back to the bytes the call lists hold.
size_t JournalRecorder::RestoreMissed(JournalStore& store, uint32_t address, int days,
                                      int64_t nowUtcMs, JournalStatus& status) {
  status = JournalStatus::Ok();
  // A day count of zero or less restores nothing and leaves status Ok.
  if (days <= 0) return 0;
  std::vector<JournalMissedEntry> missed;
  status = store.UnhandledMissed(nowUtcMs - int64_t{days} * kDayMs, missed);
  if (!status.IsOk()) return 0;
  const std::string system = AddressText(address);
  CallRecordMgr& calls = session_.Calls();
  size_t restored = 0;
  for (const JournalMissedEntry& entry : missed) {
    if (entry.systemAddress != system) continue;
    const Row row = calls.AddEarlierMissed(
        JournalLocalDateTime(entry.startUtcMs), Utf8ToWindows1252(entry.extension),
        Utf8ToWindows1252(entry.number), Utf8ToWindows1252(entry.otherParty), entry.waitMs);
    if (keepsMissedRows_) missedRows_[row] = entry.Ref();
    ++restored;
  }
  return restored;
}

}  // namespace linnet

namespace linnet {

// Writing always creates a missing journal. For a server location the writer goes through a spool,
// whose path defaults from the program name, and spool state changes reach SpoolNews. The opener
// lambda holds its own copies of location and options.
JournalRecording::JournalRecording(Session& session, JournalRecordingOptions options,
                                   JournalNewsListener listener)
    : session_(session),
      location_(options.location.empty() ? JournalDefaultLocation() : options.location),
      open_(std::move(options.open)),
      listener_(std::move(listener)) {
  JournalOpenOptions writing = open_;
  writing.createIfMissing = true;
  if (JournalIsServerLocation(location_)) {
    if (writing.spoolPath.empty()) writing.spoolPath = JournalDefaultSpoolLocation(options.program);
    writing.spoolListener = [this](const JournalSpoolState& state) { SpoolNews(state); };
  }
  JournalWriterOptions writerOptions = options.writer;
  writerOptions.retentionDays = options.retentionDays;
  writer_ = std::make_unique<JournalWriter>(
      [location = location_, writing](JournalStatus& status) {
        return JournalOpenStore(location, writing, status);
      },
      writerOptions, [this](const JournalStatus& status) { WriterNews(status); });
  // The sink comes before the recorder and the recorder before subscribing, because once
  // subscribed the recorder may get events at once and needs the sink and writer in place.
  sink_ = std::make_unique<JournalWriterSink>(*writer_);
  recorder_ = std::make_unique<JournalRecorder>(session_, *sink_);
  recorder_->SetKeepsMissedRows(options.keepsMissedRows);
  session_.Subscribe(*recorder_);
}

JournalRecording::~JournalRecording() {
  // Unsubscribes first so no session event reaches the recorder while the writer closes.
  session_.Unsubscribe(*recorder_);
  writer_->Close();
  writer_.reset();
}

size_t JournalRecording::RestoreMissed(uint32_t address, int days, int64_t nowUtcMs,
                                       JournalStatus& status) {
  status = JournalStatus::Ok();
  if (days <= 0) return 0;
  // Reads go straight to the journal, with no spool and no creation, so a server location is asked
  // directly and a missing file is reported as NotFound.
  JournalOpenOptions reading = open_;
  reading.createIfMissing = false;
  reading.spoolPath.clear();
  std::unique_ptr<JournalStore> store = JournalOpenStore(location_, reading, status);
  if (store == nullptr) {
    // Nothing recorded yet is no failure.
    if (status.error == JournalError::NotFound) status = JournalStatus::Ok();
    return 0;
  }
  return recorder_->RestoreMissed(*store, address, days, nowUtcMs, status);
}

// The status line prefers the spool's text, which is empty while the server takes calls, over the
// writer's. Both callers hold mutex_, so the listener runs under that lock.
void JournalRecording::Tell(std::string message) {
  JournalRecordingNews news;
  news.message = std::move(message);
  news.statusText = spoolText_.empty() ? writerText_ : spoolText_;
  if (listener_) listener_(news);
}

void JournalRecording::WriterNews(const JournalStatus& status) {
  const std::lock_guard lock(mutex_);
  // A good status clears the writer's text and sends empty news, so the listener sees the status
  // line return to normal.
  writerText_ = status.IsOk() ? std::string() : status.message;
  Tell(status.IsOk() ? std::string() : status.message);
}

void JournalRecording::SpoolNews(const JournalSpoolState& state) {
  const std::lock_guard lock(mutex_);
  spoolText_ = JournalSpoolStatusText(state);
  std::string message;
  // A server failure brings a message only when the error kind changes to it; repeats of the same
  // error only refresh the status line, so Unreachable reported twice gives one message.
  if (state.server.error != serverError_ && !state.server.IsOk()) message = state.server.message;
  serverError_ = state.server.error;
  Tell(std::move(message));
}

}  // namespace linnet
