#pragma once

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls/row_list.h"

class QAbstractItemView;

// One of the window's two lists: the rows as the call record manager writes
// them (its Windows-1252 bytes, decoded only when a cell is drawn) and the
// model its view shows. Owned by the main window.
//
// What the manager writes is there at once for anyone who reads it back. The
// view hears of it in batches, at most once a frame of the screen: rows added
// and removed, cells rewritten and the scroll to a new row are collected and
// handed to the view together, so a flood of CALL lines costs the view one
// relayout and one repaint a frame instead of one per line, and the one-second
// tick one change of the Length column. A removed row that is selected leaves
// the view at once, taking the selection with it.
namespace linnet {

class RowListModel : public QAbstractItemModel, public RowList {
  Q_OBJECT

 public:
  using Clock = std::function<int64_t()>;  // milliseconds, monotonic

  // Becomes the model of `view`, which must outlive it. `clock` paces the
  // batches (default: a monotonic clock).
  RowListModel(QAbstractItemView& view, QStringList columnTitles, Clock clock = {});
  ~RowListModel() override;

  // The small images of the first column; an empty list shows none.
  void SetImages(const QList<QIcon>& images);

  // The shortest time between two batches. By default one frame of the
  // view's screen; 0 hands each change over on the next pass of the event
  // loop.
  void SetFrameInterval(int milliseconds);
  int FrameInterval() const { return frameInterval_; }

  // Hands everything collected so far to the view now.
  void Publish();
  // Something waits for the next batch.
  bool Pending() const;
  // The delay the next batch was scheduled with; -1 when none is scheduled.
  int ScheduledDelay() const { return publishTimer_.isActive() ? scheduledDelay_ : -1; }

  // An extra column after the form's columns: the name the phonebook knows
  // for the number in `numberColumn`, which also becomes that cell's tool tip.
  using ContactLookup = std::function<QString(const std::string& number)>;
  void SetContactColumn(const QString& title, int numberColumn, ContactLookup lookup);
  // The extra column's index; -1 when there is none.
  int ContactColumn() const { return contactLookup_ ? static_cast<int>(titles_.size()) : -1; }
  // The phonebook changed: the names shown may differ.
  void ContactsChanged();

  // The row shown at `index`, nullptr when there is none or it has been
  // removed (it only waits to leave the view).
  Row RowOfIndex(const QModelIndex& index) const;

  // RowList
  Row AppendRow() override;
  void DestroyRow(Row row) override;
  void Clear() override;
  void SetCaption(Row row, const std::string& text) override;
  std::string Caption(Row row) const override;
  void SetItemData(Row row, void* data) override;
  void* ItemData(Row row) const override;
  void SetImageIndex(Row row, int image) override;
  int ImageIndex(Row row) const override;
  void AppendCell(Row row, const std::string& text) override;
  void ReplaceCell(Row row, int index, const std::string& text) override;
  std::string Cell(Row row, int index) const override;
  int CellCount(Row row) const override;
  void ScrollIntoView(Row row) override;
  void Sort(const std::function<bool(Row a, Row b)>& less) override;
  int RowCount() const override;
  Row RowAt(int index) const override;
  Row SelectedRow() const override;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Entry;
  static Entry& EntryOf(Row row);
  static Row RowOf(Entry* entry);

  // A change the view must hear of: the row's cell in `column` (0 the caption).
  void Touch(const Entry& entry, int column);
  void Schedule();
  void Renumber(size_t from);
  bool IsSelected(const Entry& entry) const;
  void RemoveFromView();
  void ClearChanges();

  QAbstractItemView& view_;
  QStringList titles_;
  QString contactTitle_;
  int numberColumn_ = -1;
  ContactLookup contactLookup_;
  QList<QIcon> images_;
  Clock clock_;
  std::vector<std::unique_ptr<Entry>> rows_;  // display order
  int published_ = 0;                         // rows_[0, published_) are in the view
  int removed_ = 0;                           // of those, removed and waiting to leave
  int changedFirst_ = INT_MAX;                // rows and columns changed since the last batch
  int changedLast_ = -1;
  int changedColumnFirst_ = INT_MAX;
  int changedColumnLast_ = -1;
  Entry* scrollTo_ = nullptr;
  QTimer publishTimer_;
  int scheduledDelay_ = 0;
  int frameInterval_ = 16;
  int64_t lastPublish_ = INT64_MIN / 2;
};

}  // namespace linnet
