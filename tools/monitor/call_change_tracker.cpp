#include "monitor/call_change_tracker.h"

#include <algorithm>

#include "calls/call_line_reader.h"
#include "calls/call_record.h"

namespace linnet::monitor {

CallChangeTracker::CallChangeTracker(InMemoryRowList& active, InMemoryRowList& missed,
                                     CallRecordMgr& manager)
    : active_(active), missed_(missed), manager_(manager) {
  active_.SetObserver(
      [this](InMemoryRowList::Change change, Row row) { OnActiveChange(change, row); });
  missed_.SetObserver(
      [this](InMemoryRowList::Change change, Row row) { OnMissedChange(change, row); });
}

CallChangeTracker::~CallChangeTracker() {
  // The lists outlive us, and the manager clears them when it goes.
  active_.SetObserver({});
  missed_.SetObserver({});
}

void CallChangeTracker::HandleCallLine(const char* line, size_t available) {
  CallLineReader reader(line, available);
  lineKey_ = CallRecord::ParseKey(reader);
  inLine_ = true;
  reason_ = RemovalReason::Deleted;
  manager_.HandleCallLine(line, available);
  Flush();
  inLine_ = false;
  reason_ = RemovalReason::Cleared;
}

void CallChangeTracker::ClearAll() {
  reason_ = RemovalReason::Cleared;
  manager_.ClearAll();
  Flush();
}

void CallChangeTracker::BeginFullList() {
  manager_.BeginFullList();
  Flush();
}

void CallChangeTracker::EndFullList() {
  reason_ = RemovalReason::Swept;
  manager_.EndFullList();
  ++fullListsEnded_;
  Flush();
  reason_ = RemovalReason::Cleared;
}

void CallChangeTracker::TickSecond() {
  manager_.TickSecond();
  if (reportTicks_) {
    Flush();
  } else {
    // Everything else was reported when it happened; what is dirty now is
    // only the Length cells.
    for (Row row : dirtyOrder_) {
      auto it = rows_.find(row);
      if (it != rows_.end() && it->second.announced) it->second.dirty = false;
    }
    dirtyOrder_.erase(std::remove_if(dirtyOrder_.begin(), dirtyOrder_.end(),
                                     [this](Row row) {
                                       auto it = rows_.find(row);
                                       return it == rows_.end() || !it->second.dirty;
                                     }),
                      dirtyOrder_.end());
    Flush();
  }
  if (observer_) observer_->OnTick();
}

void CallChangeTracker::OnActiveChange(InMemoryRowList::Change change, Row row) {
  if (change == InMemoryRowList::Change::Removed) {
    auto it = rows_.find(row);
    if (it == rows_.end()) return;
    // Missed rows made by this very line come first: the call was missed,
    // then it left the active list.
    Flush();
    Tracked& tracked = it->second;
    if (tracked.dirty) Report(row, tracked);
    if (tracked.announced && observer_) {
      observer_->OnActiveRow(RowChange::Removed, Snapshot(active_, row), reason_);
    }
    rows_.erase(it);
    return;
  }
  Tracked& tracked = rows_[row];
  if (!tracked.hasKey) {
    if (void* data = active_.ItemData(row)) {
      tracked.key = static_cast<const CallRecord*>(data)->key;
      tracked.hasKey = true;
    }
  }
  if (!tracked.dirty) {
    tracked.dirty = true;
    dirtyOrder_.push_back(row);
  }
}

void CallChangeTracker::OnMissedChange(InMemoryRowList::Change change, Row row) {
  if (change == InMemoryRowList::Change::Added) {
    newMissed_.push_back(row);
  } else if (change == InMemoryRowList::Change::Removed) {
    newMissed_.erase(std::remove(newMissed_.begin(), newMissed_.end(), row), newMissed_.end());
  }
}

void CallChangeTracker::Report(Row row, Tracked& tracked) {
  const RowChange change = tracked.announced ? RowChange::Changed : RowChange::Added;
  tracked.announced = true;
  tracked.dirty = false;
  if (observer_) observer_->OnActiveRow(change, Snapshot(active_, row), reason_);
}

void CallChangeTracker::Flush() {
  // Reporting may not add rows, but take the list first all the same.
  std::vector<Row> pending;
  pending.swap(dirtyOrder_);
  for (Row row : pending) {
    auto it = rows_.find(row);
    if (it != rows_.end() && it->second.dirty) Report(row, it->second);
  }
  std::vector<Row> missed;
  missed.swap(newMissed_);
  for (Row row : missed) {
    if (!observer_) continue;
    RowSnapshot snapshot = Snapshot(missed_, row);
    if (inLine_) {
      snapshot.key = lineKey_;
      snapshot.hasKey = true;
    }
    observer_->OnMissedRow(snapshot);
  }
}

// The key comes from what was noted when the row got its record: a row that
// is going may belong to a record that is itself being destroyed.
RowSnapshot CallChangeTracker::Snapshot(const RowList& list, Row row) const {
  RowSnapshot snapshot;
  snapshot.texts.push_back(list.Caption(row));
  const int cells = list.CellCount(row);
  for (int i = 0; i < cells; ++i) snapshot.texts.push_back(list.Cell(row, i));
  snapshot.image = list.ImageIndex(row);
  if (&list == &active_) {
    auto it = rows_.find(row);
    if (it != rows_.end()) {
      snapshot.key = it->second.key;
      snapshot.hasKey = it->second.hasKey;
    }
  }
  return snapshot;
}

}  // namespace linnet::monitor
