/*
 * Routes each CALL line to its record, creating the record on first sight unless the live limit is
 * reached, and destroys it once a line marks it deleted. Records render back through ShowRow: the
 * first view fills the active row, later ones replace its cells, and an unconnected flagged call
 * that is deleted gets missed rows instead. With an observer set, each rendering is bracketed by
 * reading the row before and after, so that one event reports the difference. BeginFullList marks
 * every record stale, rendering clears the mark, and EndFullList destroys what is still marked.
 * TickSecond ages every record and rewrites the Length cells.
 */
#include "calls/call_record_mgr.h"

#include <cstring>
#include <string>
#include <utility>

#include "calls/call_line_reader.h"
#include "calls/call_time_text.h"

namespace linnet {

namespace {

// The caption holds column 0, so cells start at column 1; a row ShowRow has filled holds
// kActiveCells of them.
constexpr int kLengthCell = CellOfColumn(kLengthColumn);
constexpr int kActiveCells = kActiveColumnCount - 1;

}  // namespace

CallRecordMgr::CallRecordMgr(RowList& activeList, RowList& missedList, CallContext context)
    : activeList_(activeList), missedList_(missedList), context_(std::move(context)) {
  stateNames_.Load();
}

CallRecordMgr::~CallRecordMgr() { ClearAll(); }

int CallRecordMgr::SystemFamily() const {
  // Without a callback the family is 0, RAS calls stay hidden and Now is 0.0.
  return context_.systemFamily ? context_.systemFamily() : 0;
}

bool CallRecordMgr::ShowRasCalls() const {
  return context_.showRasCalls ? context_.showRasCalls() : false;
}

double CallRecordMgr::Now() const { return context_.now ? context_.now() : 0.0; }

const CallRecord* CallRecordMgr::RecordOfRow(Row row) const {
  return static_cast<const CallRecord*>(activeList_.ItemData(row));
}

size_t CallRecordMgr::KeyHash::operator()(const CallKey& key) const noexcept {
  // Packs both ids into 64 bits and XORs in a fixed constant for flagged keys, so keys that differ
  // only in the flag hash apart.
  const uint64_t ids = (uint64_t{key.idFirst} << 32) | key.idSecond;
  return std::hash<uint64_t>{}(ids ^ (key.idFlag ? 0x9e3779b97f4a7c15ull : 0));
}

CallRecord* CallRecordMgr::FindRecord(const CallKey& key) const {
  const auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : found->second;
}

void CallRecordMgr::HandleCallLine(const char* line, size_t available) {
  CallLineReader reader(line, available);
  CallKey key = CallRecord::ParseKey(reader);
  CallRecord* record = FindRecord(key);
  if (record == nullptr) {
    // A line for a call already kept is still taken at the limit; only new calls are refused, and
    // a refused line is never parsed.
    if (records_.size() >= liveCallLimit_) {
      ++refusedCalls_;
      if (refusalHook_) refusalHook_(key);
      return;
    }
    // The start time is when the first line arrived; ShowRow later moves it back by the reported
    // elapsed time.
    records_.push_back(std::make_unique<CallRecord>(key, Now()));
    record = records_.back().get();
    byKey_.emplace(key, record);
  }
  record->Parse(reader);
  if (observer_ == nullptr) {
    record->Render(*this);
  } else {
    RenderObserved(*record);
  }
  if (record->deleted) {
    // Reported before the erase, while the record and its row still exist for the event to read.
    ReportRemoval(*record, CallRemoval::Deleted);
    byKey_.erase(key);
    // A linear search by pointer, because the key map gives no position in the vector.
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->get() == record) {
        records_.erase(it);  // destroys the record and its row
        break;
      }
    }
  }
}

