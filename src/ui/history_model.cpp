/*
 * Backs the call table with pages read on the worker thread. Start raises the generation, empties
 * the table and posts two jobs, the first page and then the count. Each job first checks the
 * shared atomic `wanted_` on the worker and returns a closure that runs on the model's thread,
 * where the answer method compares the generation again, so stale results are dropped twice.
 * Append moves the keyset cursor `next_` and sets `more_`, which drive fetchMore and the prefetch
 * that data() queues. SetHandled and Delete change the store first, then patch `rows_` and
 * `total_` when the answer comes back.
 */
#include "ui/history_model.h"

#include <QFont>
#include <QLocale>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

#include "calls/call_time_text.h"
#include "journal/journal_csv.h"
#include "journal/journal_time.h"
#include "resources/image_lists.h"
#include "ui/history_journal.h"
#include "ui/history_worker.h"

namespace linnet {

namespace {

// Same order as HistoryColumn; headerData indexes it by section.
constexpr const char* kHeaders[kHistoryColumnCount] = {
    "Date/Time", "Extension", "Number", "Other Party", "Direction",
    "Status",    "Answered",  "Wait",   "Length",      "Handled",
};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

QString LocalTime(int64_t utcMs) { return Utf8(JournalLocalTimeText(utcMs)); }

}  // namespace

// The counter is shared, so worker jobs read the newest generation through the atomic instead of
// through the model's own members.
HistoryModel::HistoryModel(HistoryWorker& worker, QObject* parent)
    : QAbstractTableModel(parent),
      worker_(worker),
      wanted_(std::make_shared<std::atomic<int>>(0)),
      inIcon_(GetHistoryIcon(HistoryIcon::Incoming)),
      outIcon_(GetHistoryIcon(HistoryIcon::Outgoing)),
      missedIcon_(GetHistoryIcon(HistoryIcon::Missed)) {}

HistoryModel::~HistoryModel() = default;

JournalColumn HistoryModel::SortOf(int column) {
  // In the order of the columns.
  static constexpr JournalColumn kSorts[kHistoryColumnCount] = {
      JournalColumn::Start,      JournalColumn::Extension, JournalColumn::Number,
      JournalColumn::OtherParty, JournalColumn::Direction, JournalColumn::State,
      JournalColumn::Answered,   JournalColumn::Ring,      JournalColumn::Talk,
      JournalColumn::Handled,
  };
  // A column outside 0 to 9 falls back to sorting by start time.
  return column >= 0 && column < kHistoryColumnCount ? kSorts[column] : JournalColumn::Start;
}

void HistoryModel::SetFilter(const JournalFilter& filter) {
  filter_ = filter;
  Start();
}

void HistoryModel::Reload() { Start(); }

void HistoryModel::sort(int column, Qt::SortOrder order) {
  const JournalColumn sort = SortOf(column);
  const bool descending = order == Qt::DescendingOrder;
  // The same sort again is a no-op, but a `generation_` of 0 means nothing was read yet, so the
  // view's first sort call always starts a read.
  if (sort == sort_ && descending == descending_ && generation_ != 0) return;
  sort_ = sort;
  descending_ = descending;
  Start();
}

void HistoryModel::Start() {
  // Each Start gets a new number; `wanted_` carries it to jobs already queued so they can skip.
  const int generation = ++generation_;
  wanted_->store(generation);
  beginResetModel();
  rows_.clear();
  total_.reset();
  next_.reset();
  more_ = false;
  // Answers to older reads still in flight are dropped by their generation, so the flags can start
  // fresh here.
  fetching_ = false;
  loading_ = true;
  endResetModel();
  // Lets the view show the empty, loading table at once.
  emit Loaded();

  // The first rows before the count: counting every call of a big journal
  // takes longer than reading a page of them.
  PostPageRead(generation, &HistoryModel::FirstPageRead);
  // Posted after the page read; the count's answer relies on the worker keeping this order.
  worker_.Post([this, filter = filter_, generation, wanted = wanted_](
                   JournalStore* store, const JournalStatus& opened) -> std::function<void()> {
    // A newer Start has run, so the count is skipped and nothing is sent back.
    if (wanted->load() != generation) return {};
    JournalStatus status = opened;
    int64_t total = 0;
    // With no store, the opening status stands and the total stays 0.
    if (store) status = store->Count(filter, total);
    return [this, generation, status, total] { CountRead(generation, status, total); };
  });
}

void HistoryModel::FirstPageRead(int generation, const JournalStatus& status,
                                 std::vector<JournalEntry> rows) {
  // An answer for an older generation is ignored.
  if (generation != generation_) return;
  loading_ = false;
  status_ = status;
  if (status.IsOk()) {
    // Fewer than a page: counted already.
    if (static_cast<int>(rows.size()) < kPageSize) total_ = static_cast<int64_t>(rows.size());
    Append(std::move(rows));
  } else {
    // A failed first page shows as no calls.
    total_ = 0;
  }
  emit Loaded();
}

void HistoryModel::CountRead(int generation, const JournalStatus& status, int64_t total) {
  // The count arrives after the first page, so `status_` already holds that page's result; when it
  // failed, the count is ignored and the first error stays.
  if (generation != generation_ || !status_.IsOk()) return;
  if (!status.IsOk()) {
    status_ = status;
  } else {
    // Rows deleted or marked since were so after the count (the worker keeps
    // the order), and come off it as their answers arrive.
    total_ = total;
  }
  emit Loaded();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
  // Only the root has rows to fetch.
  return !parent.isValid() && more_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) FetchNext();
}

