/*
 * Tests a row list that drives a QTreeWidget: column 0 shows a row's caption and cell i shows in
 * column i+1. The list gives back each cell's bytes exactly as stored, while the widget shows them
 * as characters. Out-of-range cell and image indexes are ignored. Row handles stay valid after
 * other rows are destroyed and after sorting, and the selection moves with its row.
 */
#include "ui/tree_row_list.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

namespace linnet {
namespace {

class TreeRowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A caption plus four cells; cell index 3 would land in column 4, which the replace test
    // checks stays blank.
    tree.setColumnCount(5);
    // Single selection, so SelectedRow has at most one row to report.
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
  }

  Row AddRow(const std::string& caption, const std::string& cell) {
    const Row row = list.AppendRow();
    list.SetCaption(row, caption);
    list.AppendCell(row, cell);
    return row;
  }

  QTreeWidget tree;
  // Declared after tree, so it is built after the widget it is bound to and destroyed before it.
  TreeRowList list{tree};
};

TEST_F(TreeRowListTest, KeepsTheBytesAndShowsTheirCharacters) {
  const Row row = AddRow("10:05",
                         "\xBB"
                         "Park");
  // The explicit length keeps exactly these four bytes.
  list.AppendCell(row, std::string("\x80\x81 \xE9", 4));
  EXPECT_EQ(list.Caption(row), "10:05");
  EXPECT_EQ(list.Cell(row, 0),
            "\xBB"
            "Park");
  EXPECT_EQ(list.Cell(row, 1), std::string("\x80\x81 \xE9", 4));
  EXPECT_EQ(list.CellCount(row), 2);
  const QTreeWidgetItem* item = tree.topLevelItem(0);
  EXPECT_EQ(item->text(0), "10:05");
  // Column 1 shows cell 0; the widget shows the byte as the character the test expects, while Cell
  // still returns the raw byte.
  EXPECT_EQ(item->text(1), QString::fromUtf8("\u00bbPark"));
  EXPECT_EQ(item->text(2), QString::fromUtf8("\u20ac\u0081 \u00e9"));
}

TEST_F(TreeRowListTest, CellsAreReplacedOnlyWhereTheyExist) {
  const Row row = AddRow("a", "one");
  list.ReplaceCell(row, 0, "uno");
  // Index 3 is past the single cell and -1 is before it; both calls change nothing.
  list.ReplaceCell(row, 3, "never");
  list.ReplaceCell(row, -1, "never");
  EXPECT_EQ(list.Cell(row, 0), "uno");
  EXPECT_EQ(list.Cell(row, 3), "");
  EXPECT_EQ(list.CellCount(row), 1);
  EXPECT_TRUE(tree.topLevelItem(0)->text(4).isEmpty());
}

TEST_F(TreeRowListTest, ItemDataImageAndRowsByIndex) {
  int record = 0;
  const Row first = AddRow("a", "1");
  const Row second = AddRow("b", "2");
  EXPECT_EQ(list.ItemData(first), nullptr);
  list.SetItemData(second, &record);
  EXPECT_EQ(list.ItemData(second), &record);
  EXPECT_EQ(list.ImageIndex(first), -1);
  list.SetImageIndex(first, 3);
  EXPECT_EQ(list.ImageIndex(first), 3);
  // The row has an image index but no images have been attached, so there is no icon.
  EXPECT_TRUE(tree.topLevelItem(0)->icon(0).isNull());  // no images attached yet
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::blue);
  // Four images, so index 3 is the last one, the blue pixmap.
  list.SetImages({QIcon(), QIcon(), QIcon(), QIcon(pixmap)});
  EXPECT_FALSE(tree.topLevelItem(0)->icon(0).isNull());
  list.SetImageIndex(first, 99);  // outside the list: no picture
  EXPECT_TRUE(tree.topLevelItem(0)->icon(0).isNull());
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.RowAt(1), second);
  // Position 2 is past the two rows, so RowAt gives null.
  EXPECT_EQ(list.RowAt(2), nullptr);
  list.DestroyRow(first);
  EXPECT_EQ(list.RowCount(), 1);
  // Once the first row is destroyed, the second row's handle is found at position 0.
  EXPECT_EQ(list.RowAt(0), second);
  list.Clear();
  EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(TreeRowListTest, SortReordersAndKeepsTheSelection) {
  AddRow("c", "3");
  const Row a = AddRow("a", "1");
  AddRow("b", "2");
  // Position 1 holds row "a", the second row added.
  tree.topLevelItem(1)->setSelected(true);
  EXPECT_EQ(list.SelectedRow(), a);
  list.Sort([this](Row x, Row y) { return list.Caption(x) < list.Caption(y); });
  EXPECT_EQ(list.Caption(list.RowAt(0)), "a");
  EXPECT_EQ(list.Caption(list.RowAt(1)), "b");
  EXPECT_EQ(list.Caption(list.RowAt(2)), "c");
  // The selection follows the row, not the position: "a" moved from position 1 to 0 and is still
  // selected.
  EXPECT_EQ(list.SelectedRow(), a);
  EXPECT_EQ(tree.selectedItems().size(), 1);
}

}  // namespace
}  // namespace linnet