// One line may write the row once per view; observers hear of it once, with
// the row as the line left it.
void CallRecordMgr::RenderObserved(CallRecord& record) {
  const Row before = record.GetRow();
  // A row without cells has never been filled, so this line counts as the call first being shown.
  const bool shown = before != nullptr && activeList_.CellCount(before) > 0;
  if (shown) before_.Read(activeList_, before);
  written_ = nullptr;
  record.Render(*this);
  // No view reached the active row, either because nothing was shown or because the record is
  // deleted, so there is no event.
  if (written_ == nullptr) return;
  row_.Read(activeList_, record.GetRow());
  if (!shown) {
    observer_->OnCallShown(CallShown{record, record.key, *written_, row_, Now()});
    return;
  }
  // One bit for each differing text, plus kImageBit. A line that changes only the status and
  // Length texts sets just those two bits.
  unsigned changed = before_.image != row_.image ? kImageBit : 0;
  for (size_t i = 0; i < row_.texts.size(); ++i) {
    if (before_.Text(i) != row_.texts[i]) changed |= 1u << i;
  }
  observer_->OnCallChanged(
      CallChanged{record, record.key, written_, row_, changed, CallChangeSource::Line, Now()});
}

void CallRecordMgr::ReportRemoval(CallRecord& record, CallRemoval reason) {
  // A record that never got a row leaves without an event.
  if (observer_ == nullptr || record.GetRow() == nullptr) return;
  row_.Read(activeList_, record.GetRow());
  observer_->OnCallRemoved(CallRemoved{record, record.key, row_, reason, Now()});
}

void CallRecordMgr::ClearAll() {
  // From the front, one by one, each taking its row along.
  for (auto& record : records_) {
    ReportRemoval(*record, CallRemoval::Cleared);
    record.reset();
  }
  records_.clear();
  byKey_.clear();
}

void CallRecordMgr::BeginFullList() {
  // Each record rendered before EndFullList clears its mark in ComputeViews; records created in
  // between start unmarked.
  for (auto& record : records_) record->stale = true;
}

void CallRecordMgr::EndFullList() {
  ++fullListsEnded_;
  // In list order, each reported and destroyed (taking its row) before the
  // next; the emptied slots go in one pass, so a big sweep stays linear.
  bool swept = false;
  for (auto& record : records_) {
    if (!record->stale) continue;
    ReportRemoval(*record, CallRemoval::Swept);
    byKey_.erase(record->key);
    record.reset();
    swept = true;
  }
  if (swept) std::erase(records_, nullptr);
}

void CallRecordMgr::TickSecond() {
  for (auto& record : records_) {
    // Every record ages, shown or not, so a row created later starts from the full elapsed time.
    record->elapsedMs += 1000;
    Row row = record->GetRow();
    // Only a row ShowRow has filled has a Length cell to replace.
    if (row != nullptr && activeList_.CellCount(row) >= kActiveCells) {
      activeList_.ReplaceCell(row, kLengthCell, LengthText(record->elapsedMs));
      if (observer_ != nullptr) {
        row_.Read(activeList_, row);
        // The event carries no view and flags only the Length cell.
        observer_->OnCallChanged(CallChanged{*record, record->key, nullptr, row_,
                                             CellBit(kLengthCell), CallChangeSource::Tick, Now()});
      }
    }
  }
}