void HistoryModel::FetchNext() {
  // Cleared here so data() can queue the next prefetch once this one has run.
  prefetchQueued_ = false;
  // One page at a time, none while the first page is loading, and none after a short page.
  if (!more_ || fetching_ || loading_) return;
  fetching_ = true;
  PostPageRead(generation_, &HistoryModel::PageRead);
}

void HistoryModel::PostPageRead(int generation, PageAnswer answer) {
  JournalPageQuery query;
  query.filter = filter_;
  query.sort = sort_;
  query.descending = descending_;
  query.limit = kPageSize;
  // Start resets `next_`, so a first page begins at the top of the sort.
  query.after = next_;  // none for the first page
  worker_.Post([this, query, generation, answer, wanted = wanted_](
                   JournalStore* store, const JournalStatus& opened) -> std::function<void()> {
    // A stale page read is skipped before it touches the store.
    if (wanted->load() != generation) return {};
    JournalStatus status = opened;
    std::vector<JournalEntry> rows;
    if (store) status = store->Query(query, rows);
    // Mutable so the rows can be moved on into the answer instead of copied.
    return [this, generation, answer, status, rows = std::move(rows)]() mutable {
      (this->*answer)(generation, status, std::move(rows));
    };
  });
}

void HistoryModel::PageRead(int generation, const JournalStatus& status,
                            std::vector<JournalEntry> rows) {
  if (generation != generation_) return;
  // Cleared before the status check so a failed page does not block later fetches.
  fetching_ = false;
  if (!status.IsOk()) {
    // The rows read so far stay; the next scroll to the end tries again.
    status_ = status;
    emit Loaded();
    return;
  }
  Append(std::move(rows));
}

void HistoryModel::Append(std::vector<JournalEntry> rows) {
  // Only a full page may have more behind it; when the last page holds exactly 200 rows, one more
  // read comes back empty and sets `more_` to false.
  more_ = static_cast<int>(rows.size()) == kPageSize;
  // An empty page leaves the cursor where it was.
  if (rows.empty()) return;
  // The cursor holds the last row's key in the current sort, so the next query starts just after
  // it.
  next_ = JournalCursorAfter(rows.back(), sort_);
  const int first = static_cast<int>(rows_.size());
  // The last index is inclusive, hence the minus one.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
  endInsertRows();
}

void HistoryModel::RemoveRows(const std::function<bool(const JournalEntry&)>& gone) {
  // From the end, a run of neighbours at a time.
  int removed = 0;
  // Walking from the end keeps earlier indices valid after each erase, and each run of neighbours
  // is removed with a single signal pair. Rows 2 to 4 and 7 gone: 7 goes first, then 2 to 4
  // together.
  for (int row = static_cast<int>(rows_.size()) - 1; row >= 0;) {
    if (!gone(rows_[static_cast<size_t>(row)])) {
      --row;
      continue;
    }
    int first = row;
    while (first > 0 && gone(rows_[static_cast<size_t>(first - 1)])) --first;
    beginRemoveRows(QModelIndex(), first, row);
    rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
    endRemoveRows();
    removed += row - first + 1;
    row = first - 1;
  }
  // Adjusted only once counted, and never below 0.
  if (total_) total_ = std::max<int64_t>(0, *total_ - removed);
}

void HistoryModel::SetHandled(std::vector<int64_t> ids, const JournalHandledMark& mark,
                              std::function<void(const JournalStatus&, int64_t)> done) {
  // No generation check: the mark is applied to whatever rows are shown when the answer arrives.
  worker_.Post([this, ids = std::move(ids), mark, done = std::move(done)](
                   JournalStore* store, const JournalStatus& opened) -> std::function<void()> {
    JournalStatus status = opened;
    int64_t changed = 0;
    if (store) status = store->SetHandled(ids, mark, &changed);
    return [this, ids, mark, done, status, changed] {
      if (status.IsOk()) {
        // Duplicate ids collapse in the set.
        const std::unordered_set<int64_t> marked(ids.begin(), ids.end());
        for (size_t row = 0; row < rows_.size(); ++row) {
          if (marked.count(rows_[row].id) == 0) continue;
          ApplyHandledMark(rows_[row], mark);
          // The whole row is repainted, since the Handled text, the bold font and the tool tip all
          // depend on the marks.
          emit dataChanged(index(static_cast<int>(row), 0),
                           index(static_cast<int>(row), kHistoryColumnCount - 1));
        }
        // Marked rows that no longer fit the filter's kind leave the table; under NotHandled, a
        // call just marked handled goes.
        RemoveRows([&](const JournalEntry& entry) {
          return marked.count(entry.id) != 0 && !JournalEntryIsOfKind(entry, filter_.kind);
        });
        emit Loaded();
      }
      // `done` hears failures too, with the store's status and a count of 0.
      if (done) done(status, changed);
    };
  });
}

