#pragma once

#include <QIcon>
#include <QList>

#include "calls/row_list.h"

class QTreeWidget;
class QTreeWidgetItem;

// The call record manager's view of one report-style QTreeWidget (the active
// or the missed calls list). Keeps the bytes it was given beside the decoded
// text, so what the manager reads back is exactly what it wrote. Owned by the
// main window; the tree widget owns the rows.
namespace linnet {

class TreeRowList : public RowList {
 public:
  explicit TreeRowList(QTreeWidget& tree);

  // The small state images; an empty list shows none.
  void SetImages(const QList<QIcon>& images);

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

  static QTreeWidgetItem* ItemOf(Row row);
  static Row RowOf(QTreeWidgetItem* item);

 private:
  void SetColumnText(QTreeWidgetItem* item, int column, const std::string& text);
  std::string ColumnText(const QTreeWidgetItem* item, int column) const;
  void ShowImage(QTreeWidgetItem* item) const;

  QTreeWidget& tree_;
  QList<QIcon> images_;
};

}  // namespace linnet
