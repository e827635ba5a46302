/*
 * Implements the record manager's row list on a QTreeWidget, with each row a top-level item whose
 * pointer is the Row handle. Column 0 holds the caption and appended cell i lives in column i + 1.
 * Every column keeps the original bytes under its own role beside the decoded text, and column 0
 * also stores item data, image index and cell count, so reads return exactly the stored bytes.
 */
#include "ui/tree_row_list.h"

#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "base/qt_windows_1252.h"

namespace linnet {

namespace {

// Per-item roles; the bytes role is set on every column, the others on column 0.
constexpr int kBytesRole = Qt::UserRole + 1;
constexpr int kItemDataRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kCellCountRole = Qt::UserRole + 4;

}  // namespace

TreeRowList::TreeRowList(QTreeWidget& tree) : tree_(tree) {}

// Row is the item pointer reinterpreted and RowOf reverses it, so a handle is valid only while its
// item exists.
QTreeWidgetItem* TreeRowList::ItemOf(Row row) { return reinterpret_cast<QTreeWidgetItem*>(row); }

Row TreeRowList::RowOf(QTreeWidgetItem* item) { return reinterpret_cast<Row>(item); }

void TreeRowList::SetImages(const QList<QIcon>& images) {
  images_ = images;
  // Reapplies each row's stored image index against the new list.
  for (int i = 0; i < tree_.topLevelItemCount(); ++i) ShowImage(tree_.topLevelItem(i));
}

Row TreeRowList::AppendRow() {
  auto* item = new QTreeWidgetItem(&tree_);
  // -1 means no image, and a new row has no cells yet.
  item->setData(0, kImageRole, -1);
  item->setData(0, kCellCountRole, 0);
  return RowOf(item);
}

// Deleting the item also takes it out of the tree.
void TreeRowList::DestroyRow(Row row) { delete ItemOf(row); }

void TreeRowList::Clear() { tree_.clear(); }

void TreeRowList::SetColumnText(QTreeWidgetItem* item, int column, const std::string& text) {
  item->setData(column, kBytesRole, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  item->setText(column, decodeWindows1252(text));
}

std::string TreeRowList::ColumnText(const QTreeWidgetItem* item, int column) const {
  const QByteArray bytes = item->data(column, kBytesRole).toByteArray();
  // A column never written holds no bytes and reads back as an empty string.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TreeRowList::SetCaption(Row row, const std::string& text) {
  SetColumnText(ItemOf(row), 0, text);
}

std::string TreeRowList::Caption(Row row) const { return ColumnText(ItemOf(row), 0); }

void TreeRowList::SetItemData(Row row, void* data) {
  ItemOf(row)->setData(0, kItemDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
}

void* TreeRowList::ItemData(Row row) const {
  return reinterpret_cast<void*>(ItemOf(row)->data(0, kItemDataRole).value<quintptr>());
}

void TreeRowList::SetImageIndex(Row row, int image) {
  ItemOf(row)->setData(0, kImageRole, image);
  ShowImage(ItemOf(row));
}

int TreeRowList::ImageIndex(Row row) const { return ItemOf(row)->data(0, kImageRole).toInt(); }

void TreeRowList::ShowImage(QTreeWidgetItem* item) const {
  const int image = item->data(0, kImageRole).toInt();
  // An index outside the list, such as -1, shows no icon.
  item->setIcon(0, image >= 0 && image < images_.size() ? images_.at(image) : QIcon());
}

void TreeRowList::AppendCell(Row row, const std::string& text) {
  QTreeWidgetItem* item = ItemOf(row);
  const int count = item->data(0, kCellCountRole).toInt();
  // With no cells yet, count 0 writes column 1 and the count becomes 1.
  SetColumnText(item, count + 1, text);
  item->setData(0, kCellCountRole, count + 1);
}

void TreeRowList::ReplaceCell(Row row, int index, const std::string& text) {
  QTreeWidgetItem* item = ItemOf(row);
  // Only cells that were appended can be replaced, as with the platform list.
  if (index < 0 || index >= item->data(0, kCellCountRole).toInt()) return;
  SetColumnText(item, index + 1, text);
}

std::string TreeRowList::Cell(Row row, int index) const {
  const QTreeWidgetItem* item = ItemOf(row);
  // Out-of-range indices read as an empty string.
  if (index < 0 || index >= item->data(0, kCellCountRole).toInt()) return {};
  return ColumnText(item, index + 1);
}

int TreeRowList::CellCount(Row row) const { return ItemOf(row)->data(0, kCellCountRole).toInt(); }

void TreeRowList::ScrollIntoView(Row row) { tree_.scrollToItem(ItemOf(row)); }

void TreeRowList::Sort(const std::function<bool(Row a, Row b)>& less) {
  QTreeWidgetItem* selected = tree_.selectedItems().value(0);
  QTreeWidgetItem* current = tree_.currentItem();
  std::vector<QTreeWidgetItem*> items;
  // Selection signals stay blocked while items are taken out and put back, so listeners see no
  // passing selection changes.
  const QSignalBlocker block(tree_.selectionModel());
  while (tree_.topLevelItemCount() > 0) items.push_back(tree_.takeTopLevelItem(0));
  // A stable sort keeps rows the comparison finds equal in their previous order.
  std::stable_sort(items.begin(), items.end(), [&less](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return less(RowOf(a), RowOf(b));
  });
  for (QTreeWidgetItem* item : items) tree_.addTopLevelItem(item);
  // Restores the current item without touching the selection, which the next line puts back for
  // the first previously selected item.
  if (current) tree_.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  if (selected) selected->setSelected(true);
}

int TreeRowList::RowCount() const { return tree_.topLevelItemCount(); }

Row TreeRowList::RowAt(int index) const {
  // Out-of-range indices give nullptr.
  return index >= 0 && index < tree_.topLevelItemCount() ? RowOf(tree_.topLevelItem(index))
                                                         : nullptr;
}

Row TreeRowList::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = tree_.selectedItems();
  return selected.isEmpty() ? nullptr : RowOf(selected.first());
}

}  // namespace linnet
