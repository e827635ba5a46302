#include "ui/row_list_model.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "base/qt_windows_1252.h"

namespace linnet {

struct RowListModel::Entry {
  std::string caption;
  std::vector<std::string> cells;
  void* itemData = nullptr;
  int image = -1;
  int position = 0;      // in rows_
  bool removed = false;  // destroyed by the manager, still in the view
};

namespace {

constexpr double kDefaultRefreshRate = 60.0;

int FrameIntervalOf(const QScreen* screen) {
  const double rate =
      screen && screen->refreshRate() >= 1.0 ? screen->refreshRate() : kDefaultRefreshRate;
  return std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
}

RowListModel::Clock MonotonicClock() {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  return [timer] { return static_cast<int64_t>(timer->elapsed()); };
}

}  // namespace

RowListModel::RowListModel(QAbstractItemView& view, QStringList columnTitles, Clock clock)
    : view_(view),
      titles_(std::move(columnTitles)),
      clock_(clock ? std::move(clock) : MonotonicClock()),
      frameInterval_(FrameIntervalOf(view.screen())) {
  publishTimer_.setSingleShot(true);
  publishTimer_.setTimerType(Qt::PreciseTimer);
  connect(&publishTimer_, &QTimer::timeout, this, &RowListModel::Publish);
  view_.setModel(this);
}

RowListModel::~RowListModel() = default;

RowListModel::Entry& RowListModel::EntryOf(Row row) { return *reinterpret_cast<Entry*>(row); }

Row RowListModel::RowOf(Entry* entry) { return reinterpret_cast<Row>(entry); }

void RowListModel::SetImages(const QList<QIcon>& images) {
  images_ = images;
  if (published_ > 0) emit dataChanged(index(0, 0), index(published_ - 1, 0), {Qt::DecorationRole});
}

void RowListModel::SetFrameInterval(int milliseconds) {
  frameInterval_ = std::max(0, milliseconds);
}

// ---------------------------------------------------------------- batches

bool RowListModel::Pending() const {
  return removed_ > 0 || published_ < static_cast<int>(rows_.size()) || changedLast_ >= 0 ||
         scrollTo_ != nullptr;
}

// The first change after a quiet frame goes out on the next pass of the
// event loop; changes that follow wait for the frame after the last batch.
void RowListModel::Schedule() {
  if (publishTimer_.isActive()) return;
  const int64_t due = lastPublish_ + frameInterval_;
  scheduledDelay_ = static_cast<int>(std::clamp<int64_t>(due - clock_(), 0, frameInterval_));
  publishTimer_.start(scheduledDelay_);
}

void RowListModel::Touch(const Entry& entry, int column) {
  // A row the view has not seen yet arrives with all its cells.
  if (entry.position >= published_) return;
  changedFirst_ = std::min(changedFirst_, entry.position);
  changedLast_ = std::max(changedLast_, entry.position);
  changedColumnFirst_ = std::min(changedColumnFirst_, column);
  changedColumnLast_ = std::max(changedColumnLast_, column);
  Schedule();
}

void RowListModel::ClearChanges() {
  changedFirst_ = INT_MAX;
  changedLast_ = -1;
  changedColumnFirst_ = INT_MAX;
  changedColumnLast_ = -1;
}

void RowListModel::Renumber(size_t from) {
  for (size_t i = from; i < rows_.size(); ++i) rows_[i]->position = static_cast<int>(i);
}

// Each run of removed rows leaves in one step, the last run first, so the
// positions of the runs still to go hold.
void RowListModel::RemoveFromView() {
  for (int last = published_ - 1; last >= 0;) {
    if (!rows_[static_cast<size_t>(last)]->removed) {
      --last;
      continue;
    }
    int first = last;
    while (first > 0 && rows_[static_cast<size_t>(first - 1)]->removed) --first;
    beginRemoveRows(QModelIndex(), first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    published_ -= last - first + 1;
    endRemoveRows();
    last = first - 1;
  }
  removed_ = 0;
  Renumber(0);
}

void RowListModel::Publish() {
  publishTimer_.stop();
  lastPublish_ = clock_();
  bool moved = false;
  if (removed_ > 0) {
    RemoveFromView();
    moved = true;
  }
  const int total = static_cast<int>(rows_.size());
  if (total > published_) {
    beginInsertRows(QModelIndex(), published_, total - 1);
    published_ = total;
    endInsertRows();
  }
  if (changedLast_ >= 0 && published_ > 0) {
    // Rows moved up by removals: their old positions no longer say which.
    const int first = moved ? 0 : changedFirst_;
    const int last = moved ? published_ - 1 : std::min(changedLast_, published_ - 1);
    // Cells beyond the columns are kept but not shown.
    const int lastColumn = std::min(changedColumnLast_, static_cast<int>(titles_.size()) - 1);
    if (first <= last && changedColumnFirst_ <= lastColumn) {
      emit dataChanged(index(first, changedColumnFirst_), index(last, lastColumn));
    }
  }
  ClearChanges();
  if (scrollTo_ != nullptr) {
    Entry* entry = scrollTo_;
    scrollTo_ = nullptr;
    if (!view_.selectionModel()->hasSelection()) {
      view_.scrollTo(index(entry->position, 0), QAbstractItemView::EnsureVisible);
    }
  }
}

bool RowListModel::IsSelected(const Entry& entry) const {
  return entry.position < published_ &&
         view_.selectionModel()->rowIntersectsSelection(entry.position, QModelIndex());
}

// ---------------------------------------------------------------- RowList

Row RowListModel::AppendRow() {
  rows_.push_back(std::make_unique<Entry>());
  rows_.back()->position = static_cast<int>(rows_.size()) - 1;
  Schedule();
  return RowOf(rows_.back().get());
}

void RowListModel::DestroyRow(Row row) {
  Entry& entry = EntryOf(row);
  if (scrollTo_ == &entry) scrollTo_ = nullptr;
  if (entry.position >= published_) {
    // Never shown: it just goes.
    const size_t position = static_cast<size_t>(entry.position);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(position));
    Renumber(position);
    return;
  }
  entry.removed = true;
  entry.itemData = nullptr;  // nothing may reach its record through the view any more
  ++removed_;
  if (IsSelected(entry)) {
    Publish();  // the selection, and the commands that act on it, go at once
  } else {
    Schedule();
  }
}

void RowListModel::Clear() {
  publishTimer_.stop();
  beginResetModel();
  rows_.clear();
  published_ = 0;
  removed_ = 0;
  scrollTo_ = nullptr;
  ClearChanges();
  endResetModel();
}

void RowListModel::SetCaption(Row row, const std::string& text) {
  Entry& entry = EntryOf(row);
  if (entry.caption == text) return;
  entry.caption = text;
  Touch(entry, 0);
}

std::string RowListModel::Caption(Row row) const { return EntryOf(row).caption; }

void RowListModel::SetItemData(Row row, void* data) { EntryOf(row).itemData = data; }

void* RowListModel::ItemData(Row row) const { return EntryOf(row).itemData; }

void RowListModel::SetImageIndex(Row row, int image) {
  Entry& entry = EntryOf(row);
  if (entry.image == image) return;
  entry.image = image;
  Touch(entry, 0);
}

int RowListModel::ImageIndex(Row row) const { return EntryOf(row).image; }

void RowListModel::AppendCell(Row row, const std::string& text) {
  Entry& entry = EntryOf(row);
  entry.cells.push_back(text);
  Touch(entry, static_cast<int>(entry.cells.size()));
}

void RowListModel::ReplaceCell(Row row, int index, const std::string& text) {
  Entry& entry = EntryOf(row);
  // Only cells that were appended can be replaced, as with the platform list.
  if (index < 0 || index >= static_cast<int>(entry.cells.size())) return;
  std::string& cell = entry.cells[static_cast<size_t>(index)];
  if (cell == text) return;  // most of a CALL line's cells come back unchanged
  cell = text;
  Touch(entry, index + 1);
}

std::string RowListModel::Cell(Row row, int index) const {
  const Entry& entry = EntryOf(row);
  if (index < 0 || index >= static_cast<int>(entry.cells.size())) return {};
  return entry.cells[static_cast<size_t>(index)];
}

int RowListModel::CellCount(Row row) const { return static_cast<int>(EntryOf(row).cells.size()); }

// While the user has a row selected the list holds still: scrolling a new row
// into view would move the chosen row away from under the pointer, and the
// next click would land on another call. Without a selection new rows are
// brought into view as they come, with the batch that shows them.
void RowListModel::ScrollIntoView(Row row) {
  if (view_.selectionModel()->hasSelection()) return;
  scrollTo_ = &EntryOf(row);
  Schedule();
}

void RowListModel::Sort(const std::function<bool(Row a, Row b)>& less) {
  Publish();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<Entry*> entries;
  entries.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& index : before) {
    entries.push_back(rows_[static_cast<size_t>(index.row())].get());
  }
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&less](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
                     return less(RowOf(a.get()), RowOf(b.get()));
                   });
  Renumber(0);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    after.push_back(createIndex(entries[static_cast<size_t>(i)]->position, before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int RowListModel::RowCount() const { return static_cast<int>(rows_.size()) - removed_; }

Row RowListModel::RowAt(int index) const {
  if (index < 0) return nullptr;
  if (removed_ == 0) {
    return index < static_cast<int>(rows_.size()) ? RowOf(rows_[static_cast<size_t>(index)].get())
                                                  : nullptr;
  }
  for (const auto& entry : rows_) {
    if (entry->removed) continue;
    if (index-- == 0) return RowOf(entry.get());
  }
  return nullptr;
}

Row RowListModel::SelectedRow() const {
  const QModelIndexList selected = view_.selectionModel()->selectedRows();
  return selected.isEmpty() ? nullptr : RowOfIndex(selected.first());
}

Row RowListModel::RowOfIndex(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this || index.row() >= published_) return nullptr;
  Entry* entry = rows_[static_cast<size_t>(index.row())].get();
  return entry->removed ? nullptr : RowOf(entry);
}

// ---------------------------------------------------------------- the model

QModelIndex RowListModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= published_ || column < 0 || column >= titles_.size()) {
    return {};
  }
  return createIndex(row, column);
}

QModelIndex RowListModel::parent(const QModelIndex&) const { return {}; }

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : published_;
}

int RowListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

bool RowListModel::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && published_ > 0;
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= published_) return {};
  const Entry& entry = *rows_[static_cast<size_t>(index.row())];
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    // Shown with control characters replaced; the stored bytes (the number
    // the Call command dials) stay as the system sent them.
    if (column == 0) return DecodeWindows1252ForDisplay(entry.caption);
    if (column - 1 < static_cast<int>(entry.cells.size())) {
      return DecodeWindows1252ForDisplay(entry.cells[static_cast<size_t>(column - 1)]);
    }
    return {};
  }
  if (role == Qt::DecorationRole && column == 0 && entry.image >= 0 &&
      entry.image < images_.size()) {
    return images_.at(entry.image);
  }
  return {};
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= titles_.size()) {
    return {};
  }
  return titles_.at(section);
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace linnet
