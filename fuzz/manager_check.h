#pragma once

#include <set>
#include <string>

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "fuzz_input.h"
#include "session/session_events.h"

// Consistency of the call model after any input: every active row belongs to
// exactly one live record that names it as its row, rows have their six
// cells, keys are unique, and the missed rows have their four cells. And of
// its events: every shown call is removed once, each event's texts are what
// its row holds, and the calls shown are exactly the rows.
namespace linnet::fuzz {

class EventCheck : public SessionObserver {
 public:
  EventCheck(const InMemoryRowList& active, const InMemoryRowList& missed)
      : active_(active), missed_(missed) {}

  void OnCallShown(const CallShown& event) override {
    Require(shown_.insert(event.key.Text()).second, "a call shown twice");
    RequireRow(event.record, event.row);
  }
  void OnCallChanged(const CallChanged& event) override {
    Require(shown_.count(event.key.Text()) == 1, "a change of a call never shown");
    Require(event.changed < (1u << 8), "changed bits beyond the row");
    RequireRow(event.record, event.row);
  }
  void OnCallRemoved(const CallRemoved& event) override {
    Require(shown_.erase(event.key.Text()) == 1, "a removal of a call never shown");
    RequireRow(event.record, event.row);
  }
  void OnMissedCallAdded(const MissedCallAdded& event) override {
    Require(event.record.deleted && event.key.idFlag, "a missed call that did not end");
    Require(missed_.RowCount() > 0 &&
                missed_.Texts(missed_.RowAt(missed_.RowCount() - 1)) == event.row.texts,
            "a missed call whose texts are not the new row's");
  }

  size_t Shown() const { return shown_.size(); }

 private:
  void RequireRow(const CallRecord& record, const RowTexts& row) const {
    Require(record.GetRow() != nullptr, "an event of a call without a row");
    Require(active_.Texts(record.GetRow()) == row.texts, "event texts that are not the row's");
    Require(active_.ImageIndex(record.GetRow()) == row.image, "an event image not the row's");
  }

  const InMemoryRowList& active_;
  const InMemoryRowList& missed_;
  std::set<std::string> shown_;
};

inline void CheckManager(const CallRecordMgr& mgr, const InMemoryRowList& active,
                         const InMemoryRowList& missed, const EventCheck* events = nullptr) {
  int rowsOwned = 0;
  for (size_t i = 0; i < mgr.RecordCount(); ++i) {
    const CallRecord& record = mgr.RecordAt(i);
    Require(mgr.FindRecord(record.key) == &record, "two records with one key");
    Require(!record.deleted, "a deleted record stayed in the list");
    if (record.GetRow() != nullptr) ++rowsOwned;
  }
  Require(rowsOwned == active.RowCount(), "active rows and records disagree");
  for (int i = 0; i < active.RowCount(); ++i) {
    Row row = active.RowAt(i);
    const CallRecord* record = mgr.RecordOfRow(row);
    Require(record != nullptr, "an active row without its record");
    Require(record->GetRow() == row, "a record that does not own its row");
    Require(active.CellCount(row) == 6, "an active row without six cells");
  }
  for (int i = 0; i < missed.RowCount(); ++i) {
    Require(missed.CellCount(missed.RowAt(i)) == 4, "a missed row without four cells");
  }
  if (events != nullptr) {
    Require(events->Shown() == static_cast<size_t>(active.RowCount()),
            "the calls shown are not the active rows");
  }
}

}  // namespace linnet::fuzz
