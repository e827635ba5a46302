#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "journal/journal_types.h"

namespace linnet {

class HistoryWorker;

// The call history's columns, in their order.
enum HistoryColumn : int {
  kHistoryDateTime,
  kHistoryExtension,
  kHistoryNumber,
  kHistoryOtherParty,
  kHistoryDirection,
  kHistoryStatus,
  kHistoryAnswered,
  kHistoryWait,
  kHistoryLength,
  kHistoryHandled,
  kHistoryColumnCount,
};

// The journal's calls as a table, read lazily: the calls matching a filter
// are counted, and read a page at a time in the order of one column (keyset
// pages, so a page deep into a million calls costs what the first does), on
// the worker's thread. The view asks for the next page before it scrolls to
// the end. Marks and deletions change the journal first and the rows after.
class HistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 200;
  // The next page is read once a row this close to the end is shown.
  static constexpr int kPrefetchRows = 100;

  explicit HistoryModel(HistoryWorker& worker, QObject* parent = nullptr);
  ~HistoryModel() override;

  // Shows the calls matching `filter`: empties the table, then counts them
  // and reads the first page.
  void SetFilter(const JournalFilter& filter);
  // Reads the same calls again (another program may have changed them).
  void Reload();
  const JournalFilter& Filter() const { return filter_; }
  JournalColumn SortColumn() const { return sort_; }
  bool Descending() const { return descending_; }
  // The column that sorts by `column`.
  static JournalColumn SortOf(int column);

  const JournalEntry& Entry(int row) const { return rows_.at(static_cast<size_t>(row)); }
  // How many calls match; none until counted (the first page comes first).
  std::optional<int64_t> Total() const { return total_; }
  // Why the last read failed; ok otherwise.
  const JournalStatus& Status() const { return status_; }
  // A read of the first page is under way.
  bool Loading() const { return loading_; }

  // Marks every missed row of these calls handled or not handled, then shows
  // them so (a call that leaves the kind shown leaves the table). `done`
  // hears the store's answer and how many missed rows changed.
  void SetHandled(std::vector<int64_t> ids, const JournalHandledMark& mark,
                  std::function<void(const JournalStatus&, int64_t changed)> done = {});
  // Deletes these calls from the journal, then from the table.
  void Delete(std::vector<int64_t> ids,
              std::function<void(const JournalStatus&, int64_t deleted)> done = {});

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The texts of a cell, as shown.
  QString Text(const JournalEntry& entry, int column) const;

 signals:
  // The count, the first page or the status changed.
  void Loaded();

 private:
  using PageAnswer = void (HistoryModel::*)(int generation, const JournalStatus& status,
                                            std::vector<JournalEntry> rows);

  void Start();
  void FetchNext();
  // Reads the page after next_ on the worker; `answer` takes it on this thread.
  void PostPageRead(int generation, PageAnswer answer);
  void FirstPageRead(int generation, const JournalStatus& status, std::vector<JournalEntry> rows);
  void CountRead(int generation, const JournalStatus& status, int64_t total);
  void PageRead(int generation, const JournalStatus& status, std::vector<JournalEntry> rows);
  void Append(std::vector<JournalEntry> rows);
  void RemoveRows(const std::function<bool(const JournalEntry&)>& gone);

  HistoryWorker& worker_;
  JournalFilter filter_;
  JournalColumn sort_ = JournalColumn::Start;
  bool descending_ = true;
  std::vector<JournalEntry> rows_;
  std::optional<int64_t> total_;
  std::optional<JournalCursor> next_;  // after the last row read
  bool more_ = false;                  // the last page was full
  bool loading_ = false;
  bool fetching_ = false;
  mutable bool prefetchQueued_ = false;
  JournalStatus status_;
  int generation_ = 0;
  // The newest generation, for the worker: a read that is no longer wanted
  // is skipped before it runs.
  std::shared_ptr<std::atomic<int>> wanted_;
  QIcon inIcon_, outIcon_, missedIcon_;
};

}  // namespace linnet