void HistoryModel::Delete(std::vector<int64_t> ids,
                          std::function<void(const JournalStatus&, int64_t)> done) {
  worker_.Post([this, ids = std::move(ids), done = std::move(done)](
                   JournalStore* store, const JournalStatus& opened) -> std::function<void()> {
    JournalStatus status = opened;
    int64_t deleted = 0;
    if (store) status = store->Delete(ids, &deleted);
    return [this, ids, done, status, deleted] {
      if (status.IsOk()) {
        const std::unordered_set<int64_t> gone(ids.begin(), ids.end());
        // Removes every shown row whose id was deleted.
        RemoveRows([&](const JournalEntry& entry) { return gone.count(entry.id) != 0; });
        emit Loaded();
      }
      if (done) done(status, deleted);
    };
  });
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the root has rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kHistoryColumnCount;
}

QString HistoryModel::Text(const JournalEntry& entry, int column) const {
  switch (column) {
    case kHistoryDateTime:
      return QString::fromLocal8Bit(DateTimeText(JournalLocalDateTime(entry.startUtcMs)));
    case kHistoryExtension:
      return Utf8(entry.extension);
    case kHistoryNumber:
      return Utf8(entry.number);
    case kHistoryOtherParty:
      return Utf8(entry.otherParty);
    case kHistoryDirection:
      return Utf8(JournalDirectionText(entry.direction));
    case kHistoryStatus:
      return Utf8(JournalStateText(entry.lastState));
    case kHistoryAnswered:
      return entry.answered ? QStringLiteral("Yes") : QStringLiteral("No");
    case kHistoryWait:
      return QString::fromStdString(LengthText(entry.ringMs));
    case kHistoryLength:
      return QString::fromStdString(LengthText(entry.talkMs));
    case kHistoryHandled:
      // Calls with no missed row show nothing here.
      if (entry.missedCount == 0) return {};
      if (entry.unhandledCount > 0) return QStringLiteral("Not handled");
      return entry.handledBy.empty() ? QStringLiteral("Handled")
                                     : QStringLiteral("Handled by %1").arg(Utf8(entry.handledBy));
    default:
      return {};
  }
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  // Guards against an index beyond the rows, which a reset may leave behind.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const JournalEntry& entry = rows_[static_cast<size_t>(index.row())];
  // Rows near the end are on screen: the next page before the user gets there.
  if (more_ && !fetching_ && !prefetchQueued_ &&
      index.row() >= static_cast<int>(rows_.size()) - kPrefetchRows) {
    // Queued at most once until FetchNext runs. The queued call keeps the insert out of the view's
    // painting, since data() is const and called while painting. With 250 rows read, showing row
    // 150 or later queues the read.
    prefetchQueued_ = true;
    QMetaObject::invokeMethod(const_cast<HistoryModel*>(this), &HistoryModel::FetchNext,
                              Qt::QueuedConnection);
  }
  switch (role) {
    case Qt::DisplayRole:
      return Text(entry, index.column());
    case Qt::DecorationRole:
      if (index.column() != kHistoryDateTime) return {};
      // A missed call shows the missed icon whatever its direction.
      if (entry.missedCount > 0) return missedIcon_;
      return entry.direction == JournalDirection::Out ? outIcon_ : inIcon_;
    case Qt::FontRole:
      // Bold while any missed row of the call is unhandled.
      if (entry.unhandledCount > 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == kHistoryWait || index.column() == kHistoryLength) {
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
      }
      return {};
    case Qt::ToolTipRole:
      // A handled time is set only by a handled mark; other cells get the call's details.
      if (index.column() == kHistoryHandled && entry.handledUtcMs != 0) {
        return QStringLiteral("Handled by %1 at %2")
            .arg(Utf8(entry.handledBy), LocalTime(entry.handledUtcMs));
      }
      return QStringLiteral("Began %1, ended %2\nSystem %3 (%4), call %5")
          .arg(Utf8(entry.startLocal), LocalTime(entry.endUtcMs), Utf8(entry.systemName),
               Utf8(entry.systemAddress), Utf8(entry.callKey));
    case Qt::UserRole:
      // The journal id of the call, the kind SetHandled and Delete take.
      return QVariant::fromValue<qlonglong>(entry.id);
    default:
      return {};
  }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Sections outside the columns have no header.
  if (section < 0 || section >= kHistoryColumnCount) return {};
  return QString::fromLatin1(kHeaders[section]);
}

}  // namespace linnet