void CallRecordMgr::ShowRow(CallRecord& record, const CallView& view) {
  if (record.deleted) {
    // Only an incoming call that was never answered is missed; its active
    // row stays as it is until the record goes.
    if (!record.everConnected && record.key.idFlag) AddMissed(record, view);
    return;
  }
  Row row = record.GetRow();
  if (row == nullptr) {
    // From here the record owns the row, and its destructor removes it.
    row = activeList_.AppendRow();
    record.AttachRow(activeList_, row);
  }
  if (activeList_.CellCount(row) == 0) {
    activeList_.SetItemData(row, &record);
    // The row shows when the call began, not when we first heard of it.
    record.startTime -= static_cast<double>(record.elapsedMs) / 86400000.0;
    activeList_.SetCaption(row, record.TimeText());
    // Cells go in column order after the caption; the else branch addresses the same columns by
    // index.
    activeList_.AppendCell(row, view.extension);
    activeList_.AppendCell(row, view.number);
    activeList_.AppendCell(row, view.otherParty);
    activeList_.AppendCell(row, view.direction);
    activeList_.AppendCell(row, view.status);
    activeList_.AppendCell(row, LengthText(record.elapsedMs));
    activeList_.ScrollIntoView(row);
  } else {
    activeList_.ReplaceCell(row, CellOfColumn(kExtensionColumn), view.extension);
    activeList_.ReplaceCell(row, CellOfColumn(kNumberColumn), view.number);
    activeList_.ReplaceCell(row, CellOfColumn(kOtherPartyColumn), view.otherParty);
    activeList_.ReplaceCell(row, CellOfColumn(kDirectionColumn), view.direction);
    activeList_.ReplaceCell(row, CellOfColumn(kStatusColumn), view.status);
    activeList_.ReplaceCell(row, kLengthCell, LengthText(record.elapsedMs));
  }
  activeList_.SetImageIndex(row, view.image);
  // Points into the manager's scratch views; RenderObserved reads it before the next rendering
  // reuses them.
  written_ = &view;
}

void CallRecordMgr::AddMissed(CallRecord& record, const CallView& view) {
  // Uses the start time as moved back when an active row was first filled, and the elapsed time as
  // the wait.
  const Row row = AppendMissedRow(record.startTime, view.extension, view.number, view.otherParty,
                                  record.elapsedMs);
  if (observer_ != nullptr) {
    row_.Read(missedList_, row);
    observer_->OnMissedCallAdded(MissedCallAdded{record, record.key, view, row_, Now(), row});
  }
}

Row CallRecordMgr::AddEarlierMissed(double startTime, const std::string& extension,
                                    const std::string& number, const std::string& otherParty,
                                    uint32_t waitMs) {
  return AppendMissedRow(startTime, extension, number, otherParty, waitMs);
}

Row CallRecordMgr::AppendMissedRow(double startTime, const std::string& extension,
                                   const std::string& number, const std::string& otherParty,
                                   uint32_t waitMs) {
  Row row = missedList_.AppendRow();
  missedList_.SetCaption(row, linnet::DateTimeText(startTime));
  missedList_.AppendCell(row, extension);
  missedList_.AppendCell(row, number);
  missedList_.AppendCell(row, otherParty);
  missedList_.AppendCell(row, LengthText(waitMs));
  missedList_.ScrollIntoView(row);
  return row;
}

void CallRecordMgr::ListView1ColumnClick(int column) {
  if (column < 0 || column >= kActiveColumns) return;
  // Directions start false, so the first click on a column sorts ascending and each later click
  // flips it.
  sortDirection1_[column] = !sortDirection1_[column];
  SortList(activeList_, column, sortDirection1_[column]);
}

void CallRecordMgr::ListView2ColumnClick(int column) {
  if (column < 0 || column >= kMissedColumns) return;
  sortDirection2_[column] = !sortDirection2_[column];
  SortList(missedList_, column, sortDirection2_[column]);
}

void CallRecordMgr::SortList(RowList& list, int column, bool ascending) {
  auto text = [&list, column](Row row) {
    // Column 0 is the caption; column n reads cell n - 1.
    return column == 0 ? list.Caption(row) : list.Cell(row, column - 1);
  };
  // Texts, not numbers or times: the user's collation, case-sensitive.
  list.Sort([&](Row a, Row b) {
    std::string first = text(a);
    std::string second = text(b);
    // Descending swaps the arguments rather than negating the result, so equal texts compare false
    // both ways and the ordering stays strict.
    return ascending ? std::strcoll(first.c_str(), second.c_str()) < 0
                     : std::strcoll(second.c_str(), first.c_str()) < 0;
  });
}

}  // namespace linnet
