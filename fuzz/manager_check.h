#pragma once

#include "calls/call_record_mgr.h"
#include "calls/in_memory_row_list.h"
#include "fuzz_input.h"

// Consistency of the call model after any input: every active row belongs to
// exactly one live record that names it as its row, rows have their six
// cells, keys are unique, and the missed rows have their four cells.
namespace linnet::fuzz {

inline void CheckManager(const CallRecordMgr& mgr, const InMemoryRowList& active,
                         const InMemoryRowList& missed) {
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
    const auto* record = static_cast<const CallRecord*>(active.ItemData(row));
    Require(record != nullptr, "an active row without its record");
    Require(record->GetRow() == row, "a record that does not own its row");
    Require(active.CellCount(row) == 6, "an active row without six cells");
  }
  for (int i = 0; i < missed.RowCount(); ++i) {
    Require(missed.CellCount(missed.RowAt(i)) == 4, "a missed row without four cells");
  }
}

}  // namespace linnet::fuzz
