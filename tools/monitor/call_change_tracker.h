#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "calls/call_key.h"
#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "link/call_line_sink.h"
#include "monitor/monitor_observer.h"

// Stands between the link and the call record manager: forwards the four
// operations and, after each, reports the rows that changed as whole rows,
// once per row. One CALL line writes a row cell by cell; an observer wants
// one "changed" for it, with every cell. Owned by the session, next to the
// manager and the two lists, which must outlive it.
namespace linnet::monitor {

class CallChangeTracker : public CallLineSink {
 public:
  CallChangeTracker(InMemoryRowList& active, InMemoryRowList& missed, CallRecordMgr& manager);
  ~CallChangeTracker() override;
  CallChangeTracker(const CallChangeTracker&) = delete;
  CallChangeTracker& operator=(const CallChangeTracker&) = delete;

  void SetObserver(MonitorObserver* observer) { observer_ = observer; }
  // Whether the Length cells the ticks rewrite count as changes (off: only
  // OnTick is reported for them).
  void SetReportTicks(bool report) { reportTicks_ = report; }

  // CallLineSink: forwarded to the manager, then the changes are reported.
  void HandleCallLine(const char* line, size_t available) override;
  void ClearAll() override;
  void BeginFullList() override;
  void EndFullList() override;

  // The manager's TickSecond, reported.
  void TickSecond();

  // Call lists that ended (EndFullList) so far.
  size_t FullListsEnded() const { return fullListsEnded_; }

 private:
  struct Tracked {
    CallKey key;
    bool hasKey = false;
    bool announced = false;  // an Added went out
    bool dirty = false;
  };

  void OnActiveChange(InMemoryRowList::Change change, Row row);
  void OnMissedChange(InMemoryRowList::Change change, Row row);
  void Report(Row row, Tracked& tracked);
  void Flush();
  RowSnapshot Snapshot(const RowList& list, Row row) const;

  InMemoryRowList& active_;
  InMemoryRowList& missed_;
  CallRecordMgr& manager_;
  MonitorObserver* observer_ = nullptr;
  bool reportTicks_ = false;

  std::unordered_map<Row, Tracked> rows_;
  std::vector<Row> dirtyOrder_;  // rows waiting to be reported, first change first
  std::vector<Row> newMissed_;
  RemovalReason reason_ = RemovalReason::Cleared;
  CallKey lineKey_;  // the key of the CALL line being handled
  bool inLine_ = false;
  size_t fullListsEnded_ = 0;
};

}  // namespace linnet::monitor
