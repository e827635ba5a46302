#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calls/call_key.h"
#include "calls/row_list.h"
#include "journal/journal_open.h"
#include "journal/journal_store.h"
#include "journal/journal_types.h"
#include "journal/journal_writer.h"
#include "session/session.h"

// Turns what a session reports into the call journal's rows: one call when it
// ends (deleted by the system, or swept by a full call list), with the missed
// rows it made. A logout's or a reload's clearing ends nothing: the call may
// still run, and the next call list brings it back with what was noted about
// it so far. Calls still running when the program ends are not recorded: their
// end is not known, and the next program on the journal records them when
// they end.
//
// It also keeps, for every row of the missed-calls list it knows (made live or
// put back from the journal at start), which missed call the row is, so that
// clearing the list and calling a missed caller back mark the journal's rows
// handled.
//
// The recorder only queues; the sink (a JournalWriter) writes off the
// caller's thread.
namespace linnet {

class JournalRecorderSink {
 public:
  virtual ~JournalRecorderSink() = default;
  virtual void Record(JournalCall call) = 0;
  virtual void SetHandled(std::vector<JournalMissedRef> refs, JournalHandledMark mark) = 0;
};

// The program's sink: its journal writer.
class JournalWriterSink : public JournalRecorderSink {
 public:
  explicit JournalWriterSink(JournalWriter& writer) : writer_(writer) {}
  void Record(JournalCall call) override { writer_.Record(std::move(call)); }
  void SetHandled(std::vector<JournalMissedRef> refs, JournalHandledMark mark) override {
    writer_.SetHandled(std::move(refs), std::move(mark));
  }

 private:
  JournalWriter& writer_;
};

class JournalRecorder : public SessionObserver {
 public:
  // The mark the user's actions give (who and when); default: handled, now,
  // nobody named.
  using MarkMaker = std::function<JournalHandledMark()>;

  JournalRecorder(Session& session, JournalRecorderSink& sink);

  void SetMarkMaker(MarkMaker maker) { markMaker_ = std::move(maker); }
  // Whether to remember which missed call each missed-calls row is (for
  // Clear and Call); a program without those commands saves the memory.
  void SetKeepsMissedRows(bool keep) { keepsMissedRows_ = keep; }

  // SessionObserver
  void OnLinkStateChanged(const LinkStateChanged& event) override;
  void OnCallShown(const CallShown& event) override;
  void OnCallChanged(const CallChanged& event) override;
  void OnCallRemoved(const CallRemoved& event) override;
  void OnMissedCallAdded(const MissedCallAdded& event) override;
  void OnMissedCallsCleared(const MissedCallsCleared& event) override;

  // Puts the journal's unhandled missed calls of system `address` that
  // started in the last `days` days (counted back from `nowUtcMs`) into the
  // missed-calls list, oldest first, through the call model's own row
  // writing. Returns how many; `status` tells a journal that could not be
  // read (then nothing is added). `days` 0 restores nothing.
  size_t RestoreMissed(JournalStore& store, uint32_t address, int days, int64_t nowUtcMs,
                       JournalStatus& status);
  // Marks the missed call of a missed-calls row handled (the Call command).
  // False when the row is not one the recorder knows.
  bool MarkHandled(Row missedRow);
  // The missed call a missed-calls row stands for.
  std::optional<JournalMissedRef> RefOfMissedRow(Row missedRow) const;

  // Calls recorded so far (queued to the sink).
  size_t Recorded() const { return recorded_; }
  // Calls being followed (shown, not ended yet, or cleared and not back yet).
  size_t Followed() const { return calls_.size(); }

  // "192.168.42.1".
  static std::string AddressText(uint32_t address);

 private:
  struct FollowedCall {
    JournalDirection direction = JournalDirection::Out;
    uint32_t firstState = 0;
    bool answeredSeen = false;
    uint32_t ringMs = 0;  // the elapsed time when it was first seen connected
    std::vector<JournalMissedView> missed;
  };
  struct KeyHash {
    size_t operator()(const CallKey& key) const noexcept;
  };

  FollowedCall& Follow(const CallRecord& record, const CallView* view);
  void NoteView(FollowedCall& call, const CallRecord& record, const CallView& view);
  static void NoteAnswer(FollowedCall& call, const CallRecord& record);
  JournalDirection DirectionOf(const CallView& view) const;
  int64_t StartUtcMs(const CallRecord& record) const;
  JournalHandledMark Mark() const;

  Session& session_;
  JournalRecorderSink& sink_;
  MarkMaker markMaker_;
  std::unordered_map<CallKey, FollowedCall, KeyHash> calls_;
  std::unordered_map<Row, JournalMissedRef> missedRows_;
  size_t recorded_ = 0;
  bool keepsMissedRows_ = true;
};

// Windows-1252 bytes for UTF-8 text, "?" for what the code page lacks (the
// journal gives back UTF-8; the lists hold the system's bytes).
std::string Utf8ToWindows1252(std::string_view text);

}  // namespace linnet

namespace linnet {

// What a recording program tells its user about the journal, from any of
// the journal's threads.
struct JournalRecordingNews {
  // One sentence for a new failure (shown once: a box, a line on stderr);
  // empty when this news brings none.
  std::string message;
  // The journal's status line now ("Journal: office server unreachable — 3
  // calls waiting", or why the journal cannot be written); empty while all
  // is well.
  std::string statusText;
};
using JournalNewsListener = std::function<void(const JournalRecordingNews& news)>;

struct JournalRecordingOptions {
  std::string location;  // a file or a server; empty: JournalDefaultLocation()
  std::string program;   // names the spool when the journal is on a server
  int retentionDays = 365;
  bool keepsMissedRows = true;  // see JournalRecorder::SetKeepsMissedRows
  JournalWriterOptions writer;  // its retention is the one above
  JournalOpenOptions open;      // the spool's place, a server's timeouts (tests)
};

// A program's recording: the writer over the journal it is pointed at (a
// server through the program's own spool, so no call is lost while the
// server is away), the recorder subscribed to the session, and the news of
// both put together for the user.
class JournalRecording {
 public:
  JournalRecording(Session& session, JournalRecordingOptions options, JournalNewsListener listener);
  ~JournalRecording();  // unsubscribes, writes what is left (see JournalWriter::Close)
  JournalRecording(const JournalRecording&) = delete;
  JournalRecording& operator=(const JournalRecording&) = delete;

  JournalRecorder& Recorder() { return *recorder_; }
  JournalWriter& Writer() { return *writer_; }
  const std::string& Location() const { return location_; }

  // Restores the unhandled missed calls of the last `days` days before
  // `nowUtcMs` of system `address`, read from the journal (the shared one
  // when on a server). A journal not made yet is no failure.
  size_t RestoreMissed(uint32_t address, int days, int64_t nowUtcMs, JournalStatus& status);

 private:
  void WriterNews(const JournalStatus& status);
  void SpoolNews(const JournalSpoolState& state);
  void Tell(std::string message);

  Session& session_;
  std::string location_;
  JournalOpenOptions open_;
  JournalNewsListener listener_;
  std::mutex mutex_;
  std::string writerText_;  // why the writer cannot write; empty when it can
  std::string spoolText_;   // the spool's line while the server does not take calls
  JournalError serverError_ = JournalError::None;
  std::unique_ptr<JournalWriter> writer_;
  std::unique_ptr<JournalWriterSink> sink_;
  std::unique_ptr<JournalRecorder> recorder_;
};

}  // namespace linnet
