/*
 * Keeps the rows of a RowList in memory, each as a heap Entry whose address serves as the Row
 * handle callers hold. Every mutating call edits the entry and then reports the change to the
 * observer, if one is set. A removal is reported before the entry is freed. The selected and
 * last-scrolled rows are plain handles, which DestroyRow and Clear reset so they are not left
 * pointing at a removed entry.
 */
#include "calls/in_memory_row_list.h"

#include <algorithm>

namespace linnet {

struct InMemoryRowList::Entry {
  std::string caption;
  std::vector<std::string> cells;
  void* data = nullptr;
  int image = -1;  // none until set
};

namespace {

// A Row is the Entry's address. The vector holds unique_ptrs, so a handle stays valid when the
// vector grows, erases other rows or is sorted.
Row HandleOf(void* entry) { return reinterpret_cast<Row>(entry); }

}  // namespace

InMemoryRowList::InMemoryRowList() = default;
InMemoryRowList::~InMemoryRowList() = default;

// Casts the handle straight back with no lookup, so the caller must pass a live row of this list.
InMemoryRowList::Entry& InMemoryRowList::EntryOf(Row row) { return *reinterpret_cast<Entry*>(row); }

void InMemoryRowList::Notify(Change change, Row row) {
  if (observer_) observer_(change, row);
}

Row InMemoryRowList::AppendRow() {
  rows_.push_back(std::make_unique<Entry>());
  Row row = HandleOf(rows_.back().get());
  Notify(Change::Added, row);
  return row;
}

void InMemoryRowList::DestroyRow(Row row) {
  // This is a linear search by handle. An unknown handle is ignored and sends no notice.
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [row](const auto& entry) { return HandleOf(entry.get()) == row; });
  if (it == rows_.end()) return;
  // The notice is sent first so the observer can still read the row's texts.
  Notify(Change::Removed, row);
  if (selected_ == row) selected_ = nullptr;
  if (lastScrolled_ == row) lastScrolled_ = nullptr;
  rows_.erase(it);
}

void InMemoryRowList::Clear() {
  // Each row gets its own Removed notice, in display order, while all rows are still present.
  for (const auto& entry : rows_) Notify(Change::Removed, HandleOf(entry.get()));
  rows_.clear();
  selected_ = nullptr;
  lastScrolled_ = nullptr;
}

void InMemoryRowList::SetCaption(Row row, const std::string& text) {
  EntryOf(row).caption = text;
  Notify(Change::Changed, row);
}

std::string InMemoryRowList::Caption(Row row) const { return EntryOf(row).caption; }

void InMemoryRowList::SetItemData(Row row, void* data) {
  EntryOf(row).data = data;
  Notify(Change::Changed, row);
}

void* InMemoryRowList::ItemData(Row row) const { return EntryOf(row).data; }

void InMemoryRowList::SetImageIndex(Row row, int image) {
  EntryOf(row).image = image;
  Notify(Change::Changed, row);
}

int InMemoryRowList::ImageIndex(Row row) const { return EntryOf(row).image; }

void InMemoryRowList::AppendCell(Row row, const std::string& text) {
  EntryOf(row).cells.push_back(text);
  Notify(Change::Changed, row);
}

void InMemoryRowList::ReplaceCell(Row row, int index, const std::string& text) {
  auto& cells = EntryOf(row).cells;
  // An index outside the existing cells changes nothing and sends no notice. Cells only come into
  // being through AppendCell.
  if (index < 0 || static_cast<size_t>(index) >= cells.size()) return;
  cells[static_cast<size_t>(index)] = text;
  Notify(Change::Changed, row);
}

std::string InMemoryRowList::Cell(Row row, int index) const {
  const auto& cells = EntryOf(row).cells;
  // An out-of-range index gives an empty string, the same as an empty cell.
  if (index < 0 || static_cast<size_t>(index) >= cells.size()) return {};
  return cells[static_cast<size_t>(index)];
}

int InMemoryRowList::CellCount(Row row) const {
  return static_cast<int>(EntryOf(row).cells.size());
}

void InMemoryRowList::ScrollIntoView(Row row) { lastScrolled_ = row; }

void InMemoryRowList::Sort(const std::function<bool(Row a, Row b)>& less) {
  // Only the unique_ptrs move, so handles and entries stay the same. Rows that `less` holds equal
  // keep their order.
  std::stable_sort(rows_.begin(), rows_.end(), [&less](const auto& a, const auto& b) {
    return less(HandleOf(a.get()), HandleOf(b.get()));
  });
}

int InMemoryRowList::RowCount() const { return static_cast<int>(rows_.size()); }

Row InMemoryRowList::RowAt(int index) const {
  // Returns nullptr for an index outside 0..RowCount()-1.
  if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return nullptr;
  return HandleOf(rows_[static_cast<size_t>(index)].get());
}

Row InMemoryRowList::SelectedRow() const { return selected_; }

std::vector<std::string> InMemoryRowList::Texts(Row row) const {
  std::vector<std::string> texts;
  // A null row yields an empty vector, so TextsAt with a bad index returns nothing.
  if (row == nullptr) return texts;
  const Entry& entry = EntryOf(row);
  texts.push_back(entry.caption);
  texts.insert(texts.end(), entry.cells.begin(), entry.cells.end());
  return texts;
}

}  // namespace linnet
