#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/list_columns.h"
#include "calls/call_context.h"
#include "calls/call_events.h"
#include "calls/call_key.h"
#include "calls/call_record.h"
#include "calls/call_view.h"
#include "calls/row_list.h"
#include "calls/state_name_table.h"
#include "link/call_line_sink.h"

// Keeps the calls the telephone system currently reports: owns every
// CallRecord, routes CALL lines to them, writes the active-calls list (rows
// owned by records) and the missed-calls list (rows owned by nobody), ages the
// calls each second and sorts both lists on a header click; tells an observer
// what happened to the calls. One per session. Both lists must outlive it.
namespace linnet {

class CallRecordMgr : public CallLineSink {
 public:
  static constexpr int kActiveColumns = kActiveColumnCount;
  static constexpr int kMissedColumns = kMissedColumnCount;
  // The most call records kept at once. A small office's system carries a
  // few hundred calls; the bound stops a broken or hostile sender that names
  // ever new calls from taking memory without end (a call costs about 4 KB
  // here, and a row more in the window).
  static constexpr size_t kMaxLiveCalls = 20000;
  // Told of each CALL line refused because the live records reached the limit
  // and the line names a call not among them.
  using RefusalHook = std::function<void(const CallKey& key)>;

  // Loads the state names from the string table.
  CallRecordMgr(RowList& activeList, RowList& missedList, CallContext context);
  ~CallRecordMgr() override;  // destroys every record with its row
  CallRecordMgr(const CallRecordMgr&) = delete;
  CallRecordMgr& operator=(const CallRecordMgr&) = delete;

  // CallLineSink
  void HandleCallLine(const char* line, size_t available) override;
  void ClearAll() override;
  void BeginFullList() override;
  void EndFullList() override;

  // Adds one second to every call and rewrites the Length cells.
  void TickSecond();

  // The one observer of the call events (the session fans them out); null
  // for none. Events cost nothing while there is none.
  void SetObserver(CallObserver* observer) { observer_ = observer; }

  // Writes a view into the record's active row (creating it), or records a
  // missed call when the record is being deleted.
  void ShowRow(CallRecord& record, const CallView& view);
  // Appends a missed-calls row for this view.
  void AddMissed(CallRecord& record, const CallView& view);
  // Appends a missed-calls row for a call missed before this run (kept in
  // the call journal): the same texts and columns as a live one. Texts are
  // system bytes; `startTime` is the lists' local date-time. No event.
  Row AddEarlierMissed(double startTime, const std::string& extension, const std::string& number,
                       const std::string& otherParty, uint32_t waitMs);

  // A click on a column header: toggles that column's direction and sorts.
  void ListView1ColumnClick(int column);
  void ListView2ColumnClick(int column);

  // The limit on live records (kMaxLiveCalls unless a test sets another).
  // At the limit, a line naming a new call is refused, counted and handed to
  // the hook: no record, no row, no missed call.
  void SetLiveCallLimit(size_t limit) { liveCallLimit_ = limit; }
  size_t LiveCallLimit() const { return liveCallLimit_; }
  void SetRefusalHook(RefusalHook hook) { refusalHook_ = std::move(hook); }
  uint64_t RefusedCalls() const { return refusedCalls_; }

  // Accessors for the commands, tools and tests.
  size_t RecordCount() const { return records_.size(); }
  // How many full lists have ended (EndFullList) so far.
  size_t FullListsEnded() const { return fullListsEnded_; }
  CallRecord& RecordAt(size_t index) const { return *records_[index]; }  // list order
  CallRecord* FindRecord(const CallKey& key) const;                      // nullptr when none
  // The record an active-calls row belongs to (its item data); nullptr for none.
  const CallRecord* RecordOfRow(Row row) const;
  const StateNameTable& StateNames() const { return stateNames_; }
  bool SortDirection1(int column) const { return sortDirection1_.at(column); }
  bool SortDirection2(int column) const { return sortDirection2_.at(column); }
  RowList& ActiveList() const { return activeList_; }
  RowList& MissedList() const { return missedList_; }

  int SystemFamily() const;
  bool ShowRasCalls() const;
  double Now() const;

 private:
  friend class CallRecord;  // Render writes into scratch_

  void SortList(RowList& list, int column, bool ascending);
  Row AppendMissedRow(double startTime, const std::string& extension, const std::string& number,
                      const std::string& otherParty, uint32_t waitMs);
  void RenderObserved(CallRecord& record);
  void ReportRemoval(CallRecord& record, CallRemoval reason);

  struct KeyHash {
    size_t operator()(const CallKey& key) const noexcept;
  };

  RowList& activeList_;
  RowList& missedList_;
  CallContext context_;
  StateNameTable stateNames_;
  std::vector<std::unique_ptr<CallRecord>> records_;  // list order: sweeps and RecordAt follow it
  // Every record by its key, kept in step with records_: a busy system's
  // lines would otherwise each search thousands of records.
  std::unordered_map<CallKey, CallRecord*, KeyHash> byKey_;
  std::array<bool, kActiveColumns> sortDirection1_{};
  std::array<bool, kMissedColumns> sortDirection2_{};
  CallViewSet scratch_;  // reused by every rendering so steady updates allocate nothing
  size_t liveCallLimit_ = kMaxLiveCalls;
  uint64_t refusedCalls_ = 0;
  RefusalHook refusalHook_;
  const CallView* written_ = nullptr;  // the view ShowRow last wrote into an active row
  CallObserver* observer_ = nullptr;
  size_t fullListsEnded_ = 0;
  RowTexts before_;  // the row before a line, to tell what changed
  RowTexts row_;     // the row an event carries
};

}  // namespace linnet
